/*
 * Lets the user turn an endless line by dragging either half of it. Painting, hit testing and the
 * cursor work in the local frame, where the line is horizontal. Press and drag override the outer
 * handlers instead and take positions that are not turned back by the line's own angle, since that
 * angle changes during the drag. A press opens a change on the rotation parameter, drags snap and
 * write the angle, and the release, which still comes through the base class, closes the change.
 */
#include "plugin/common/gui/overlay/AbstractRotatableLineView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <cmath>
#include <optional>

namespace oru::plugin_common {

namespace {
// Half the drawn length, in control units.
constexpr double kEndless = 9999999.0;
constexpr double kSnapDistance = 7.0;
constexpr double kSnapTolerance = 0.034906585; // 2 degrees

// Empty until the first drag, which fills it with its own unsnapped angle.
std::optional<double>& rememberedAngle()
{
    static std::optional<double> angle;
    return angle;
}

// Turns v about the origin by a radians: (1, 0) turned by a quarter becomes (0, 1). The mouse
// handlers pass the negated added rotation to take it out of a position.
gui::GuiVec2 turned(const gui::GuiVec2& v, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return gui::GuiVec2(c * v.x - s * v.y, s * v.x + c * v.y);
}
} // namespace

AbstractRotatableLineView::AbstractRotatableLineView(util::SharedPtr<OnImageParameter<2>> position,
                                                     util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation)), position_(std::move(position))
{
}

// The added rotation comes before the line's own here, while the base constructor takes them the
// other way round.
AbstractRotatableLineView::AbstractRotatableLineView(util::SharedPtr<OnImageParameter<2>> position,
                                                     util::SharedPtr<OnImageParameter<1>> addedRotation,
                                                     util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation), std::move(addedRotation)), position_(std::move(position))
{
}

void AbstractRotatableLineView::resetRememberedAngle()
{
    rememberedAngle().reset();
}

gui::GuiVec2 AbstractRotatableLineView::rotationCenter() const
{
    const OverlayVector<2> v = position_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(v.x, v.y));
}

void AbstractRotatableLineView::paintLocal(gui::Style*, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    drawLine(canvas, rotationCenter(), hovered);
}

bool AbstractRotatableLineView::hitTestLocal(const gui::GuiVec2& p)
{
    // The line is horizontal in this frame, so the vertical distance alone decides, at any
    // distance along it.
    return std::fabs(p.y - rotationCenter().y) <= 10.0 && isEnabled() && isActive();
}

bool AbstractRotatableLineView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT_MSG(widget, "NULL pointer to widget given!");
        return false;
    }
    const bool grab = e.dragging && dragging_;
    const bool over = hitTestLocal(e.position) && !e.dragging;
    if (!isActive() || !(grab || over))
        return false;
    double b = wrapAngle(rotation() + addedRotation());
    // The cursor should point away from the centre, so the left half needs half a turn more.
    if (rotationCenter().x >= e.position.x)
        b = wrapAngle(b + kPi);
    widget->setCursor(rotateCursorForDirection(directionForAngle(b)));
    return true;
}

bool AbstractRotatableLineView::mousePressed(const ViewMouseEvent& e)
{
    if (!isEnabled() || !(e.buttons & 1))
        return false;
    if (e.clickCount == 1) {
        // Just the added rotation is removed, which makes the angle of v comparable with
        // rotation().
        const gui::GuiVec2 v = turned(e.position - rotationCenter(), -addedRotation());
        const double angle = angleOf(v);
        const double r0 = rotation();
        const double f = wrapAngle(r0 + kPi / 2);
        const double h = wrapAngle(r0 - kPi / 2);
        bool far = angle > f && angle < h;
        // The far half runs from a quarter turn past the line's angle to three quarters past it.
        // For 0 degrees that is the plain range 90 to 270. For 180 degrees it runs from 270
        // through zero to 90, so one bound is enough.
        if (r0 >= kPi / 2 && r0 <= 3 * kPi / 2)
            far = angle > f || angle < h;
        grabSide_ = far ? kPi : 0.0;
        const double r = std::sqrt(v.x * v.x + v.y * v.y);
        const double dir = wrapAngle(r0 + grabSide_);
        grabOffset_ = v - gui::GuiVec2(std::cos(dir), std::sin(dir)) * r;
        dragging_ = true;
        beginRotationChange();
    } else if (e.clickCount == 2) {
        resetRotationInOneChange();
    }
    return false;
}

void AbstractRotatableLineView::mouseDragged(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const gui::GuiVec2 p = turned(e.position - rotationCenter(), -addedRotation()) + grabOffset_;
    // A grab on the far half points opposite to the line's angle, so half a turn is added. The sum
    // can pass a full turn, as 270 + 180 = 450 degrees does, and is wrapped when it is written.
    const double unsnapped = angleOf(p) + grabSide_;
    if (!std::isfinite(unsnapped))
        return;
    const double length = std::sqrt(p.x * p.x + p.y * p.y);
    // Has the length of p but lies in the direction of the line's angle; for a far grab it is p
    // mirrored through the centre.
    const gui::GuiVec2 q(length * std::cos(unsnapped), length * std::sin(unsnapped));
    double a = snapAngle(unsnapped, q, kSnapDistance, kSnapTolerance, preferredAngles());
    std::optional<double>& remembered = rememberedAngle();
    if (!remembered)
        remembered = unsnapped;
    // An angle that counts as the same is replaced by the remembered number, so tiny differences
    // do not reach the parameter.
    if (sameAngle(a, *remembered))
        a = *remembered;
    else
        remembered = a;
    setRotation(wrapAngle(a));
}

void AbstractRotatableLineView::mouseReleasedLocal(const ViewMouseEvent&)
{
    if (!dragging_)
        return;
    dragging_ = false;
    finishRotationChange();
}

void RotatableDashedLineView::drawLine(gui::Canvas* canvas, const gui::GuiVec2& c, bool hovered)
{
    // Rounds to whole units, 12.4 to 12 and 12.5 to 13. Both ends share this y, and the canvas
    // transform does the turning.
    const double y = std::floor(c.y + 0.5);
    drawShadowedLine(canvas, gui::GuiVec2(std::floor(c.x - kEndless + 0.5), y),
                     gui::GuiVec2(std::floor(c.x + kEndless + 0.5), y), kDashedPattern, hovered);
}

} // namespace oru::plugin_common
