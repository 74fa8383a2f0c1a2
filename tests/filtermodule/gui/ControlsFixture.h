#pragma once
// What the parameter-control tests share: a window-less viewport with a fixed-metric style (every
// font 10 pixels per character, icons of the sizes a test lists), input helpers that find a
// widget's place on screen, and parameters built from descriptions.

#include "filtermodule/Parameter.h"
#include "gui/EditableLabel.h"
#include "gui/Pusher.h"
#include "gui/Slider.h"
#include "gui/testkit/FakeFont.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace oru::filtermodule::test {

class ControlsStyle : public gui::testkit::FakeStyle
{
public:
    util::SharedPtr<gui::Font> font(const text::FastString& name) const override { return fonts.getFont(name, 10); }
    util::SharedPtr<imaging::Image> icon(const text::FastString& name) const override
    {
        const auto it = iconSizes.find(name.toStdString());
        if (it == iconSizes.end())
            return {};
        auto source = gui::testkit::PlacedTilesSource::create(it->second, math::Vec2i(256, 256));
        source->placeAll();
        return imaging::Image::create(source);
    }

    mutable gui::testkit::FakeGlyphManager fonts;
};

// Records the interaction signals of a parameter in order: "started", "finished", "cancelled".
struct InteractionLog
{
    explicit InteractionLog(ParameterBase& p)
    {
        connections.emplace_back(p.editBegin.connect([this] { events.push_back("started"); }));
        connections.emplace_back(
            p.editFinished.connect([this](ParameterBase* const&) { events.push_back("finished"); }));
        connections.emplace_back(p.editCancelled.connect([this] { events.push_back("cancelled"); }));
    }
    std::vector<std::string> events;
    std::vector<util::ScopedConnection> connections;
};

struct ControlsTest : ::testing::Test
{
    ControlsTest()
    {
        // Slider geometry for the track parts the tests and the controls use.
        for (const char* part : {"Track", "ZuSlider", "ZuSliderSaturation", "ZuSliderRainbow"}) {
            const std::string p(part);
            style.metrics[p + "/ThumbWidth"] = 10;
            style.metrics[p + "/ThumbHeight"] = 14;
            style.metrics[p + "/LeftMargin"] = 5;
            style.metrics[p + "/RightMargin"] = 5;
            style.metrics[p + "/BackgroundHeight"] = 6;
        }
        viewport.setStyle(&style);
        // The fake's root is a plain widget: the popup layer spans it as a real window's does.
        viewport.popupLayer()->resize(viewport.root()->size());
    }

    // Puts the widget into the window at the given place and size.
    void place(gui::Widget& w, gui::GuiVec2 at, gui::GuiVec2 size)
    {
        viewport.root()->addChild(&w);
        w.setTransform(gui::GuiTransform::makeTranslation(at));
        w.resize(size);
    }
    gui::GuiVec2 centreOf(gui::Widget& w) { return w.mapToGlobal(gui::GuiVec2(w.width() / 2, w.height() / 2)); }
    void click(gui::GuiVec2 p, std::int32_t button = gui::ButtonLeft)
    {
        viewport.mouseMove(p);
        viewport.mouseDown(p, button);
        viewport.mouseUp(p, button);
    }
    void click(gui::Widget& w) { click(centreOf(w)); }
    void type(const std::string& text)
    {
        for (char c : text)
            viewport.charInput(std::uint32_t(c));
    }
    // Drags the thumb of a slider by dx pixels.
    void dragThumb(gui::Slider& s, double dx)
    {
        const gui::GuiVec2 from = centreOf(*s.thumb());
        viewport.mouseMove(from);
        viewport.mouseDown(from);
        viewport.mouseMove(from + gui::GuiVec2(dx / 2, 0));
        viewport.mouseMove(from + gui::GuiVec2(dx, 0));
        viewport.mouseUp(from + gui::GuiVec2(dx, 0));
    }

    gui::testkit::ScopedTestApplication app;
    ControlsStyle style;
    gui::testkit::FakeViewport viewport{gui::GuiVec2(800, 600)};
};

inline ParameterDescription sliderDescription(float minimum = 0.0f, float maximum = 1.0f)
{
    ParameterDescription d;
    d.minValue[0] = minimum;
    d.maxValue[0] = maximum;
    return d;
}

inline ParameterDescription labelDescription(std::vector<const char*> labels)
{
    ParameterDescription d;
    for (size_t i = 0; i < labels.size(); ++i)
        d.choices.push_back(ParameterDescription::Choice{text::FastString(labels[i]), std::int32_t(i)});
    return d;
}

} // namespace oru::filtermodule::test
