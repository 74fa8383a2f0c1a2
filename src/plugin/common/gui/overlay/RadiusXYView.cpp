/*
 * Edits the two radii of a shape through four knobs placed left, right, above and below its
 * centre. Knob positions are not stored but worked out from the parameters and the current
 * transform whenever they are needed. A press picks the knob and opens a change, drags write the
 * radius of the chosen axis, and the release closes the change. The round and rectangular variants
 * differ only in how a knob is hit and drawn.
 */
#include "plugin/common/gui/overlay/RadiusXYView.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <cmath>

namespace oru::plugin_common {

RadiusXYView::RadiusXYView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> radii,
                           util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation)), centerpos_param_(std::move(center)),
      radiuses_param_(std::move(radii))
{
    // The checks look at the members because the arguments have already been moved from.
    ORU_ASSERT_MSG(centerpos_param_, "Parameter for centerpos is NULL.");
    ORU_ASSERT_MSG(radiuses_param_, "Parameter for radius is NULL.");
}

gui::GuiVec2 RadiusXYView::rotationCenter() const
{
    const OverlayVector<2> c = centerpos_param_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(c.x, c.y));
}

// Radii are in image pixels and are scaled to control pixels: centre (300, 200), radius x 200 and
// scale 0.5 give knobs at (400, 200) and (200, 200). The two horizontal knobs must stay at indices
// 0 and 1, which isHorizontalKnob relies on.
std::array<gui::GuiVec2, 4> RadiusXYView::knobs() const
{
    const gui::GuiVec2 c = rotationCenter();
    const double s = imageToControlScale();
    const OverlayVector<2> r = radiuses_param_->GetAbsoluteValue();
    return {c + gui::GuiVec2(s * r.x, 0), c - gui::GuiVec2(s * r.x, 0), c - gui::GuiVec2(0, s * r.y),
            c + gui::GuiVec2(0, s * r.y)};
}

bool RadiusXYView::knobAt(const gui::GuiVec2& p, gui::GuiVec2* out) const
{
    if (!out) {
        ORU_ASSERT_MSG(out, "Pointer to output parameter is NULL.");
        return false;
    }
    // The first hit wins, so where small radii make knobs overlap a horizontal knob is taken
    // before a vertical one, in agreement with isHorizontalKnob.
    for (const gui::GuiVec2& k : knobs())
        if (hitKnob(p, k)) {
            *out = k;
            return true;
        }
    return false;
}

bool RadiusXYView::isHorizontalKnob(const gui::GuiVec2& p) const
{
    const auto k = knobs();
    return hitKnob(p, k[0]) || hitKnob(p, k[1]);
}

void RadiusXYView::paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    for (const gui::GuiVec2& k : knobs())
        drawKnobAt(style, canvas, k, hovered);
}

bool RadiusXYView::hitTestLocal(const gui::GuiVec2& p)
{
    gui::GuiVec2 k;
    return enabled_ && isActive() && knobAt(p, &k);
}

bool RadiusXYView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT_MSG(widget, "Null pointer to widget given.");
        ORU_LOG(debug::LogError, "Given pointer to widget is NULL.");
        return false;
    }
    if (!isActive())
        return false;
    return showKnobCursor(widget, e, hitTestLocal(e.position), dragging_);
}

bool RadiusXYView::mousePressedLocal(const ViewMouseEvent& e)
{
    if (!enabled_ || !(e.buttons & 1))
        return false;
    if (e.clickCount == 1) {
        gui::GuiVec2 k;
        if (knobAt(e.position, &k)) {
            // Remembers where on the knob the press fell, so that the radius does not jump when
            // the drag starts.
            pressOffset_ = e.position - k;
            dragging_ = true;
            axis_ = isHorizontalKnob(e.position) ? 0 : 1;
            radiuses_param_->BeginValueChange();
        }
    } else if (e.clickCount == 2) {
        // The reset gets its own begin and finish, making it one complete step without a drag.
        radiuses_param_->BeginValueChange();
        radiuses_param_->ResetToDefault();
        radiuses_param_->FinishValueChange();
    }
    // False leaves later drag positions unclamped, so a knob can be pulled beyond the visible
    // image.
    return false;
}

void RadiusXYView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const gui::GuiVec2 p = e.position - pressOffset_;
    const gui::GuiVec2 c = rotationCenter();
    const double s = controlToImageScale();
    // Starts from both current radii so that the axis not being dragged keeps its value.
    OverlayVector<2> r = radiuses_param_->GetAbsoluteValue();
    // The distance is taken without sign, so dragging across the centre mirrors the knob: with the
    // centre at 300 and scale 2, both 420 and 180 give radius 240.
    if (axis_ == 0)
        r.x = float(std::fabs(c.x - p.x) * s);
    else
        r.y = float(std::fabs(c.y - p.y) * s);
    radiuses_param_->SetAbsoluteValue(r);
}

void RadiusXYView::mouseReleasedLocal(const ViewMouseEvent&)
{
    // Without a drag no change was opened here, so there is none to finish.
    if (!dragging_)
        return;
    dragging_ = false;
    radiuses_param_->FinishValueChange();
}

bool RadiusXYRoundView::hitKnob(const gui::GuiVec2& p, const gui::GuiVec2& k) const
{
    const gui::GuiVec2 d = p - k;
    // The rim counts as a hit: an offset of (8, 15) is exactly 17 away and is accepted.
    return std::sqrt(d.x * d.x + d.y * d.y) <= 17.0;
}

void RadiusXYRoundView::drawKnobAt(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& k, bool hovered)
{
    drawKnob(style, canvas, kSmallKnobPart, k, hovered, true);
}

bool RadiusXYRectView::hitKnob(const gui::GuiVec2& p, const gui::GuiVec2& k) const
{
    // A square of 32 control pixels around the knob; an offset of -16 hits, +16 does not.
    return k.x - 16 <= p.x && p.x < k.x + 16 && k.y - 16 <= p.y && p.y < k.y + 16;
}

void RadiusXYRectView::drawKnobAt(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& k, bool hovered)
{
    drawSquareHandle(style, canvas, k, hovered, true);
}

} // namespace oru::plugin_common
