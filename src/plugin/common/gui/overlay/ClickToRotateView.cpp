/*
 * Turns the rectangle by the angle the pointer sweeps around the rotation centre. A single click
 * with button value 1 stores the starting angle and rotation and opens a rotation change, each
 * drag step derives the new rotation from those stored values, and the release closes the change.
 * A double click resets the rotation instead.
 */
#include "plugin/common/gui/overlay/ClickToRotateView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <cmath>

namespace oru::plugin_common {

namespace {

bool inside(const gui::GuiRect& r, const gui::GuiVec2& p)
{
    return r.mins.x <= p.x && p.x < r.maxs.x && r.mins.y <= p.y && p.y < r.maxs.y;
}
} // namespace

ClickToRotateView::ClickToRotateView(util::SharedPtr<OnImageParameter<2>> center,
                                     util::SharedPtr<OnImageParameter<2>> size,
                                     util::SharedPtr<OnImageParameter<1>> rotation)
    : RectangleView(std::move(center), std::move(size), std::move(rotation))
{
}

bool ClickToRotateView::hitTestLocal(const gui::GuiVec2& p)
{
    return isActive() && isEnabled() && !inside(rectInControl(), p);
}

bool ClickToRotateView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    // During a drag the pointer may cross the rectangle without losing the rotate cursor, which
    // stays the one chosen at the press.
    if (!dragging_ && inside(rectInControl(), e.position))
        return false;
    if (!isActive())
        return false;
    if (!widget) {
        ORU_ASSERT(widget);
        return false;
    }
    if (dragging_) {
        widget->setCursor(dragCursor_);
        return true;
    }
    const gui::GuiVec2 c = rotationCenter();
    const double r = rotation();
    const gui::GuiVec2 d = e.position - c;
    // The position is tested against the unrotated rectangle, so the offset is turned by the
    // rotation before a cursor is picked. At a quarter turn, (10, 0) becomes (0, 10).
    const gui::GuiVec2 turned(std::cos(r) * d.x - std::sin(r) * d.y, std::sin(r) * d.x + std::cos(r) * d.y);
    widget->setCursor(rotateCursorForDirection(directionForAngle(angleOf(turned))));
    return true;
}

bool ClickToRotateView::mousePressed(const ViewMouseEvent& e)
{
    if (e.buttons != 1)
        return false;
    if (e.clickCount == 1) {
        startAngle_ = angleOf(e.position - rotationCenter());
        startRotation_ = rotation();
        sense_ = 0;
        dragCursor_ = rotateCursorForDirection(directionForAngle(startAngle_));
        dragging_ = true;
        beginRotationChange();
    } else if (e.clickCount == 2) {
        resetRotationInOneChange();
    }
    // False is returned even when a turn has begun; dragging_ alone carries that state to the
    // later events.
    return false;
}

double ClickToRotateView::sweptAngle(double a, double d, int sense)
{
    // Handles the jump where angles wrap, given both lie within the same full turn. In degrees,
    // from 350 to 10 is 360 - 340 = 20 in sense 1, and from 10 to 350 is -20 in sense 2.
    if (sense == 1)
        return a <= d ? d - a : kTwoPi - std::fabs(d - a);
    if (sense == 2)
        return a < d ? -(kTwoPi - std::fabs(d - a)) : d - a;
    ORU_ASSERT_MSG(false, "Must provide a valid direction");
    return 0.0;
}

void ClickToRotateView::mouseDragged(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const double d = angleOf(e.position - rotationCenter());
    if (sense_ == 0) {
        const double diff = d - startAngle_;
        // A jump of more than half a turn means the wrap was crossed. From 350 to 5 degrees diff
        // is -345, so the sense is increasing.
        sense_ = (0 <= diff && diff <= kPi) || diff < -kPi ? 1 : 2;
    }
    setRotation(wrapAngle(startRotation_ + sweptAngle(startAngle_, d, sense_)));
}

void ClickToRotateView::mouseReleasedLocal(const ViewMouseEvent&)
{
    // A release without a drag, such as after a double click, must not finish a change that was
    // never begun here.
    if (!dragging_)
        return;
    dragging_ = false;
    finishRotationChange();
}

} // namespace oru::plugin_common
