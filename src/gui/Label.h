#pragma once
// Static text: drawn by a style part when the label has a style name, otherwise with its own font,
// colour and wrap mode. The size is computed once per combination of style sheet, space, style
// name, caption, wrap mode and font.

#include "gui/CaptionControl.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::gui {

class Font;
class Style;

class Label : public CaptionControl
{
public:
    // Font style "Default", grey text, wrap by character; invisible to the mouse.
    Label();
    Label(const text::FastString& fontStyle, const ColorRGBAf& textColor, std::int32_t textStyle = 0,
          bool acceptsFocus = false, bool mouseFlag = false);
    ~Label() override;

    // Without a style sheet the font waits for the next styleChanged.
    void setFont(const util::SharedPtr<Font>& font);
    void setFontStyle(const text::FastString& name);
    void setTextColor(const ColorRGBAf& color);
    void setTextColorName(const text::FastString& name);
    // Store the value only; the next size request misses the cache.
    void setWrapMode(std::int32_t mode) { _wrapMode = mode; }
    void setTextStyle(std::int32_t style) { _textStyle = style; }

    const util::SharedPtr<Font>& font() const { return _font; }
    const text::FastString& fontStyle() const { return _fontStyle; }
    const text::FastString& textColorName() const { return _colorName; }
    const ColorRGBAf& textColor() const { return _textColor; }
    std::int32_t wrapMode() const { return _wrapMode; }
    std::int32_t textStyle() const { return _textStyle; }

    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    // Resolves the pending font, the font style and the colour name against the sheet.
    void styleChanged() override;

private:
    struct SizeKey
    {
        Style* style = nullptr;
        GuiVec2 available;
        text::FastString styleName;
        text::FastString caption;
        std::int32_t wrapMode = 0;
        util::SharedPtr<Font> font;
        bool operator==(const SizeKey& o) const;
    };

    text::FastString _fontStyle{"Default"};
    text::FastString _colorName;
    std::int32_t _textStyle = 0;
    ColorRGBAf _textColor{0.62f, 0.62f, 0.62f, 1.0f};
    util::SharedPtr<Font> _font;
    util::SharedPtr<Font> _pendingFont;
    std::int32_t _wrapMode = 1;
    bool _cached = false;
    SizeKey _cacheKey;
    GuiVec2 _cachedSize;
};

} // namespace oru::gui
