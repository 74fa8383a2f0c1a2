#include "plugin/common/gui/overlay/RotatorView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {
constexpr double kKnobRadius = 7.0;
constexpr double kSnapDistance = 7.0;
constexpr double kSnapTolerance = 0.034906585;
} // namespace

RotatorView::RotatorView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> lineRadius,
                         util::SharedPtr<OnImageParameter<2>> knobRadius,
                         util::SharedPtr<OnImageParameter<1>> rotationAngle,
                         util::SharedPtr<OnImageParameter<1>> angleOffset,
                         util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation)), centerpos_param_(std::move(center)),
      line_radius_param_(std::move(lineRadius)), knob_radius_param_(std::move(knobRadius)),
      rotation_angle_param_(std::move(rotationAngle)), angleoffset_param_(std::move(angleOffset))
{
    ORU_ASSERT_MSG(centerpos_param_, "Parameter for center pos is NULL.");
    ORU_ASSERT_MSG(line_radius_param_, "Parameter for line radius is NULL.");
    ORU_ASSERT_MSG(knob_radius_param_, "Parameter for knob radius is NULL.");
    ORU_ASSERT_MSG(rotation_angle_param_, "Parameter for knob rotation is NULL.");
    ORU_ASSERT_MSG(angleoffset_param_, "Parameter for knob rotation offset is NULL.");
}

gui::GuiVec2 RotatorView::rotationCenter() const
{
    const OverlayVector<2> c = centerpos_param_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(c.x, c.y));
}

double RotatorView::rotationAngle() const
{
    return std::clamp(-kTwoPi + double(rotation_angle_param_->GetPercentage().x) * 2 * kTwoPi, -kTwoPi, kTwoPi);
}

double RotatorView::angleOffset() const
{
    return std::clamp(double(angleoffset_param_->GetPercentage().x) * kTwoPi, 0.0, kTwoPi);
}

gui::GuiVec2 RotatorView::knobPosition() const
{
    const double theta = angleOffset() + rotationAngle();
    const double s = imageToControlScale();
    const OverlayVector<2> k = knob_radius_param_->GetAbsoluteValue();
    return rotationCenter() + gui::GuiVec2(std::cos(theta) * s * k.x, std::sin(theta) * s * k.y);
}

void RotatorView::paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    const gui::GuiVec2 c = rotationCenter();
    const double s = imageToControlScale();
    const OverlayVector<2> line = line_radius_param_->GetAbsoluteValue();
    const OverlayVector<2> knob = knob_radius_param_->GetAbsoluteValue();
    const double start = angleOffset();
    drawArc(canvas, start, start + rotationAngle(), ArcEllipse{c, s * line.x, s * line.y},
            ArcEllipse{c, s * knob.x, s * knob.y}, 1.0, false);
    drawSmallKnob(style, canvas, knobPosition(), hovered, true);
}

bool RotatorView::hitTestLocal(const gui::GuiVec2& p)
{
    if (!enabled_)
        return false;
    const gui::GuiVec2 d = p - knobPosition();
    return std::sqrt(d.x * d.x + d.y * d.y) <= kKnobRadius;
}

bool RotatorView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT(widget);
        ORU_LOG(debug::LogError, "Given pointer to widget is NULL.");
        return false;
    }
    if (!isActive())
        return false;
    return showKnobCursor(widget, e, hitTestLocal(e.position), dragging_);
}

bool RotatorView::mousePressedLocal(const ViewMouseEvent& e)
{
    if (!enabled_ || !(e.buttons & 1))
        return false;
    if (e.clickCount == 1) {
        pressOffset_ = knobPosition() - e.position;
        // The drag follows the grabbed knob's point, so start measuring from there as well.
        lastPoint_ = e.position + pressOffset_;
        accumulated_ = rotationAngle();
        dragging_ = true;
        rotation_angle_param_->BeginValueChange();
    } else if (e.clickCount == 2) {
        rotation_angle_param_->BeginValueChange();
        rotation_angle_param_->ResetToDefault();
        rotation_angle_param_->FinishValueChange();
    }
    return false;
}

double RotatorView::ellipticAngle(const gui::GuiVec2& p) const
{
    const gui::GuiVec2 c = rotationCenter();
    const double s = imageToControlScale();
    const OverlayVector<2> k = knob_radius_param_->GetAbsoluteValue();
    const double rx = s * k.x, ry = s * k.y;
    const double m = std::max(rx, ry);
    if (!(rx > 0.0) || !(ry > 0.0))
        return angleOf(p - c);
    return angleOf(gui::GuiVec2((p.x - c.x) * m / rx, (p.y - c.y) * m / ry));
}

void RotatorView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const gui::GuiVec2 reference = e.position + pressOffset_;
    double delta = ellipticAngle(reference) - ellipticAngle(lastPoint_);
    if (!std::isfinite(delta))
        return;
    if (delta > kPi)
        delta -= kTwoPi;
    else if (delta < -kPi)
        delta += kTwoPi;
    accumulated_ += delta;
    const double current = rotationAngle();
    if (accumulated_ > current + kTwoPi || accumulated_ < current - kTwoPi)
        accumulated_ = current;
    const double candidate = std::clamp(accumulated_, -kTwoPi, kTwoPi);

    const gui::GuiVec2 r = reference - rotationCenter();
    const double back = -angleOffset();
    const gui::GuiVec2 turned(std::cos(back) * r.x - std::sin(back) * r.y,
                              std::sin(back) * r.x + std::cos(back) * r.y);
    double angle = snapAngle(candidate, turned, kSnapDistance, kSnapTolerance, {0.0, kTwoPi, -kTwoPi});
    if (!remembered_)
        remembered_ = candidate;
    // Compared without wrapping: 0 and a full turn are different settings of a rotator.
    if (std::fabs(angle - *remembered_) <= 1e-5)
        angle = *remembered_;
    else
        remembered_ = angle;
    rotation_angle_param_->SetPercentage(float((angle + kTwoPi) / (2 * kTwoPi)));
    lastPoint_ = reference;
}

void RotatorView::mouseReleasedLocal(const ViewMouseEvent&)
{
    if (!dragging_)
        return;
    dragging_ = false;
    rotation_angle_param_->FinishValueChange();
}

} // namespace oru::plugin_common
