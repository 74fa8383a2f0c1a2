#pragma once
// Four knobs on the axes of an ellipse: the horizontal pair sets the horizontal radius, the
// vertical pair the vertical one.

#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"

#include <array>

namespace oru::plugin_common {

class RadiusXYView : public AbstractRotatableOverlayView
{
public:
    RadiusXYView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> radii,
                 util::SharedPtr<OnImageParameter<1>> rotation);

    void enable() override { enabled_ = true; }
    void disable() override { enabled_ = false; }
    bool isEnabled() const override { return enabled_; }

    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressedLocal(const ViewMouseEvent& event) override;
    void mouseDraggedLocal(const ViewMouseEvent& event) override;
    void mouseReleasedLocal(const ViewMouseEvent& event) override;
    bool hitTestLocal(const gui::GuiVec2& position) override;
    gui::GuiVec2 rotationCenter() const override;

    virtual bool hitKnob(const gui::GuiVec2& point, const gui::GuiVec2& knob) const = 0;
    virtual void drawKnobAt(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& knob, bool hovered) = 0;

    // Right, left, top, bottom.
    std::array<gui::GuiVec2, 4> knobs() const;
    bool knobAt(const gui::GuiVec2& point, gui::GuiVec2* out_knob_pos) const;
    bool isHorizontalKnob(const gui::GuiVec2& point) const;

private:
    util::SharedPtr<OnImageParameter<2>> centerpos_param_;
    util::SharedPtr<OnImageParameter<2>> radiuses_param_;
    bool enabled_ = true;
    bool dragging_ = false;
    gui::GuiVec2 pressOffset_;
    int axis_ = 0;
};

class RadiusXYRoundView : public RadiusXYView
{
public:
    using RadiusXYView::RadiusXYView;
    bool hitKnob(const gui::GuiVec2& point, const gui::GuiVec2& knob) const override;
    void drawKnobAt(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& knob, bool hovered) override;
};

class RadiusXYRectView : public RadiusXYView
{
public:
    using RadiusXYView::RadiusXYView;
    bool hitKnob(const gui::GuiVec2& point, const gui::GuiVec2& knob) const override;
    void drawKnobAt(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& knob, bool hovered) override;
};

} // namespace oru::plugin_common
