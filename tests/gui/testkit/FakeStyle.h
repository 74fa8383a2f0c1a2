#pragma once
// A style sheet that knows every part: drawing one records "drawPart <part> <state> <device rect>"
// on a recording canvas (and in its own list on any canvas). Lookups give their defaults, so widget
// logic can be tested with fixed metrics; tests set the few values they need.

#include "gui/Style.h"

#include <map>
#include <string>
#include <vector>

namespace oru::gui::testkit {

class FakeStyle : public Style
{
public:
    void drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part,
                  const text::FastString& state, const text::FastString& text) override;
    GuiVec2 partSize(const text::FastString& part, const GuiVec2& available,
                     const text::FastString& text) const override;
    double metric(const text::FastString& widget, const text::FastString& key, double defaultValue) const override;
    Margins margins(const text::FastString& widget, const text::FastString& key,
                    const Margins& defaultValue) const override;
    text::FastString string(const text::FastString& widget, const text::FastString& key) const override;
    util::SharedPtr<Font> font(const text::FastString& name) const override;
    util::SharedPtr<imaging::Image> icon(const text::FastString& name) const override;
    math::Vec2i iconSize(const text::FastString& name) const override;
    void drawIcon(Canvas& canvas, const GuiVec2& position, const text::FastString& name) override;
    ColorRGBAf color(const text::FastString& name) const override;
    void setResolutionScale(double scale) override { resolutionScale = scale; }

    StyleNameList widgetNames() const override;
    StyleNameList fontNames() const override;
    StyleNameList partNames() const override;
    StyleNameList imageNames() const override;
    StyleNameList iconNames() const override;
    StyleNameList colorNames() const override;

    std::vector<std::string> drawn;
    // Keyed "widget/key".
    std::map<std::string, double> metrics;
    std::map<std::string, std::string> strings;
    std::map<std::string, math::Vec2i> iconSizes;
    // What partSize answers for a part, whatever the text; the whole offer for other parts.
    std::map<std::string, GuiVec2> partSizes;
    double resolutionScale = 1.0;
};

} // namespace oru::gui::testkit
