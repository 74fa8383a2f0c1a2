#pragma once
// Reads a window's pixels back from the X server and writes them as a PNG file, for the pictures a
// person looks at (written only when ORU_SCREENSHOT_DIR names a folder).

#include <cstdint>
#include <string>
#include <vector>

namespace oru::plugin_common::testing {

struct Capture
{
    int width = 0;
    int height = 0;
    // 0xRRGGBB, top row first.
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // How many pixels of the rectangle differ from the colour by more than the tolerance per channel.
    int countOtherThan(int x0, int y0, int x1, int y1, std::uint32_t rgb, int tolerance) const;
};

// The window's whole area; empty when it cannot be read.
Capture captureWindow(unsigned long window);
// Writes the capture as "<ORU_SCREENSHOT_DIR>/<name>.png"; nothing without the variable.
void saveScreenshot(const Capture& capture, const std::string& name);

} // namespace oru::plugin_common::testing
