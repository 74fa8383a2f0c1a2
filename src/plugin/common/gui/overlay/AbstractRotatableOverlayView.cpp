/*
 * Puts a rotated frame around a view, so that subclasses can work as if nothing were turned. Each
 * outer handler maps the mouse position back by the sum of both rotations and calls its local
 * counterpart, and paint() applies the opposite turn to the canvas. Both mappings turn about the
 * subclass's rotationCenter() and are rebuilt from the parameters on each call, so a changed angle
 * already affects the next event.
 */
#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {

// Stands in when no added rotation is given, so the pointer can be read without a null check. The
// value 0 in the range 0 to 1 is an angle of zero.
util::SharedPtr<OnImageParameter<1>> zeroRotation()
{
    auto p = util::makeShared<OnImageParameter<1>>();
    p->SetAbsoluteRange(0.0f, 1.0f);
    p->SetAbsoluteValue(0.0f);
    return p;
}
} // namespace

double rotationAngleOf(const OnImageParameter<1>& parameter)
{
    // The percentage is a fraction of a full turn: 0.25 gives a quarter turn. The clamp catches
    // values outside 0 to 1.
    return std::clamp(double(parameter.GetPercentage().x) * kTwoPi, 0.0, kTwoPi);
}

AbstractRotatableOverlayView::AbstractRotatableOverlayView(util::SharedPtr<OnImageParameter<1>> rotation)
    : rotation_(std::move(rotation)), addedRotation_(zeroRotation())
{
}

AbstractRotatableOverlayView::AbstractRotatableOverlayView(util::SharedPtr<OnImageParameter<1>> rotation,
                                                           util::SharedPtr<OnImageParameter<1>> addedRotation)
    : rotation_(std::move(rotation)), addedRotation_(std::move(addedRotation))
{
}

double AbstractRotatableOverlayView::rotation() const
{
    const double v = rotationAngleOf(*rotation_);
    // Reversed, a quarter turn becomes minus a quarter and wraps to three quarters.
    return wrapAngle(reversed_ ? -v : v);
}

double AbstractRotatableOverlayView::addedRotation() const
{
    // Neither reversed nor wrapped; the reversed flag concerns the view's own angle.
    return rotationAngleOf(*addedRotation_);
}

void AbstractRotatableOverlayView::setRotation(double angle)
{
    if (!std::isfinite(angle))
        return;
    // Undoes the negation in rotation(), so a value read there can be written back: reversed,
    // three quarters of a turn is stored as 0.25.
    const double a = wrapAngle(reversed_ ? -angle : angle);
    rotation_->SetPercentage(float(a / kTwoPi));
}

// Does not open or close a change itself; resetRotationInOneChange() adds that.
void AbstractRotatableOverlayView::resetRotation()
{
    rotation_->ResetToDefault();
}

void AbstractRotatableOverlayView::beginRotationChange()
{
    rotation_->BeginValueChange();
}

void AbstractRotatableOverlayView::finishRotationChange()
{
    rotation_->FinishValueChange();
}

void AbstractRotatableOverlayView::resetRotationInOneChange()
{
    beginRotationChange();
    resetRotation();
    finishRotationChange();
}

gui::GuiTransform AbstractRotatableOverlayView::viewTransform() const
{
    const gui::GuiVec2 c = rotationCenter();
    const double own = rotationAngleOf(*rotation_);
    gui::GuiTransform t;
    // The centre is moved to the origin for the turn and back afterwards, so it stays where it is
    // on screen.
    t.translate(gui::GuiVec2(-c.x, -c.y)).rotate(addedRotation()).rotate(reversed_ ? -own : own).translate(c);
    return t;
}

gui::GuiVec2 AbstractRotatableOverlayView::mapToLocal(const gui::GuiVec2& point) const
{
    const gui::GuiVec2 c = rotationCenter();
    const double own = rotationAngleOf(*rotation_);
    // Must use the same angles and signs as viewTransform(), or the mouse would miss what is
    // drawn.
    const double r = addedRotation() + (reversed_ ? -own : own);
    gui::GuiTransform t;
    t.translate(gui::GuiVec2(-c.x, -c.y)).rotate(-r).translate(c);
    return t.map(point);
}

bool AbstractRotatableOverlayView::updateCursor(const ViewMouseEvent& event, gui::Widget* widget)
{
    // The event is copied because it is const; just the position changes, while buttons and click
    // count pass through.
    ViewMouseEvent local = event;
    local.position = mapToLocal(event.position);
    return updateCursorLocal(local, widget);
}

void AbstractRotatableOverlayView::paint(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (!canvas) {
        ORU_ASSERT_MSG(canvas, "NULL pointer to canvas provided.");
        return;
    }
    if (!style) {
        ORU_ASSERT_MSG(style, "null pointer to style provided.");
        return;
    }
    // Push and pop must stay paired around paintLocal(), or the turn would leak into whatever is
    // painted next.
    canvas->pushTransform(viewTransform());
    paintLocal(style, canvas, hovered);
    canvas->popTransform();
}

// A subclass that overrides this method instead of the local one gets the position unmapped.
bool AbstractRotatableOverlayView::mousePressed(const ViewMouseEvent& event)
{
    ViewMouseEvent local = event;
    local.position = mapToLocal(event.position);
    return mousePressedLocal(local);
}

void AbstractRotatableOverlayView::mouseDragged(const ViewMouseEvent& event)
{
    ViewMouseEvent local = event;
    local.position = mapToLocal(event.position);
    mouseDraggedLocal(local);
}

void AbstractRotatableOverlayView::mouseReleased(const ViewMouseEvent& event)
{
    ViewMouseEvent local = event;
    local.position = mapToLocal(event.position);
    mouseReleasedLocal(local);
}

bool AbstractRotatableOverlayView::hitTest(const gui::GuiVec2& position)
{
    return hitTestLocal(mapToLocal(position));
}

} // namespace oru::plugin_common
