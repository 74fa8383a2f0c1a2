#pragma once
// A container for on-image controls with a fixed image placement: the filtered image of the given
// size is shown at the given zoom with its top-left corner at an offset in control coordinates.
// Plus a view that records what the control asks of it.

#include "guiext/IOnImageControl.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/Signal.h"

#include <string>
#include <vector>

namespace oru::test {

struct FakeOicContainer : guiext::IOnImageControlContainer
{
    gui::GuiVec2 image{4000, 3000};
    double zoom = 1.0;
    gui::GuiVec2 offset{0, 0};
    gui::GuiRect visible{gui::GuiVec2(0, 0), gui::GuiVec2(4000, 3000)};

    gui::GuiTransform toControl() const { return gui::GuiTransform(zoom, 0, 0, zoom, offset); }

    gui::GuiVec2 imageSize() override { return image; }
    gui::GuiRect visibleImageRect() override { return visible; }
    gui::GuiRect viewRect() override { return visible; }
    gui::GuiTransform imageToControlTransform(guiext::IOnImageControl*) override { return toControl(); }
    gui::GuiTransform unfilteredImageToControlTransform(guiext::IOnImageControl*) override { return toControl(); }
};

// Hit inside its rectangle; records every call as a word.
struct RecordingView : plugin_common::BaseOverlayView
{
    explicit RecordingView(gui::GuiRect area, bool clamp = false) : area(area), clamp(clamp) {}

    bool updateCursor(const plugin_common::ViewMouseEvent& e, gui::Widget*) override
    {
        return contains(e.position);
    }
    void paint(gui::Style*, gui::Canvas*, bool hovered) override { log.push_back(hovered ? "paint*" : "paint"); }
    bool mousePressed(const plugin_common::ViewMouseEvent& e) override
    {
        log.push_back("press " + std::to_string(e.clickCount));
        return clamp;
    }
    void mouseDragged(const plugin_common::ViewMouseEvent& e) override
    {
        log.push_back("drag " + std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
    }
    void mouseReleased(const plugin_common::ViewMouseEvent& e) override
    {
        log.push_back("release " + std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
    }
    bool hitTest(const gui::GuiVec2& p) override { return contains(p); }

    bool contains(const gui::GuiVec2& p) const
    {
        return p.x >= area.mins.x && p.x < area.maxs.x && p.y >= area.mins.y && p.y < area.maxs.y;
    }

    gui::GuiRect area;
    bool clamp;
    std::vector<std::string> log;
};

inline plugin_common::ViewMouseEvent pressAt(double x, double y, int clicks = 1)
{
    return plugin_common::ViewMouseEvent{gui::GuiVec2(x, y), 1, false, clicks};
}
inline plugin_common::ViewMouseEvent dragTo(double x, double y)
{
    return plugin_common::ViewMouseEvent{gui::GuiVec2(x, y), 1, true, 0};
}
inline plugin_common::ViewMouseEvent moveTo(double x, double y)
{
    return plugin_common::ViewMouseEvent{gui::GuiVec2(x, y), 0, false, 0};
}

// Counts the change bracket of a parameter.
template <class P>
struct BracketCounter
{
    explicit BracketCounter(P& p)
        : started(p.ConnectValueChangeStarted([this] { ++begins; })),
          finished(p.ConnectValueChangeFinished([this](const auto&) { ++finishes; }))
    {
    }
    int begins = 0;
    int finishes = 0;
    util::ScopedConnection started;
    util::ScopedConnection finished;
};

// Places a view in a zoomed frame: image pixel = control pixel / zoom.
inline void placeView(plugin_common::OverlayView& v, double zoom, gui::GuiVec2 offset = gui::GuiVec2())
{
    const gui::GuiTransform t(zoom, 0, 0, zoom, offset);
    v.setImageToControlTransform(t);
    v.setControlToImageTransform(t.inverted());
    v.setSecondImageToControlTransform(t);
}

} // namespace oru::test
