/*
 * Draws a rectangle around a centre and leaves all mouse handling to a knob on that centre. The
 * knob and the rectangle share the centre parameter, so a knob drag moves the outline without
 * further calls. Transforms and the active state are stored in both the base and the knob and have
 * to be set on both. The fading kind adds a flag, set on a press and cleared on release, that
 * decides whether the outline is drawn.
 */
#include "plugin/common/gui/overlay/AbstractMovingRectView.h"

#include "assert/Assert.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

namespace oru::plugin_common {

AbstractMovingRectView::AbstractMovingRectView(util::SharedPtr<OnImageParameter<2>> center,
                                               util::SharedPtr<OnImageParameter<1>> width,
                                               util::SharedPtr<OnImageParameter<1>> height)
    : knob_(center), center_(std::move(center)), rectwidth_param_(std::move(width)),
      rectheight_param_(std::move(height))
{
    ORU_ASSERT_MSG(rectwidth_param_, "Rect width parameter is NULL.");
    ORU_ASSERT_MSG(rectheight_param_, "Rect height parameter is NULL.");
}

gui::GuiRect AbstractMovingRectView::rectInControl() const
{
    const OverlayVector<2> c = center_->GetAbsoluteValue();
    const double w = rectwidth_param_->GetAbsoluteValue().x, h = rectheight_param_->GetAbsoluteValue().x;
    const gui::GuiTransform t = imageToControlTransform();
    // Half the size is taken off and added in image units before mapping: centre (50, 40) and size
    // 20 by 10 give the corners (40, 35) and (60, 45).
    return gui::GuiRect(t.map(gui::GuiVec2(c.x - w / 2, c.y - h / 2)), t.map(gui::GuiVec2(c.x + w / 2, c.y + h / 2)));
}

bool AbstractMovingRectView::updateCursor(const ViewMouseEvent& e, gui::Widget* widget)
{
    return knob_.updateCursor(e, widget);
}

void AbstractMovingRectView::paint(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (isActive())
        drawRect(canvas, rectInControl());
    // Painted last so that the knob lies on top of the rectangle.
    knob_.paint(style, canvas, hovered);
}

bool AbstractMovingRectView::mousePressed(const ViewMouseEvent& e)
{
    return knob_.mousePressed(e);
}

void AbstractMovingRectView::mouseDragged(const ViewMouseEvent& e)
{
    knob_.mouseDragged(e);
}

void AbstractMovingRectView::mouseReleased(const ViewMouseEvent& e)
{
    knob_.mouseReleased(e);
}

bool AbstractMovingRectView::hitTest(const gui::GuiVec2& p)
{
    return knob_.hitTest(p);
}

void AbstractMovingRectView::setControlToImageTransform(const gui::GuiTransform& t)
{
    BaseOverlayView::setControlToImageTransform(t);
    // Without this the knob would be drawn and hit at a different place from the rectangle.
    knob_.setControlToImageTransform(t);
}

void AbstractMovingRectView::setImageToControlTransform(const gui::GuiTransform& t)
{
    BaseOverlayView::setImageToControlTransform(t);
    knob_.setImageToControlTransform(t);
}

void AbstractMovingRectView::setActive(bool active)
{
    BaseOverlayView::setActive(active);
    // Hands on the state the base reports after the change, not the raw argument.
    knob_.setActive(isActive());
}

bool FadingMovingRectView::mousePressed(const ViewMouseEvent& e)
{
    // The second press of a double click sets this to false, unless the event counts as dragging.
    showRect_ = e.dragging || (e.clickCount == 1 && (e.buttons & 1));
    return AbstractMovingRectView::mousePressed(e);
}

void FadingMovingRectView::mouseReleased(const ViewMouseEvent& e)
{
    AbstractMovingRectView::mouseReleased(e);
    showRect_ = false;
}

void FadingMovingRectView::drawRect(gui::Canvas* canvas, const gui::GuiRect& r)
{
    if (!showRect_)
        return;
    BoundaryShape s;
    // The shape wants a centre and half extents: a rectangle from (10, 20) to (50, 40) becomes
    // centre (30, 30) with radii 20 and 10.
    s.cx = (r.mins.x + r.maxs.x) / 2;
    s.cy = (r.mins.y + r.maxs.y) / 2;
    s.rx = (r.maxs.x - r.mins.x) / 2;
    s.ry = (r.maxs.y - r.mins.y) / 2;
    drawBoundaryShape(canvas, s, false);
}

} // namespace oru::plugin_common
