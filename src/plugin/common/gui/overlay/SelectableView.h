#pragma once
// A composite view for controls that edit several similar objects: compact until pressed, then
// selected with all of its handles. Owners learn of a selection through the signal and deselect.

#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

class AbstractRotatableLineView;
class BoundaryShapeView;
class CenterKnobView;
class DirectionalGrabknobView;
class RadiusXYRectView;
class SmallDragKnobView;
class SmallMotionblurArrow;

class SelectableView : public BaseOverlayView
{
public:
    SelectableView() = default;

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;
    void mouseReleased(const ViewMouseEvent& event) override;
    bool hitTest(const gui::GuiVec2& position) override;
    void setControlToImageTransform(const gui::GuiTransform& t) override;
    void setImageToControlTransform(const gui::GuiTransform& t) override;
    void enable() override;
    void disable() override;
    bool isEnabled() const override;
    void setActive(bool active) override;

    // In input priority order: the first gets the pointer first.
    virtual std::vector<OverlayView*> interactiveViews() const = 0;
    virtual std::vector<OverlayView*> allViews() const = 0;

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    util::Connection connectSelected(util::Function0<void> slot) { return selectedSignal_.connect(std::move(slot)); }

private:
    util::Signal<> selectedSignal_;
    bool selected_ = false;
    OverlayView* pressedView_ = nullptr;
};

class SmallSelectableVectorView : public SelectableView
{
public:
    SmallSelectableVectorView(util::SharedPtr<OnImageParameter<2>> origin, util::SharedPtr<OnImageParameter<1>> angle,
                              util::SharedPtr<OnImageParameter<1>> length);
    ~SmallSelectableVectorView() override;

    std::vector<OverlayView*> interactiveViews() const override;
    std::vector<OverlayView*> allViews() const override;

private:
    util::SharedPtr<SmallDragKnobView> originKnobA_;
    util::SharedPtr<SmallDragKnobView> originKnobB_;
    util::SharedPtr<SmallMotionblurArrow> arrow_;
    util::SharedPtr<DirectionalGrabknobView> grabKnob_;
};

class SelectableBlurVectorView : public SelectableView
{
public:
    SelectableBlurVectorView(util::SharedPtr<OnImageParameter<2>> origin, util::SharedPtr<OnImageParameter<1>> angle,
                             util::SharedPtr<OnImageParameter<1>> length,
                             util::SharedPtr<OnImageParameter<2>> firstRadius,
                             util::SharedPtr<OnImageParameter<2>> secondRadius,
                             util::SharedPtr<OnImageParameter<1>> rotation);
    ~SelectableBlurVectorView() override;

    std::vector<OverlayView*> interactiveViews() const override;
    std::vector<OverlayView*> allViews() const override;

private:
    util::SharedPtr<OnImageParameter<1>> perpendicular_;
    util::SharedPtr<OnImageParameter<1>> flatShape_;
    util::SharedPtr<CenterKnobView> centerKnob_;
    util::SharedPtr<SmallMotionblurArrow> arrow_;
    util::SharedPtr<DirectionalGrabknobView> grabKnob_;
    util::SharedPtr<BoundaryShapeView> firstEllipse_;
    util::SharedPtr<BoundaryShapeView> secondEllipse_;
    util::SharedPtr<RadiusXYRectView> radiusView_;
    util::SharedPtr<AbstractRotatableLineView> firstLine_;
    util::SharedPtr<AbstractRotatableLineView> secondLine_;
};

} // namespace oru::plugin_common
