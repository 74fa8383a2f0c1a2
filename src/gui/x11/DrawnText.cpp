/*
 * Measures, wraps and draws text into a memory picture and copies that picture to an X window.
 * WindowPicture owns the pixels, and its canvas draws straight into them, so fill and text work on
 * the same memory in call order, later over earlier. Nothing reaches the server until put or
 * putAsBackground converts the pixels into an XImage of the default visual, sends it and frees it.
 */
#include "gui/x11/DrawnText.h"

#include "gui/CanvasGDI.h"
#include "gui/FontManager.h"
#include "text/FastString.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace oru::gui {

Font::Ref drawnTextFont()
{
    // The style sheet's default text: its families in order, each with the others as fallbacks.
    static const char* const families[] = {"Roboto", "Liberation Sans", "DejaVu Sans"};
    const text::FastString all("Roboto;Liberation Sans;DejaVu Sans");
    FontManager* manager = fontManager();
    for (const char* family : families)
        if (Font::Ref f = manager->getFont(text::FastString(family), 9, 0, 0, 0.0f, all))
            return f;
    return {};
}

int drawnTextWidth(const Font::Ref& font, const std::string& utf8)
{
    if (!font || utf8.empty())
        return 0;
    // Rounds up, so an extent of 41.2 takes 42 pixels and the last partly covered column is
    // counted.
    return int(std::ceil(font->textExtent(text::FastString(utf8)).x));
}

// Works greedily: each word is added while the line still fits, otherwise the line is closed and
// the word starts the next. If "aa bb" fits and "aa bb cc" does not, the lines are "aa bb" and
// "cc". An empty text gives one empty line, and a final line feed adds an empty line, because both
// loops also run at the end position.
std::vector<std::string> wrapDrawnText(const Font::Ref& font, const std::string& text, int maxWidth)
{
    // Lines break at line feeds, and between words where a line would grow wider than the tip may be.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t p = 0;
        while (p <= paragraph.size()) {
            const std::size_t space = std::min(paragraph.find(' ', p), paragraph.size());
            const std::string word = paragraph.substr(p, space - p);
            const std::string longer = line.empty() ? word : line + " " + word;
            // The test for an empty line lets a word wider than maxWidth stand alone rather than
            // push an empty line before it.
            if (!line.empty() && drawnTextWidth(font, longer) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            p = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Sizes below 1 become 1, so there is at least one pixel. The alpha byte is forced to 0xFF,
// whatever the background holds. The canvas keeps drawing into the vector's memory, so _pixels
// must not be resized while it is attached.
WindowPicture::WindowPicture(int width, int height, std::uint32_t background)
    : _width(std::max(1, width)), _height(std::max(1, height)),
      _pixels(std::size_t(_width) * std::size_t(_height), 0xFF000000u | (background & 0xFFFFFFu)),
      _canvas(new CanvasGDI())
{
    _canvas->attachDC(_pixels.data(), _width, _height, _width);
}

WindowPicture::~WindowPicture()
{
    // Detached first, so the canvas is deleted without a hold on the pixels, which are freed after
    // this body.
    _canvas->attachDC(nullptr, 0, 0, 0);
    delete _canvas;
}

void WindowPicture::fill(int x, int y, int width, int height, std::uint32_t rgb)
{
    // Clips to the picture: x -5 with width 20 fills columns 0 to 14.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(_width, x + width), y1 = std::min(_height, y + height);
    for (int j = y0; j < y1; ++j)
        std::fill_n(_pixels.begin() + std::ptrdiff_t(j) * _width + x0, std::max(0, x1 - x0),
                    0xFF000000u | (rgb & 0xFFFFFFu));
}

void WindowPicture::text(const Font::Ref& font, int x, int baseline, const std::string& utf8,
                         std::uint32_t rgb)
{
    if (!font || utf8.empty())
        return;
    const ColorRGBAf c(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                       float(rgb & 0xFF) / 255.0f, 1.0f);
    font->drawText(*_canvas, GuiVec2(x, baseline), text::FastString(utf8), c, 0);
    _canvas->endPaint();
}

namespace {

// The picture as an image of the screen's default visual; null when its layout cannot be written.
XImage* drawnTextImage(Display* d, const WindowPicture& picture, const std::uint32_t* pixels)
{
    const int _width = picture.width(), _height = picture.height();
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return nullptr;
    // XDestroyImage frees the data with free().
    auto* data = static_cast<char*>(std::malloc(std::size_t(_width) * std::size_t(_height) * 4));
    if (!data)
        return nullptr;
    XImage* image = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0, data, unsigned(_width),
                                 unsigned(_height), 32, 0);
    if (!image) {
        std::free(data);
        return nullptr;
    }
    // This layout matches the 0xAARRGGBB words as a little-endian machine stores them, so rows are
    // copied whole, each to the image's own stride.
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                        image->byte_order == LSBFirst;
    if (direct) {
        for (int y = 0; y < _height; ++y)
            std::memcpy(data + std::ptrdiff_t(y) * image->bytes_per_line, pixels + std::ptrdiff_t(y) * _width,
                        std::size_t(_width) * 4);
    } else {
        // Any other true-colour layout: each channel scaled into its mask.
        const auto place = [](unsigned long mask, unsigned value) {
            // An empty mask has no lowest set bit, and the search below would not end.
            if (!mask)
                return 0ul;
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long max = mask >> shift;
            // Rounds to the nearest step: for mask 0xF800 the shift is 11 and max 31, so 128 gives
            // (3968 + 127) / 255 = 16, placed as 0x8000.
            return ((value * max + 127) / 255) << shift;
        };
        for (int y = 0; y < _height; ++y)
            for (int x = 0; x < _width; ++x) {
                const std::uint32_t p = picture.pixel(x, y);
                XPutPixel(image, x, y,
                          place(image->red_mask, (p >> 16) & 0xFF) |
                              place(image->green_mask, (p >> 8) & 0xFF) | place(image->blue_mask, p & 0xFF));
            }
    }
    return image;
}

// The picture as an image of the window's display; null without a display or a window.
XImage* windowImage(Display* d, unsigned long window, const WindowPicture& picture, const std::uint32_t* pixels)
{
    return d && window ? drawnTextImage(d, picture, pixels) : nullptr;
}

// Puts the whole image on the drawable, then frees the image.
void putAndDestroy(Display* d, Drawable target, XImage* image, unsigned width, unsigned height)
{
    GC gc = XCreateGC(d, target, 0, nullptr);
    XPutImage(d, target, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(d, gc);
    // Frees the pixel copy along with the image, so callers must not use the image afterwards.
    XDestroyImage(image);
}

} // namespace

bool WindowPicture::put(void* display, unsigned long window) const
{
    auto* d = static_cast<Display*>(display);
    XImage* image = windowImage(d, window, *this, _pixels.data());
    if (!image)
        return false;
    putAndDestroy(d, window, image, unsigned(_width), unsigned(_height));
    return true;
}

bool WindowPicture::putAsBackground(void* display, unsigned long window) const
{
    auto* d = static_cast<Display*>(display);
    XImage* image = windowImage(d, window, *this, _pixels.data());
    if (!image)
        return false;
    const int screen = DefaultScreen(d);
    // The pixmap has the default depth because the image was made with it, and XPutImage needs
    // both to agree.
    const Pixmap pixmap =
        XCreatePixmap(d, window, unsigned(_width), unsigned(_height), unsigned(DefaultDepth(d, screen)));
    putAndDestroy(d, pixmap, image, unsigned(_width), unsigned(_height));
    // The window keeps its own reference to the pixmap.
    XSetWindowBackgroundPixmap(d, window, pixmap);
    XFreePixmap(d, pixmap);
    // Setting the background paints nothing by itself; clearing the window shows the picture at
    // once.
    XClearWindow(d, window);
    return true;
}

} // namespace oru::gui
