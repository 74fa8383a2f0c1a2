#pragma once
// A view drawn in a frame turned about a point: its own rotation parameter plus an added one that
// it only reads. Mouse positions reach the view already turned back into its unrotated frame, and
// the canvas is turned before it paints.

#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class AbstractRotatableOverlayView : public BaseOverlayView
{
public:
    explicit AbstractRotatableOverlayView(util::SharedPtr<OnImageParameter<1>> rotation);
    AbstractRotatableOverlayView(util::SharedPtr<OnImageParameter<1>> rotation,
                                 util::SharedPtr<OnImageParameter<1>> addedRotation);

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;
    void mouseReleased(const ViewMouseEvent& event) override;
    bool hitTest(const gui::GuiVec2& position) override;

    virtual bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) = 0;
    virtual void paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered) = 0;
    virtual bool mousePressedLocal(const ViewMouseEvent& event) = 0;
    virtual void mouseDraggedLocal(const ViewMouseEvent& event) = 0;
    virtual void mouseReleasedLocal(const ViewMouseEvent& event) = 0;
    virtual bool hitTestLocal(const gui::GuiVec2& position) = 0;
    virtual gui::GuiVec2 rotationCenter() const = 0;

    void setReversed(bool reversed) { reversed_ = reversed; }
    bool isReversed() const { return reversed_; }
    // Own angle in [0, 2pi], negated first when reversed.
    double rotation() const;
    double addedRotation() const;
    // A non-finite angle leaves the parameter unchanged.
    void setRotation(double angle);
    void resetRotation();
    void beginRotationChange();
    void finishRotationChange();
    // A double click's reset: one change, so it undoes in one step.
    void resetRotationInOneChange();
    gui::GuiTransform viewTransform() const;
    gui::GuiVec2 mapToLocal(const gui::GuiVec2& point) const;

    const util::SharedPtr<OnImageParameter<1>>& rotationParameter() const { return rotation_; }
    const util::SharedPtr<OnImageParameter<1>>& addedRotationParameter() const { return addedRotation_; }

private:
    util::SharedPtr<OnImageParameter<1>> rotation_;
    util::SharedPtr<OnImageParameter<1>> addedRotation_;
    bool reversed_ = false;
};

// Percentage of a rotation parameter as radians in [0, 2pi].
double rotationAngleOf(const OnImageParameter<1>& parameter);

} // namespace oru::plugin_common
