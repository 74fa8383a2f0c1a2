#pragma once
// A container for on-image controls with a fixed image placement: the filtered image of the given
// size is shown at the given zoom with its top-left corner at an offset in control coordinates.
// Plus a view that records what the control asks of it.

#include "guiext/IOnImageControl.h"
#include "plugin/common/gui/overlay/OverlayView.h"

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

} // namespace oru::test
