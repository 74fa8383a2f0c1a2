/*
 * Shows a knob where a two-component image position falls in the control, and writes the position
 * back while the knob is dragged. The knob's place is not stored but mapped from the parameter on
 * each call, so outside changes to the value move it too. Subclasses supply the radius, which sets
 * the hit area, and the drawing; all mouse handling is shared here.
 */
#include "plugin/common/gui/overlay/DragKnobView.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <cmath>

namespace oru::plugin_common {

DragKnobView::DragKnobView(util::SharedPtr<OnImageParameter<2>> position) : position_(std::move(position)) {}

gui::GuiVec2 DragKnobView::knobPosition() const
{
    const OverlayVector<2> v = position_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(v.x, v.y));
}

bool DragKnobView::hitTest(const gui::GuiVec2& p)
{
    if (!isEnabled())
        return false;
    const gui::GuiVec2 d = p - knobPosition();
    return std::sqrt(d.x * d.x + d.y * d.y) <= knobRadius();
}

bool DragKnobView::updateCursor(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT(widget);
        ORU_LOG(debug::LogError, "Given pointer to widget is NULL.");
        return false;
    }
    return showKnobCursor(widget, e, hitTest(e.position), dragging_);
}

void DragKnobView::paint(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (!canvas) {
        ORU_ASSERT_MSG(canvas, "Pointer to canvas is NULL!");
        return;
    }
    if (!style) {
        ORU_ASSERT_MSG(style, "Pointer to style is null!");
        return;
    }
    // The knob is drawn even when the view is inactive; the subclasses pass isActive() on to the
    // drawing function.
    drawKnobPart(style, canvas, knobPosition(), hovered);
}

bool DragKnobView::mousePressed(const ViewMouseEvent& e)
{
    if (!isEnabled() || !(e.buttons & 1))
        return false;
    if (e.clickCount == 1) {
        // Added to each later pointer position so the knob keeps its distance from the pointer:
        // knob (100, 100) and press (104, 97) give (-4, 3), so a drag to (114, 97) moves the knob
        // to (110, 100).
        dragOffset_ = knobPosition() - e.position;
        dragging_ = true;
        position_->BeginValueChange();
    } else if (e.clickCount == 2) {
        // The reset is a complete change of its own; dragging_ stays unset, so the release that
        // follows does not finish it again.
        position_->BeginValueChange();
        position_->ResetToDefault();
        position_->FinishValueChange();
    }
    return false;
}

void DragKnobView::mouseDragged(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    // The offset is in control coordinates, so it has to be added before mapping to the image.
    const gui::GuiVec2 p = controlToImageTransform().map(e.position + dragOffset_);
    position_->SetAbsoluteValue(OverlayVector<2>(float(p.x), float(p.y)));
}

void DragKnobView::mouseReleased(const ViewMouseEvent&)
{
    if (!dragging_)
        return;
    dragging_ = false;
    position_->FinishValueChange();
}

void CenterKnobView::drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& c, bool hovered)
{
    drawLargeKnob(style, canvas, c, hovered, isActive());
}

void CenterBlurKnobView::drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& c, bool hovered)
{
    drawCenterBlurKnob(style, canvas, c, hovered, isActive());
}

void LargeDragKnobView::drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& c, bool hovered)
{
    drawLargeArrowKnob(style, canvas, c, hovered, isActive());
}

void SmallDragKnobView::drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& c, bool hovered)
{
    drawSmallKnob(style, canvas, c, hovered, isActive());
}

} // namespace oru::plugin_common
