#pragma once
// An arc around a centre with a knob at its end: dragging the knob around the centre sets an angle
// of up to a full turn either way, snapping to 0 and to whole turns.

#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"

#include <optional>

namespace oru::plugin_common {

class RotatorView : public AbstractRotatableOverlayView
{
public:
    RotatorView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> lineRadius,
                util::SharedPtr<OnImageParameter<2>> knobRadius, util::SharedPtr<OnImageParameter<1>> rotationAngle,
                util::SharedPtr<OnImageParameter<1>> angleOffset, util::SharedPtr<OnImageParameter<1>> rotation);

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

    gui::GuiVec2 knobPosition() const;
    // -2pi .. 2pi and 0 .. 2pi.
    double rotationAngle() const;
    double angleOffset() const;

private:
    double ellipticAngle(const gui::GuiVec2& p) const;

    bool enabled_ = true;
    bool dragging_ = false;
    double accumulated_ = 0.0;
    gui::GuiVec2 pressOffset_;
    gui::GuiVec2 lastPoint_;
    // The last angle this rotator set. Kept per view: for a rotator 0 and a full turn differ, so a
    // value left by another rotator must not leak in.
    std::optional<double> remembered_;
    util::SharedPtr<OnImageParameter<2>> centerpos_param_;
    util::SharedPtr<OnImageParameter<2>> line_radius_param_;
    util::SharedPtr<OnImageParameter<2>> knob_radius_param_;
    util::SharedPtr<OnImageParameter<1>> rotation_angle_param_;
    util::SharedPtr<OnImageParameter<1>> angleoffset_param_;
};

} // namespace oru::plugin_common
