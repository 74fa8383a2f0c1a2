/*
 * Copies a window's pixels from the X server into packed 0xRRGGBB values, counts those that stray
 * from a colour, and encodes them as an 8-bit RGB PNG. An empty pixel vector is the only sign of a
 * failed read: captureWindow returns it without a message and saveScreenshot skips it silently, so
 * callers have to check for it.
 */
#include "ScreenCapture.h"

#include "platform/win32/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstdlib>

namespace oru::plugin_common::testing {

// The right and bottom edges are excluded, and the rectangle must lie inside the capture because
// at() does no bounds check.
int Capture::countOtherThan(int x0, int y0, int x1, int y1, std::uint32_t rgb, int tolerance) const
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = at(x, y);
            // One channel beyond the tolerance is enough, and the break keeps a pixel from
            // counting twice. With a tolerance of 60 around 100, 160 still matches and 161 does
            // not.
            for (int shift : {16, 8, 0})
                if (std::abs(int((p >> shift) & 255) - int((rgb >> shift) & 255)) > tolerance) {
                    ++count;
                    break;
                }
        }
    return count;
}

Capture captureWindow(unsigned long window)
{
    Capture c;
    Display* d = platform::win32::display();
    XWindowAttributes a{};
    if (!d || !XGetWindowAttributes(d, window, &a))
        return c;
    XImage* image = XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return c;
    c.width = a.width;
    c.height = a.height;
    c.pixels.resize(std::size_t(c.width) * std::size_t(c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            c.pixels[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] =
                std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    // Every pixel has been copied by now, so the capture outlives the X image.
    XDestroyImage(image);
    return c;
}

void saveScreenshot(const Capture& c, const std::string& name)
{
    const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
    if (!dir || !*dir || c.pixels.empty())
        return;
    const std::string path = std::string(dir) + "/" + name + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(c.width), png_uint_32(c.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(c.width) * 3);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t p = c.at(x, y);
            // The cast keeps the low eight bits: 0x336699 becomes the bytes 0x33, 0x66, 0x99.
            row[std::size_t(x) * 3 + 0] = png_byte(p >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

} // namespace oru::plugin_common::testing
