#pragma once
// Text of the windows this platform draws by hand (tool tips, the drawn pop-up menus): the toolkit's
// own fonts (FreeType with fontconfig's fallbacks, so any script a font on the system covers) drawn
// by the software canvas into a picture that is then put on the window.

#include "gui/Font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru::gui {

class CanvasGDI;

// The face and size of the style sheet's default text; null when no font can be had at all.
Font::Ref drawnTextFont();

// Width in pixels of a UTF-8 text in the font (0 for a null font).
int drawnTextWidth(const Font::Ref& font, const std::string& utf8);

// The lines of a text: breaks at line feeds, and between words where a line would grow wider than
// maxWidth pixels (a single word wider than that keeps its own line).
std::vector<std::string> wrapDrawnText(const Font::Ref& font, const std::string& text, int maxWidth);

// A picture of a whole window in 0xAARRGGBB words, drawn with the software canvas.
class WindowPicture
{
public:
    WindowPicture(int width, int height, std::uint32_t background);
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    int width() const { return _width; }
    int height() const { return _height; }
    CanvasGDI& canvas() { return *_canvas; }
    std::uint32_t pixel(int x, int y) const
    {
        return _pixels[std::size_t(y) * std::size_t(_width) + std::size_t(x)];
    }

    void fill(int x, int y, int width, int height, std::uint32_t rgb);
    // Puts a UTF-8 text with its baseline origin at (x, baseline).
    void text(const Font::Ref& font, int x, int baseline, const std::string& utf8, std::uint32_t rgb);

    // Puts the picture on the window at (0, 0) with the screen's default visual; false when the
    // server's pixel layout cannot be written.
    bool put(void* display, unsigned long window) const;
    // Makes the picture the window's background, so that the server itself repaints what is exposed.
    bool putAsBackground(void* display, unsigned long window) const;

private:
    int _width, _height;
    std::vector<std::uint32_t> _pixels;
    CanvasGDI* _canvas;
};

} // namespace oru::gui
