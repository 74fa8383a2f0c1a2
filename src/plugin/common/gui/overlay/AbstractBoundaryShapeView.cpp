/*
 * Draws a ring around a centre and turns border drags into new radii that keep the ring's aspect.
 * The parameters hold image units; currentShape() converts them to control units on every call,
 * and hit testing, painting, the cursor and the drag all start from its result. A roundness of
 * exactly 1.0 selects the ellipse formulas and any other value the rounded rectangle ones. A press
 * records its point and shape and opens a value change on the radius, drags write the radii, and
 * the release closes that change. Mouse positions arrive in the ring's unrotated frame.
 */
#include "plugin/common/gui/overlay/AbstractBoundaryShapeView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {
// How far from the border, in control units, the pointer still grabs the ring.
constexpr double kTolerance = 10.0;

// One entry per eighth of a turn in clockwise order, so cursorAt can turn a direction by adding to
// its index.
const OverlayDirection kClockwise[8] = {DirTop,    DirTopRight,   DirRight, DirBottomRight,
                                        DirBottom, DirBottomLeft, DirLeft,  DirTopLeft};

// Guards divisors and aspect ratios: zero, infinities and NaN fail, while negative values pass.
bool usable(double v)
{
    return std::isfinite(v) && v != 0.0;
}
} // namespace

AbstractBoundaryShapeView::AbstractBoundaryShapeView(util::SharedPtr<OnImageParameter<2>> radius,
                                                     util::SharedPtr<OnImageParameter<2>> center,
                                                     util::SharedPtr<OnImageParameter<1>> shape,
                                                     util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation)), radius_(std::move(radius)), center_(std::move(center)),
      shape_(std::move(shape))
{
    // The checks read the members because the arguments were already moved from in the initialiser
    // list.
    ORU_ASSERT_MSG(radius_, "Radius-x parameter is NULL.");
    ORU_ASSERT_MSG(center_, "Centerpos parameter is NULL.");
    ORU_ASSERT_MSG(shape_, "Shape parameter is NULL.");
}

BoundaryShape AbstractBoundaryShapeView::currentShape() const
{
    BoundaryShape s;
    const OverlayVector<2> c = center_->GetAbsoluteValue();
    // The centre goes through the whole transform, while the radii are lengths and take just its
    // scale.
    const gui::GuiVec2 cc = imageToControlTransform().map(gui::GuiVec2(c.x, c.y));
    const OverlayVector<2> r = radius_->GetAbsoluteValue();
    const double scale = imageToControlScale();
    s.cx = cc.x;
    s.cy = cc.y;
    s.rx = r.x * scale;
    s.ry = r.y * scale;
    const double lo = shapePercentMinimum(), hi = shapePercentMaximum();
    // Maps the parameter's percentage into the kind's own range. With a range of 0 to 0.4, a
    // percentage of 0.5 gives 0.2. The clamp holds the result inside the range if the percentage
    // leaves 0 to 1.
    const double percent = std::clamp(lo + shape_->GetPercentage().x * (hi - lo), lo, hi);
    s.roundness = roundnessFromShapePercent(percent);
    return s;
}

gui::GuiVec2 AbstractBoundaryShapeView::rotationCenter() const
{
    const BoundaryShape s = currentShape();
    return gui::GuiVec2(s.cx, s.cy);
}

bool AbstractBoundaryShapeView::hitTestLocal(const gui::GuiVec2& p)
{
    // A disabled ring cannot be grabbed, yet paintLocal still draws it as long as it is active.
    if (!enabled_ || !isActive())
        return false;
    const BoundaryShape s = currentShape();
    if (s.roundness == 1.0)
        return isOnEllipseBorder(p, kTolerance, s);
    return isOnRoundedRectBorder(p, kTolerance, roundedRectOf(s));
}

void AbstractBoundaryShapeView::paintLocal(gui::Style*, gui::Canvas* canvas, bool hovered)
{
    if (isActive())
        drawBoundaryShape(canvas, currentShape(), hovered);
}

std::uint32_t AbstractBoundaryShapeView::cursorAt(const gui::GuiVec2& p) const
{
    const BoundaryShape s = currentShape();
    const double r = rotation();
    const gui::GuiVec2 d(p.x - s.cx, p.y - s.cy);
    // The angle is measured in the unrotated frame, so the ring's rotation is added back to get
    // the direction seen on screen.
    if (s.roundness == 1.0)
        return resizeCursorForDirection(directionForAngle(wrapAngle(angleOf(d) + r)));

    const RoundedRect rect = roundedRectOf(s);
    const double w = (rect.max.x - rect.min.x) / 2, h = (rect.max.y - rect.min.y) / 2, c = rect.radius;
    const double a = angleOf(d);
    // The sectors overlap near the corners, and a point in two of them gets a diagonal cursor.
    // With w 100, h 50 and c 10, top spans about 202 to 338 degrees and left about 151 to 209, so
    // 205 degrees is top left. Right crosses zero, hence its test with "or".
    const double topLo = angleOf(gui::GuiVec2(-w, -h + c)), topHi = angleOf(gui::GuiVec2(w, -h + c));
    const bool top = topLo <= a && a <= topHi;
    const double bottomLo = wrapAngle(topLo - kPi), bottomHi = wrapAngle(topHi - kPi);
    const bool bottom = bottomLo <= a && a <= bottomHi;
    const double rightEdge = angleOf(gui::GuiVec2(w - c, -h)), leftEdge = angleOf(gui::GuiVec2(-w + c, -h));
    const bool left = wrapAngle(rightEdge + kPi) < a && a < leftEdge;
    const bool right = a > rightEdge || a < wrapAngle(leftEdge - kPi);
    int index;
    if (top && left)
        index = 7;
    else if (top && right)
        index = 1;
    else if (bottom && left)
        index = 5;
    else if (bottom && right)
        index = 3;
    else if (top)
        index = 0;
    else if (bottom)
        index = 4;
    else if (left)
        index = 6;
    else
        index = 2;
    // Counts the eighth turns nearest to the rotation, changing over halfway between them. At 90
    // degrees, (90 - 22.5) / 45 is 1.5, so k is 2 and top becomes right. At 350 degrees k is 8,
    // which the modulo takes back to no turn.
    const int k = r < kPi / 8 ? 0 : 1 + int(std::floor((r - kPi / 8) * 4 / kPi));
    return resizeCursorForDirection(kClockwise[(index + k) % 8]);
}

bool AbstractBoundaryShapeView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT_MSG(widget, "Null pointer to widget given.");
        return false;
    }
    if (!isActive())
        return false;
    // During its own drag the ring keeps the cursor even when the pointer is off the border; a
    // drag begun elsewhere does not get it.
    const bool take = (e.dragging && dragging_) || (!e.dragging && hitTestLocal(e.position));
    if (!take)
        return false;
    widget->setCursor(cursorAt(e.position));
    return true;
}

// Does no hit test, so callers must test the position first. The result is false even when a drag
// has started.
bool AbstractBoundaryShapeView::mousePressedLocal(const ViewMouseEvent& e)
{
    if (!enabled_ || !(e.buttons & 1))
        return false;
    if (e.clickCount == 1) {
        const BoundaryShape s = currentShape();
        pressOffset_ = gui::GuiVec2();
        if (s.roundness == 1.0) {
            // Finds a point on the ellipse to stand for the press and keeps the difference. With
            // radii 100 and 50, a press 105 to the right of the centre gives an offset of 5, so a
            // drag without movement leaves the radii as they were.
            const double t = std::atan2(e.position.y - s.cy, e.position.x - s.cx);
            pressOffset_ = e.position - gui::GuiVec2(s.cx + s.rx * std::cos(t), s.cy + s.ry * std::sin(t));
        }
        pressPoint_ = e.position;
        pressShape_ = s;
        dragging_ = true;
        // Stays open until mouseReleasedLocal, which makes the whole drag one value change.
        radius_->BeginValueChange();
    } else if (e.clickCount == 2) {
        radius_->BeginValueChange();
        radius_->ResetToDefault();
        radius_->FinishValueChange();
    }
    return false;
}

void AbstractBoundaryShapeView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const gui::GuiVec2 p = e.position - pressOffset_;
    const BoundaryShape s = currentShape();
    const double dx = p.x - s.cx, dy = p.y - s.cy;
    double rx, ry;
    if (s.roundness == 1.0) {
        // A collapsed ring has no aspect to keep.
        if (!usable(s.rx) || !usable(s.ry))
            return;
        // Solves for the ellipse of the same aspect that passes through p. With radii 100 and 50,
        // f is 2, and a point at (120, 80) from the centre gives rx = sqrt(14400 + 4 * 6400) = 200
        // and ry = 100.
        const double f = s.rx / s.ry;
        rx = std::sqrt(dx * dx + f * f * dy * dy);
        ry = std::sqrt(dx * dx / (f * f) + dy * dy);
    } else {
        // Works from the shape at the press, so the choice between side and corner holds for the
        // whole drag.
        const RoundedRect press = roundedRectOf(pressShape_);
        const double Rx = pressShape_.rx, Ry = pressShape_.ry, C = press.radius;
        if (!usable(Rx) || !usable(Ry))
            return;
        const gui::GuiVec2 q = pressPoint_;
        // Large corners shrink the side bands. With a corner radius of 25, k is -15, so the first
        // band ends 15 inside the top and bottom while reaching 10 beyond the left and right.
        const double k = std::min(10.0 - C, 9.0);
        const double adx = std::fabs(dx), ady = std::fabs(dy);
        if (press.min.x - 10 <= q.x && q.x < press.max.x + 10 && press.min.y - k <= q.y && q.y < press.max.y + k) {
            rx = adx;
            ry = Ry / Rx * adx;
        } else if (press.min.x - k <= q.x && q.x < press.max.x + k && press.min.y - 10 <= q.y &&
                   q.y < press.max.y + 10) {
            ry = ady;
            rx = Rx / Ry * ady;
        } else {
            const double qx = q.x - pressShape_.cx, qy = q.y - pressShape_.cy;
            if (!usable(qx) || !usable(qy))
                return;
            // A corner grab scales by the axis that grew more. Pressed at (90, 45) from the centre
            // and now at (108, 49.5), the factors are 1.2 and 1.1, so radii of 100 and 50 become
            // 120 and 60.
            const double sx = std::fabs(dx / qx), sy = std::fabs(dy / qy);
            if (sx > sy) {
                rx = sx * Rx;
                ry = Ry / Rx * rx;
            } else {
                ry = sy * Ry;
                rx = Rx / Ry * ry;
            }
        }
    }
    const double toImage = controlToImageScale();
    rx *= toImage;
    ry *= toImage;
    if (!std::isfinite(rx) || !std::isfinite(ry))
        return;
    const OverlayVector<2> current = radius_->GetAbsoluteValue();
    // Without a horizontal radius there is no aspect to keep: leave the radii as they are.
    if (!usable(current.x))
        return;
    // Written three times so that the parameter's clamping keeps its aspect.
    const float ratio = current.y / current.x;
    // If the limits were 200 and 80 and the ratio 0.5, asking for (300, 150) would store (200,
    // 80), then (200, 100) would store (200, 80) again, and the last write would give (160, 80).
    radius_->SetAbsoluteValue(OverlayVector<2>(float(rx), float(ry)));
    const float x1 = radius_->GetAbsoluteValue().x;
    radius_->SetAbsoluteValue(OverlayVector<2>(x1, ratio * x1));
    const float y2 = radius_->GetAbsoluteValue().y;
    // A ratio of zero has no inverse, so a flat ring stops at the second write.
    if (ratio != 0.0f)
        radius_->SetAbsoluteValue(OverlayVector<2>((1.0f / ratio) * y2, y2));
}

void AbstractBoundaryShapeView::mouseReleasedLocal(const ViewMouseEvent&)
{
    // A release without a drag must not finish a change that was never begun; a double click has
    // already finished its own.
    if (!dragging_)
        return;
    dragging_ = false;
    radius_->FinishValueChange();
}

// The base dereferences its rotation parameter for each transform, so a fresh one is created
// instead of passing null.
VignetteShapeView::VignetteShapeView(util::SharedPtr<OnImageParameter<2>> radius,
                                     util::SharedPtr<OnImageParameter<2>> center,
                                     util::SharedPtr<OnImageParameter<1>> shape)
    : AbstractBoundaryShapeView(std::move(radius), std::move(center), std::move(shape),
                                util::makeShared<OnImageParameter<1>>())
{
}

} // namespace oru::plugin_common
