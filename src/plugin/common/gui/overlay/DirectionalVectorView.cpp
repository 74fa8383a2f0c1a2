/*
 * Maps an origin, an angle and a length, held in shared parameters, to an arrow in control
 * coordinates, and turns drags of its tip back into an angle and a length. The end points are
 * computed anew from the parameters on each call, so painting, hit testing and dragging agree on
 * where the tip is. A press opens a value change on the angle and length, drags write both, and
 * the release closes the change; the origin is only read. The two subclasses add painting and hit
 * testing.
 */
#include "plugin/common/gui/overlay/DirectionalVectorView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace oru::plugin_common {

namespace {

std::optional<double>& rememberedAngle()
{
    // Stays empty until a drag yields a finite angle.
    static std::optional<double> angle;
    return angle;
}
} // namespace

void DirectionalVectorView::resetRememberedAngle()
{
    rememberedAngle().reset();
}

DirectionalVectorView::DirectionalVectorView(util::SharedPtr<OnImageParameter<2>> origin,
                                             util::SharedPtr<OnImageParameter<1>> angle,
                                             util::SharedPtr<OnImageParameter<1>> length)
    : origin_param_(std::move(origin)), angle_param_(std::move(angle)), length_param_(std::move(length))
{
    ORU_ASSERT_MSG(origin_param_, "Origin parameter is null.");
    ORU_ASSERT_MSG(angle_param_, "Angle parameter is null.");
    ORU_ASSERT_MSG(length_param_, "Length parameter is null.");
}

gui::GuiVec2 DirectionalVectorView::originInControl() const
{
    const OverlayVector<2> o = origin_param_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(o.x, o.y));
}

gui::GuiVec2 DirectionalVectorView::tipInControl() const
{
    // The percentage spans one full turn, and the sine is subtracted because image y grows
    // downwards: 0.25 gives a quarter turn, so a length of 50 from (100, 100) puts the tip at
    // (100, 50).
    const double a = absoluteFromPercentage(angle_param_->GetPercentage().x, 0.0f, float(kTwoPi));
    const double l = length_param_->GetAbsoluteValue().x;
    const OverlayVector<2> o = origin_param_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(o.x + l * std::cos(a), o.y - l * std::sin(a)));
}

bool DirectionalVectorView::updateCursor(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT(widget);
        return false;
    }
    if (!isActive())
        return false;
    return showKnobCursor(widget, e, hitTest(e.position), dragging_);
}

bool DirectionalVectorView::mousePressed(const ViewMouseEvent& e)
{
    if (!isEnabled() || e.buttons != 1)
        return false;
    if (e.clickCount == 1) {
        // Keeps the tip from jumping to the pointer: with the tip at (100, 50) and a press at
        // (103, 52) the offset is (3, 2), and a drag to (113, 52) puts the tip at (110, 50).
        grabOffset_ = e.position - tipInControl();
        dragging_ = true;
        angle_param_->BeginValueChange();
        length_param_->BeginValueChange();
    } else {
        // Any click count other than 1 resets both parameters as one complete change, without
        // starting a drag.
        angle_param_->BeginValueChange();
        length_param_->BeginValueChange();
        angle_param_->ResetToDefault();
        length_param_->ResetToDefault();
        angle_param_->FinishValueChange();
        length_param_->FinishValueChange();
    }
    return false;
}

void DirectionalVectorView::mouseDragged(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const gui::GuiVec2 v = e.position - originInControl() - grabOffset_;
    const double a = angleOf(v);
    // Without a usable direction, both parameters and the remembered angle keep their values.
    if (!std::isfinite(a))
        return;
    std::optional<double>& remembered = rememberedAngle();
    if (!remembered)
        remembered = a;
    double d = snapAngle(a, v, 7.0, 0.0349, preferredAngles());
    // A direction that counts as the same as the remembered one reuses that exact value; only a
    // different one replaces it.
    if (sameAngle(d, *remembered))
        d = *remembered;
    else
        remembered = d;
    // Reverses the turning sense to match the parameter: d = π/2 gives 0.75, which tipInControl()
    // places straight below the origin.
    angle_param_->SetPercentage(float(std::clamp((kTwoPi - d) / kTwoPi, 0.0, 1.0)));
    length_param_->SetAbsoluteValue(float(std::sqrt(v.x * v.x + v.y * v.y) * controlToImageScale()));
}

void DirectionalVectorView::mouseReleased(const ViewMouseEvent&)
{
    if (!dragging_)
        return;
    // A double click has already closed its own change and leaves this flag unset, so its release
    // must not finish another.
    dragging_ = false;
    angle_param_->FinishValueChange();
    length_param_->FinishValueChange();
}

void DirectionalGrabknobView::paint(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (!canvas || !style) {
        ORU_ASSERT(canvas);
        ORU_ASSERT(style);
        return;
    }
    if (isActive())
        drawKnob(style, canvas, kSmallKnobPart, tipInControl(), hovered, true);
}

bool DirectionalGrabknobView::hitTest(const gui::GuiVec2& p)
{
    if (!isEnabled() || !isActive())
        return false;
    const gui::GuiVec2 d = p - tipInControl();
    return std::sqrt(d.x * d.x + d.y * d.y) <= 7.0;
}

void SmallMotionblurArrow::paint(gui::Style* style, gui::Canvas* canvas, bool)
{
    if (!canvas || !style) {
        ORU_ASSERT(canvas);
        ORU_ASSERT(style);
        return;
    }
    if (!isActive())
        return;
    const gui::GuiVec2 o = originInControl(), t = tipInControl();
    const gui::GuiVec2 d = t - o;
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero length gives a zero direction instead of a division by zero.
    const gui::GuiVec2 u = length > 0.0 ? gui::GuiVec2(d.x / length, d.y / length) : gui::GuiVec2();
    // Both ends are pulled in by 11 along the arrow: from (0, 0) to (100, 0) it is drawn from (11,
    // 0) to (89, 0).
    drawSmallArrow(canvas, o + u * 11.0, t - u * 11.0, kSolidPattern);
}

} // namespace oru::plugin_common
