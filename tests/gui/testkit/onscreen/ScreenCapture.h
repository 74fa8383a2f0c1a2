#pragma once
// What a real window shows, read back from the X server: for tests that check pixels and for the
// pictures a person looks at (written only when ORU_SCREENSHOT_DIR names a folder).

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageData.h"

namespace oru::gui {
class ApplicationWin32;
}

namespace oru::gui::testkit {

struct Capture
{
    int width = 0;
    int height = 0;
    // 0xRRGGBB, top row first.
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // How many pixels of the rectangle differ from the colour by more than the tolerance per channel.
    int countOtherThan(int x0, int y0, int x1, int y1, std::uint32_t rgb, int tolerance) const;
};

// The window's whole area; empty when it cannot be read.
Capture captureWindow(unsigned long window);
// The top-left width x height of the window; empty when it cannot be read.
Capture captureWindow(unsigned long window, int width, int height);

// Writes the capture as an RGB PNG; false when the file could not be written.
bool writePng(const std::string& path, const Capture& capture);
// Writes an RGBA picture (top row first) as an RGBA PNG; false when the file could not be written.
bool writePng(const std::string& path, const imaging::ImageData<std::uint8_t, 4>& image);
// Writes the picture as "<ORU_SCREENSHOT_DIR>/<name>.png"; nothing without the variable.
void saveScreenshot(const Capture& capture, const std::string& name);
void saveScreenshot(const imaging::ImageData<std::uint8_t, 4>& image, const std::string& name);

// Serves the application's events (and the X server's replies) for the given time.
void pumpEvents(ApplicationWin32& app, double seconds);

} // namespace oru::gui::testkit
