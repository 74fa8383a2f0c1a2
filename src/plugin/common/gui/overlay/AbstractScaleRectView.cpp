/*
 * Resizes or rescales a rectangle by dragging its border. The base part finds which edge a point
 * is on, in the rectangle's unrotated frame, and uses that for hit tests and the cursor.
 * StaticScaleRectView turns the drag distance into a value of a scale parameter, and
 * CombinedAxisScaleRectView writes a new size that keeps the aspect for an edge grab. In both, a
 * press records the edge and opens a value change, drags do nothing unless an interaction is
 * running, and the release ends it and closes the change.
 */
#include "plugin/common/gui/overlay/AbstractScaleRectView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {
// Reach of the border band to each side of the edge, in control units, so the band is 20 wide.
constexpr double kBand = 10.0;

// Left squared, as it is used just to compare distances.
double distanceSquared(const gui::GuiVec2& a, const gui::GuiVec2& b)
{
    const gui::GuiVec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}
} // namespace

// The tests depend on their order. The inside and the outside are ruled out first, then left and
// right are checked before top and bottom, so corners belong to the sides. For a rectangle from
// (0, 0) to (100, 60), the point (5, 5) is left, (50, 5) is top and (50, 55) is bottom.
int AbstractScaleRectView::edgeAt(const gui::GuiVec2& p) const
{
    const gui::GuiRect r = rectInControl();
    if (r.mins.x + kBand <= p.x && p.x < r.maxs.x - kBand && r.mins.y + kBand <= p.y && p.y < r.maxs.y - kBand)
        return EdgeNone;
    if (!(r.mins.x - kBand <= p.x && p.x < r.maxs.x + kBand && r.mins.y - kBand <= p.y && p.y < r.maxs.y + kBand))
        return EdgeNone;
    if (p.x < r.mins.x + kBand)
        return EdgeLeft;
    if (p.x > r.maxs.x - kBand)
        return EdgeRight;
    if (p.y >= r.mins.y + kBand)
        return EdgeBottom;
    return EdgeTop;
}

// Clockwise from the top left corner.
std::array<gui::GuiVec2, 4> AbstractScaleRectView::corners() const
{
    const gui::GuiRect r = rectInControl();
    return {gui::GuiVec2(r.mins.x, r.mins.y), gui::GuiVec2(r.maxs.x, r.mins.y), gui::GuiVec2(r.maxs.x, r.maxs.y),
            gui::GuiVec2(r.mins.x, r.maxs.y)};
}

gui::GuiVec2 AbstractScaleRectView::nearestCorner(const gui::GuiVec2& p) const
{
    const auto c = corners();
    size_t best = 0;
    for (size_t i = 1; i < c.size(); ++i)
        if (distanceSquared(p, c[i]) < distanceSquared(p, c[best]))
            best = i;
    return c[best];
}

bool AbstractScaleRectView::hitTestLocal(const gui::GuiVec2& p)
{
    return isActive() && edgeAt(p) != EdgeNone;
}

bool AbstractScaleRectView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT(widget);
        return false;
    }
    // Claims the cursor without setting it, so the one chosen before the drag stays while the
    // pointer moves.
    if (interacting_)
        return true;
    const int edge = edgeAt(e.position);
    if (edge == EdgeNone)
        return false;
    // Up, down, left and right as angles, indexed by the edge value, so the order must match the
    // edge constants. EdgeNone has to be ruled out before the lookup.
    const double outward[4] = {3 * kPi / 2, kPi / 2, kPi, 0.0};
    const double direction = addedRotation() + outward[edge];
    widget->setCursor(resizeCursorForDirection(directionForAngle(wrapAngle(rotation() + direction))));
    return true;
}

void AbstractScaleRectView::paintRect(gui::Style*, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    BoundaryShape s = rectOutline();
    drawBoundaryShape(canvas, s, hovered);
}

// ---- StaticScaleRectView ----

StaticScaleRectView::StaticScaleRectView(util::SharedPtr<OnImageParameter<2>> center,
                                         util::SharedPtr<OnImageParameter<2>> size,
                                         util::SharedPtr<OnImageParameter<1>> rotation,
                                         util::SharedPtr<OnImageParameter<1>> scale)
    : AbstractScaleRectView(std::move(center), std::move(size), std::move(rotation)), scale_(std::move(scale))
{
}

bool StaticScaleRectView::mousePressedLocal(const ViewMouseEvent& e)
{
    // Wants the left button alone: a press with a second button held is ignored.
    if (e.buttons != 1)
        return false;
    if (e.clickCount == 1) {
        grabbedEdge_ = edgeAt(e.position);
        setInteraction(true);
        pressPosition_ = e.position;
        // Later drags compute from this value and the press position, so rounding or clamping in
        // one step does not add up over the drag.
        pressScale_ = scale_->GetAbsoluteValue().x;
        scale_->BeginValueChange();
    } else if (e.clickCount == 2) {
        scale_->BeginValueChange();
        scale_->ResetToDefault();
        scale_->FinishValueChange();
    }
    return false;
}

// Maps a distance to the scale range so that full travel reaches the end of it from any starting
// value. For a 200 by 60 rectangle, h is 30. With a pressed scale of 1 and a range of 0.5 to 3, a
// delta of 15 gives 1 + 2 * 0.5 = 2, and -15 gives 1 - 0.5 * 0.5 = 0.75.
float StaticScaleRectView::scaleForDelta(double delta) const
{
    const gui::GuiRect r = rectInControl();
    const double h = std::min(std::min(r.width() / 2, r.height() / 2), 40.0);
    // An empty rectangle would mean dividing by zero, so the pressed scale is kept; the same goes
    // for a delta that is not finite.
    if (!(h > 0.0) || !std::isfinite(delta))
        return pressScale_;
    const double t = std::clamp(delta, -h, h) / h;
    const double lo = scale_->GetAbsoluteRangeMin().x, hi = scale_->GetAbsoluteRangeMax().x;
    if (t >= 0)
        return float(pressScale_ + (hi - pressScale_) * t);
    return float(pressScale_ + (pressScale_ - lo) * t);
}

void StaticScaleRectView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!IsInteractionInProgress())
        return;
    const gui::GuiVec2 c = rotationCenter();
    double delta = 0.0;
    if (grabbedEdge_ == EdgeTop || grabbedEdge_ == EdgeBottom)
        delta = std::fabs(e.position.y - c.y) - std::fabs(pressPosition_.y - c.y);
    else if (grabbedEdge_ == EdgeLeft || grabbedEdge_ == EdgeRight)
        delta = std::fabs(e.position.x - c.x) - std::fabs(pressPosition_.x - c.x);
    scale_->SetAbsoluteValue(scaleForDelta(delta));
}

void StaticScaleRectView::mouseReleasedLocal(const ViewMouseEvent&)
{
    // Keeps FinishValueChange() paired with the press; a double click has already finished its own
    // change.
    if (!IsInteractionInProgress())
        return;
    setInteraction(false);
    grabbedEdge_ = EdgeNone;
    scale_->FinishValueChange();
}

// ---- CombinedAxisScaleRectView ----

CombinedAxisScaleRectView::CombinedAxisScaleRectView(util::SharedPtr<OnImageParameter<2>> center,
                                                     util::SharedPtr<OnImageParameter<2>> size,
                                                     util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractScaleRectView(std::move(center), std::move(size), std::move(rotation))
{
}

bool CombinedAxisScaleRectView::mousePressedLocal(const ViewMouseEvent& e)
{
    if (e.buttons != 1)
        return false;
    if (e.clickCount == 1) {
        grabbedEdge_ = edgeAt(e.position);
        // The drag takes this off again and so follows the corner, not the pointer. Without it the
        // rectangle would jump as soon as an edge was dragged.
        grabOffset_ = e.position - nearestCorner(e.position);
        setInteraction(true);
        rect_size_->BeginValueChange();
    } else if (e.clickCount == 2) {
        resetRectSizeInOneChange();
    }
    return false;
}

void CombinedAxisScaleRectView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!IsInteractionInProgress())
        return;
    const gui::GuiVec2 centre = rectCentreInControl();
    const gui::GuiVec2 q = e.position - grabOffset_;
    // The centre stays fixed, so the size is twice the corner's distance from it: a corner at
    // (150, 130) around (100, 100) gives 100 by 60.
    double W = 2 * std::fabs(q.x - centre.x);
    double H = 2 * std::fabs(q.y - centre.y);
    const OverlayVector<2> size = rect_size_->GetAbsoluteValue();
    // A rectangle without extent has no aspect to keep.
    if (grabbedEdge_ == EdgeTop || grabbedEdge_ == EdgeBottom) {
        if (!(size.y != 0.0f))
            return;
        // The dragged axis leads and the other follows the stored aspect: with a stored size of 40
        // by 20, an H of 60 gives a W of 120. Only the ratio of the stored size is used, so its
        // image units do not matter here.
        W = H * size.x / size.y;
    } else if (grabbedEdge_ == EdgeLeft || grabbedEdge_ == EdgeRight) {
        if (!(size.x != 0.0f))
            return;
        H = W * size.y / size.x;
    }
    // W and H are in control units up to this point, while the parameter holds image units.
    const double s = controlToImageScale();
    rect_size_->SetAbsoluteValue(OverlayVector<2>(float(W * s), float(H * s)));
}

void CombinedAxisScaleRectView::mouseReleasedLocal(const ViewMouseEvent&)
{
    // A release without a running interaction must not close a change that no press opened.
    if (!IsInteractionInProgress())
        return;
    setInteraction(false);
    grabbedEdge_ = EdgeNone;
    rect_size_->FinishValueChange();
}

} // namespace oru::plugin_common
