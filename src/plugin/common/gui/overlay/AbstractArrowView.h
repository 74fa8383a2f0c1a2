#pragma once
// Arrows drawn between two positions of the image; they never take the pointer. The lens-flare
// arrow starts 50 pixels before its start point so its shaft runs through the start knob.

#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class NonInteractiveOverlayView : public BaseOverlayView
{
public:
    bool updateCursor(const ViewMouseEvent&, gui::Widget*) override { return false; }
    bool mousePressed(const ViewMouseEvent&) override { return false; }
    void mouseDragged(const ViewMouseEvent&) override {}
    void mouseReleased(const ViewMouseEvent&) override {}
    bool hitTest(const gui::GuiVec2&) override { return false; }
    void enable() override {}
    void disable() override {}
    bool isEnabled() const override { return false; }
};

class AbstractArrowView : public NonInteractiveOverlayView
{
public:
    AbstractArrowView(util::SharedPtr<OnImageParameter<2>> start, util::SharedPtr<OnImageParameter<2>> end,
                      bool endIsOffset);

    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    virtual void paintArrow(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to) = 0;

private:
    util::SharedPtr<OnImageParameter<2>> start_;
    util::SharedPtr<OnImageParameter<2>> end_;
    bool endIsOffset_;
};

class LensFlareArrowView : public AbstractArrowView
{
public:
    LensFlareArrowView(util::SharedPtr<OnImageParameter<2>> start, util::SharedPtr<OnImageParameter<2>> end);
    void paintArrow(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to) override;
};

} // namespace oru::plugin_common
