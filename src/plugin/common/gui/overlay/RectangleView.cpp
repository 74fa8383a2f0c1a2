#include "plugin/common/gui/overlay/RectangleView.h"

#include "assert/Assert.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

namespace oru::plugin_common {

RectangleView::RectangleView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                             util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation)), rect_center_(std::move(center)), rect_size_(std::move(size))
{
    ORU_ASSERT(rect_center_);
    ORU_ASSERT(rect_size_);
}

RectangleView::RectangleView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size)
    : RectangleView(std::move(center), std::move(size), util::makeShared<OnImageParameter<1>>())
{
}

gui::GuiVec2 RectangleView::rotationCenter() const
{
    const OverlayVector<2> c = rect_center_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(c.x, c.y));
}

void RectangleView::paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    paintRect(style, canvas, hovered);
}

gui::GuiRect RectangleView::rectInImage() const
{
    const OverlayVector<2> c = rect_center_->GetAbsoluteValue();
    const OverlayVector<2> s = rect_size_->GetAbsoluteValue();
    const gui::GuiVec2 min(double(c.x) - double(s.x) / 2, double(c.y) - double(s.y) / 2);
    return gui::GuiRect(min, min + gui::GuiVec2(s.x, s.y));
}

gui::GuiRect RectangleView::rectInControl() const
{
    const gui::GuiRect r = rectInImage();
    const gui::GuiTransform& t = imageToControlTransform();
    return gui::GuiRect(t.map(r.mins), t.map(r.maxs));
}

gui::GuiVec2 RectangleView::rectCentreInControl() const
{
    const gui::GuiRect r = rectInControl();
    return gui::GuiVec2((r.mins.x + r.maxs.x) / 2, (r.mins.y + r.maxs.y) / 2);
}

BoundaryShape RectangleView::rectOutline() const
{
    const gui::GuiRect r = rectInControl();
    BoundaryShape s;
    s.cx = (r.mins.x + r.maxs.x) / 2;
    s.cy = (r.mins.y + r.maxs.y) / 2;
    s.rx = (r.maxs.x - r.mins.x - 1) / 2;
    s.ry = (r.maxs.y - r.mins.y - 1) / 2;
    return s;
}

void RectangleView::resetRectSizeInOneChange()
{
    rect_size_->BeginValueChange();
    rect_size_->ResetToDefault();
    rect_size_->FinishValueChange();
}

void RectangleView::moveCenterBy(const gui::GuiVec2& delta)
{
    const OverlayVector<2> c = rect_center_->GetAbsoluteValue();
    rect_center_->SetAbsoluteValue(OverlayVector<2>(float(c.x + delta.x), float(c.y + delta.y)));
}

void RectangleView::resizeBy(const gui::GuiVec2& delta)
{
    const OverlayVector<2> s = rect_size_->GetAbsoluteValue();
    rect_size_->SetAbsoluteValue(OverlayVector<2>(float(s.x + delta.x), float(s.y + delta.y)));
}

NonInteractiveRectView::NonInteractiveRectView(util::SharedPtr<OnImageParameter<2>> center,
                                               util::SharedPtr<OnImageParameter<2>> size,
                                               util::SharedPtr<OnImageParameter<1>> rotation)
    : RectangleView(std::move(center), std::move(size), std::move(rotation))
{
    disable();
}

void NonInteractiveRectView::paintRect(gui::Style*, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    BoundaryShape s = rectOutline();
    s.roundness = 0.0;
    drawBoundaryShape(canvas, s, hovered);
}

} // namespace oru::plugin_common
