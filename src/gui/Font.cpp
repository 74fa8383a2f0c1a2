/*
 * Gives concrete fonts their defaults: zero metrics, and drawing of UTF-16 and UTF-8 text that
 * converts to UTF-32 and calls the pure virtual overload, so a subclass must supply just that one
 * form of each drawing method.
 */
#include "gui/Font.h"

#include "assert/Assert.h"
#include "text/Utf.h"

namespace oru::gui {

Font::~Font() = default;

double Font::ascent() const
{
    return 0.0;
}
double Font::descent() const
{
    return 0.0;
}
double Font::emAscent() const
{
    return 0.0;
}
double Font::lineGap() const
{
    return 0.0;
}
double Font::underlinePosition() const
{
    return 0.0;
}
double Font::underlineThickness() const
{
    return 0.0;
}

bool Font::canDisplay(const text::FastString&)
{
    // No face exists at this level, so a call that arrives here trips the assertion; false is the
    // answer where execution goes on.
    ORU_ASSERT(0);
    return false;
}

void Font::drawText(Canvas& canvas, const GuiVec2& position, const text::FastString16& text, const ColorRGBAf& color,
                    int flags)
{
    // The converted type selects the overload, which keeps this from calling itself.
    drawText(canvas, position, text::utf16ToUtf32(text), color, flags);
}

void Font::drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString16& text,
                          const ColorRGBAf& color, int alignment)
{
    drawTextInRect(canvas, rect, text::utf16ToUtf32(text), color, alignment);
}

void Font::drawText(Canvas& canvas, const GuiVec2& position, const text::FastString& text, const ColorRGBAf& color,
                    int flags)
{
    drawText(canvas, position, text::utf8ToUtf32(text), color, flags);
}

void Font::drawTextInRect(Canvas& canvas, const GuiRect& rect, const text::FastString& text,
                          const ColorRGBAf& color, int alignment)
{
    drawTextInRect(canvas, rect, text::utf8ToUtf32(text), color, alignment);
}

} // namespace oru::gui
