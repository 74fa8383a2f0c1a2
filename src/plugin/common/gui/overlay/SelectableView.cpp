#include "plugin/common/gui/overlay/SelectableView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "plugin/common/gui/overlay/AbstractBoundaryShapeView.h"
#include "plugin/common/gui/overlay/AbstractRotatableLineView.h"
#include "plugin/common/gui/overlay/DirectionalVectorView.h"
#include "plugin/common/gui/overlay/DragKnobView.h"
#include "plugin/common/gui/overlay/RadiusXYView.h"

namespace oru::plugin_common {

bool SelectableView::updateCursor(const ViewMouseEvent& e, gui::Widget* widget)
{
    for (OverlayView* v : interactiveViews()) {
        if (!v) {
            ORU_ASSERT_MSG(v, "topview");
            continue;
        }
        if (v->updateCursor(e, widget))
            return true;
    }
    return false;
}

void SelectableView::paint(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    const std::vector<OverlayView*> views = interactiveViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (!*it) {
            ORU_ASSERT_MSG(*it, "bottom_view");
            continue;
        }
        (*it)->paint(style, canvas, hovered);
    }
}

bool SelectableView::mousePressed(const ViewMouseEvent& e)
{
    for (OverlayView* v : interactiveViews()) {
        if (!v) {
            ORU_ASSERT_MSG(v, "view");
            continue;
        }
        if (!v->hitTest(e.position))
            continue;
        if (!selected_) {
            selected_ = true;
            selectedSignal_.emit();
        }
        pressedView_ = v;
        return v->mousePressed(e);
    }
    return false;
}

void SelectableView::mouseDragged(const ViewMouseEvent& e)
{
    if (pressedView_)
        pressedView_->mouseDragged(e);
}

void SelectableView::mouseReleased(const ViewMouseEvent& e)
{
    if (pressedView_)
        pressedView_->mouseReleased(e);
    pressedView_ = nullptr;
}

bool SelectableView::hitTest(const gui::GuiVec2& p)
{
    for (OverlayView* v : interactiveViews())
        if (v && v->hitTest(p))
            return true;
    return false;
}

void SelectableView::setControlToImageTransform(const gui::GuiTransform& t)
{
    for (OverlayView* v : allViews())
        if (v)
            v->setControlToImageTransform(t);
}

void SelectableView::setImageToControlTransform(const gui::GuiTransform& t)
{
    for (OverlayView* v : allViews())
        if (v)
            v->setImageToControlTransform(t);
}

void SelectableView::enable()
{
    for (OverlayView* v : allViews())
        if (v)
            v->enable();
}

void SelectableView::disable()
{
    for (OverlayView* v : allViews())
        if (v)
            v->disable();
}

bool SelectableView::isEnabled() const
{
    for (OverlayView* v : interactiveViews())
        if (v && v->isEnabled())
            return true;
    return false;
}

void SelectableView::setActive(bool active)
{
    for (OverlayView* v : allViews())
        if (v)
            v->setActive(active);
}

void SelectableView::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    if (selected)
        selectedSignal_.emit();
}

// ---- SmallSelectableVectorView ----

SmallSelectableVectorView::SmallSelectableVectorView(util::SharedPtr<OnImageParameter<2>> origin,
                                                     util::SharedPtr<OnImageParameter<1>> angle,
                                                     util::SharedPtr<OnImageParameter<1>> length)
    : originKnobA_(util::makeShared<SmallDragKnobView>(origin)),
      originKnobB_(util::makeShared<SmallDragKnobView>(origin)),
      arrow_(util::makeShared<SmallMotionblurArrow>(origin, angle, length)),
      grabKnob_(util::makeShared<DirectionalGrabknobView>(origin, angle, length))
{
}

SmallSelectableVectorView::~SmallSelectableVectorView() = default;

std::vector<OverlayView*> SmallSelectableVectorView::interactiveViews() const
{
    if (isSelected())
        return {originKnobA_.get(), arrow_.get(), grabKnob_.get()};
    return {originKnobB_.get()};
}

std::vector<OverlayView*> SmallSelectableVectorView::allViews() const
{
    return {originKnobA_.get(), arrow_.get(), grabKnob_.get(), originKnobB_.get()};
}

// ---- SelectableBlurVectorView ----

SelectableBlurVectorView::SelectableBlurVectorView(util::SharedPtr<OnImageParameter<2>> origin,
                                                   util::SharedPtr<OnImageParameter<1>> angle,
                                                   util::SharedPtr<OnImageParameter<1>> length,
                                                   util::SharedPtr<OnImageParameter<2>> firstRadius,
                                                   util::SharedPtr<OnImageParameter<2>> secondRadius,
                                                   util::SharedPtr<OnImageParameter<1>> rotation)
    : perpendicular_(util::makeShared<OnImageParameter<1>>()), flatShape_(util::makeShared<OnImageParameter<1>>())
{
    perpendicular_->SetAbsoluteRange(0.0f, float(2 * kPi));
    perpendicular_->SetAbsoluteValue(float(kPi / 2));
    flatShape_->SetAbsoluteRange(0.0f, 1.0f);
    flatShape_->SetAbsoluteValue(0.0f);
    centerKnob_ = util::makeShared<CenterKnobView>(origin);
    arrow_ = util::makeShared<SmallMotionblurArrow>(origin, angle, length);
    grabKnob_ = util::makeShared<DirectionalGrabknobView>(origin, angle, length);
    firstEllipse_ = util::makeShared<BoundaryShapeView>(firstRadius, origin, flatShape_, rotation);
    secondEllipse_ = util::makeShared<BoundaryShapeView>(secondRadius, origin, flatShape_, rotation);
    radiusView_ = util::makeShared<RadiusXYRectView>(origin, firstRadius, rotation);
    firstLine_ = util::makeShared<RotatableDashedLineView>(origin, rotation);
    secondLine_ = util::makeShared<RotatableDashedLineView>(origin, rotation, perpendicular_);
}

SelectableBlurVectorView::~SelectableBlurVectorView() = default;

std::vector<OverlayView*> SelectableBlurVectorView::interactiveViews() const
{
    if (isSelected())
        return {centerKnob_.get(),   arrow_.get(),         grabKnob_.get(),  radiusView_.get(),
                firstEllipse_.get(), secondEllipse_.get(), firstLine_.get(), secondLine_.get()};
    return {centerKnob_.get()};
}

std::vector<OverlayView*> SelectableBlurVectorView::allViews() const
{
    return {firstLine_.get(),  secondLine_.get(), firstEllipse_.get(), secondEllipse_.get(),
            radiusView_.get(), grabKnob_.get(),   arrow_.get(),        centerKnob_.get()};
}

} // namespace oru::plugin_common
