#pragma once
// The fake style sheet with fonts: every font name gives a fixed-metric glyph font (each character
// 10 wide, ascent 8, descent 2), unless the name is listed as missing; colours come from a table.

#include "gui/testkit/FakeFont.h"
#include "gui/Canvas.h"
#include "gui/testkit/FakeStyle.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace oru::gui::testkit {

class CaptionTestStyle : public FakeStyle
{
public:
    util::SharedPtr<Font> font(const text::FastString& name) const override
    {
        if (missingFonts.count(name.toStdString()))
            return {};
        return fonts.getFont(name, 10);
    }
    ColorRGBAf color(const text::FastString& name) const override
    {
        const auto it = colors.find(name.toStdString());
        return it == colors.end() ? ColorRGBAf(0, 0, 0, 0) : it->second;
    }

    // Records the canvas's colour factor at every icon.
    void drawIcon(Canvas& canvas, const GuiVec2& position, const text::FastString& name) override
    {
        iconFactors.push_back(canvas.colorFactor());
        FakeStyle::drawIcon(canvas, position, name);
    }

    mutable FakeGlyphManager fonts;
    std::vector<ColorRGBAf> iconFactors;
    std::set<std::string> missingFonts;
    std::map<std::string, ColorRGBAf> colors;
};

} // namespace oru::gui::testkit
