#pragma once
// A fake style that also hands out a fixed-metric font for every font name and the colours a test
// sets, and a recording canvas that notes every text it is asked to draw ("text <rect> <text>"), for
// widgets whose paint writes text.

#include "gui/testkit/FakeFont.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"

#include <map>
#include <string>

namespace oru::gui::styledtest {

class StyleWithFont : public testkit::FakeStyle
{
public:
    util::SharedPtr<Font> font(const text::FastString& name) const override
    {
        fontsAsked.push_back(name.toStdString());
        return noFont ? util::SharedPtr<Font>() : manager.getFont("Fake", 10);
    }
    ColorRGBAf color(const text::FastString& name) const override
    {
        const auto it = colors.find(name.toStdString());
        return it == colors.end() ? ColorRGBAf(0, 0, 0, 0) : it->second;
    }

    mutable testkit::FakeGlyphManager manager;
    mutable std::vector<std::string> fontsAsked;
    std::map<std::string, ColorRGBAf> colors;
    bool noFont = false;
};

class TextCanvas : public testkit::RecordingCanvas
{
public:
    using RecordingCanvas::drawText;
    void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style) override
    {
        note("text " + rectText(transform().mapRect(rect)) + " " + text.toStdString());
        lastStyle = style;
    }
    TextStyle lastStyle;
};

} // namespace oru::gui::styledtest
