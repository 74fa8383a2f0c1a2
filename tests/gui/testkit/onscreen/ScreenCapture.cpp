/*
 * Reads a window's pixels through Xlib into a Capture, compares them with a colour, writes
 * pictures through libpng and serves events for a set time. A capture that fails comes back empty,
 * and writePng refuses an empty one, so the result can be passed on without a check in between.
 * Both writePng overloads supply rows to writeRows, which fills a twin file and commits it only
 * after the file was closed without error.
 */
#include "gui/testkit/onscreen/ScreenCapture.h"

#include "filesystem/SaveTarget.h"
#include "gui/x11/ApplicationWin32.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace oru::gui::testkit {

// x1 and y1 are exclusive, and the rectangle has to lie inside the capture because at() does no
// range check. A difference equal to the tolerance still passes: with 8, 200 against 208 matches
// and 200 against 209 does not.
int Capture::countOtherThan(int x0, int y0, int x1, int y1, std::uint32_t rgb, int tolerance) const
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = at(x, y);
            for (int shift : {16, 8, 0})
                if (std::abs(int((p >> shift) & 255) - int((rgb >> shift) & 255)) > tolerance) {
                    ++count;
                    // Leaves the channel loop only, so a pixel counts once even when all three
                    // channels differ.
                    break;
                }
        }
    return count;
}

Capture captureWindow(unsigned long window, int width, int height)
{
    Capture c;
    Display* d = platform::x11::display();
    if (!d || width <= 0 || height <= 0)
        return c;
    // X answers a rectangle that reaches outside the window with a BadMatch error, so the size has
    // to fit the window as it is now.
    XImage* image = XGetImage(d, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return c;
    c.width = width;
    c.height = height;
    c.pixels.resize(std::size_t(width) * std::size_t(height));
    // XGetPixel deals with the image's byte order and row padding. The mask drops what lies above
    // the 24 colour bits, such as the top byte of a 32-bit visual, so pixels compare equal to
    // plain 0xRRGGBB values.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return c;
}

Capture captureWindow(unsigned long window)
{
    Display* d = platform::x11::display();
    XWindowAttributes a{};
    if (!d || !XGetWindowAttributes(d, window, &a))
        return {};
    return captureWindow(window, a.width, a.height);
}

namespace {

// Rows come from row(y) as 8-bit samples of the PNG colour type.
template <class Row> bool writeRows(const std::string& path, int width, int height, int colourType, const Row& row)
{
    if (width <= 0 || height <= 0)
        return false;
    // Through a twin like every save of the programs: a picture is whole or the old one stays.
    filesystem::SaveTarget target(path);
    FILE* f = target.created() ? std::fopen(target.twinPath().c_str(), "wb") : nullptr;
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in one of the libpng calls below jumps back to this condition, which then frees the
    // structures and closes the file without a commit. The same branch handles a failed creation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only in fclose, so a full disk can first show here; the
    // commit is then not made.
    return std::fclose(f) == 0 && target.commit();
}

} // namespace

bool writePng(const std::string& path, const Capture& c)
{
    // A negative width would turn into a huge size, hence the max. One buffer serves all rows, as
    // libpng is done with a row when png_write_row returns.
    std::vector<png_byte> line(std::size_t(std::max(c.width, 0)) * 3);
    return !c.empty() && writeRows(path, c.width, c.height, PNG_COLOR_TYPE_RGB, [&](int y) {
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t p = c.at(x, y);
            // 0x12AB34 becomes the bytes 0x12, 0xAB, 0x34; the casts cut off the higher bits.
            line[std::size_t(x) * 3 + 0] = png_byte(p >> 16);
            line[std::size_t(x) * 3 + 1] = png_byte(p >> 8);
            line[std::size_t(x) * 3 + 2] = png_byte(p);
        }
        return line.data();
    });
}

bool writePng(const std::string& path, const imaging::ImageData<std::uint8_t, 4>& image)
{
    return writeRows(path, image.width(), image.height(), PNG_COLOR_TYPE_RGBA,
                     [&](int y) { return const_cast<png_bytep>(image.pixelAt(0, y)); });
}

namespace {

// "<ORU_SCREENSHOT_DIR>/<name>.png", or empty without the variable.
std::string screenshotPath(const std::string& name)
{
    const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
    // A variable that is set but empty counts as unset; otherwise the picture would go to the root
    // folder.
    return dir && *dir ? std::string(dir) + "/" + name + ".png" : std::string();
}

} // namespace

void saveScreenshot(const Capture& c, const std::string& name)
{
    const std::string path = screenshotPath(name);
    if (!path.empty())
        writePng(path, c);
}

void saveScreenshot(const imaging::ImageData<std::uint8_t, 4>& image, const std::string& name)
{
    const std::string path = screenshotPath(name);
    if (!path.empty())
        writePng(path, image);
}

void pumpEvents(ApplicationWin32& app, double seconds)
{
    // The steady clock keeps the waiting time right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Sends pending requests and waits until the server has handled them, so the events they
        // cause can be served in this pass. False keeps the queued events; True would throw them
        // away.
        XSync(platform::x11::display(), False);
        app.processMessages(0);
        ::usleep(5000);
    }
}

} // namespace oru::gui::testkit
