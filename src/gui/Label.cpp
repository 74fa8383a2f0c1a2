/*
 * Measures and paints static text and settles which font and colour it is drawn with. A font set
 * while no style sheet is present, and names that need one, wait in their fields until
 * styleChanged resolves them. sizeHintFor measures for a given space and remembers its last
 * result; paint then fills the size the label has been given.
 */
#include "gui/Label.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Style.h"
#include "gui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace oru::gui {

// Fonts compare by address; the key holds a reference to its font, so that address cannot pass to
// another font while the result is cached. The text style is left out because measuring does not
// read it.
bool Label::SizeKey::operator==(const SizeKey& o) const
{
    return style == o.style && available == o.available && styleName == o.styleName && caption == o.caption &&
           wrapMode == o.wrapMode && font.get() == o.font.get();
}

Label::Label() : CaptionControl(false, false)
{
    setAutoSize(true);
}

Label::Label(const text::FastString& fontStyle, const ColorRGBAf& textColor, std::int32_t textStyle,
             bool acceptsFocus, bool mouseFlag)
    : CaptionControl(acceptsFocus, mouseFlag), _fontStyle(fontStyle), _textStyle(textStyle), _textColor(textColor)
{
    setAutoSize(true);
}

Label::~Label() = default;

void Label::setFont(const util::SharedPtr<Font>& font)
{
    if (style())
        _font = font;
    else
        _pendingFont = font;
    _fontStyle = text::FastString();
    updateAutoSize();
}

void Label::setFontStyle(const text::FastString& name)
{
    _fontStyle = name;
    // Both fonts go first, or an older pending font would win over the new name in styleChanged.
    _font.reset();
    _pendingFont.reset();
    if (Style* s = style())
        setFont(s->font(name));
}

void Label::setTextColor(const ColorRGBAf& color)
{
    _textColor = color;
    _colorName = text::FastString();
    update();
}

void Label::setTextColorName(const text::FastString& name)
{
    _colorName = name;
    if (Style* s = style())
        setTextColor(s->color(name));
}

GuiVec2 Label::sizeHintFor(GuiVec2 available)
{
    SizeKey key{style(), available, styleName(), _caption, _wrapMode, _font};
    if (_cached && key == _cacheKey)
        return _cachedSize;
    GuiVec2 result(0, 0);
    if (!_font) {
        // With neither font nor style name the hint is zero; a style name without a sheet takes
        // the space as it is.
        if (!styleName().empty())
            result = key.style ? key.style->partSize(styleName(), available, _caption) : available;
    } else if (_wrapMode == WrapWord) {
        // Measured left-aligned, so the width is what the longest line needs.
        std::vector<TextLine> lines;
        layoutText(GuiRect(GuiVec2(0, 0), available), _caption,
                   TextStyle(_font, _textColor, AlignLeft | AlignTop), WrapWord, lines);
        if (!lines.empty()) {
            double right = 0.0;
            for (const TextLine& line : lines)
                right = std::max(right, line.first.maxs.x);
            result = GuiVec2(std::ceil(right), std::ceil(lines.back().first.maxs.y));
        }
    } else if (_wrapMode >= WrapFrontEllipsis && _wrapMode <= WrapWordEllipsis) {
        // Text that may be shortened asks for no more than the space: 120 wide in a space of 90
        // gives 90, while the last branch would give 120.
        const GuiRect b = _font->boundingBox(_caption);
        result = GuiVec2(std::min(available.x, b.width()), b.height());
    } else {
        const GuiRect b = _font->boundingBox(_caption);
        result = GuiVec2(b.width(), b.height());
    }
    _cacheKey = std::move(key);
    _cachedSize = result;
    _cached = true;
    return result;
}

GuiVec2 Label::sizeHint()
{
    return sizeHintFor(size());
}

void Label::paint(Canvas& canvas)
{
    const GuiRect all(GuiVec2(0, 0), size());
    if (!styleName().empty()) {
        if (Style* s = style())
            s->drawPart(canvas, all, styleName(), stateName(), _caption);
        return;
    }
    if (_font)
        canvas.drawText(all, _caption, TextStyle(_font, _textColor, unsigned(_textStyle)), _wrapMode);
}

void Label::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    // A font set explicitly comes before the named one and is used up here.
    if (_pendingFont) {
        _font = _pendingFont;
        _pendingFont.reset();
    } else if (!_fontStyle.empty()) {
        _font = s->font(_fontStyle);
    }
    if (!_colorName.empty())
        _textColor = s->color(_colorName);
    updateAutoSize();
}

} // namespace oru::gui
