#pragma once
// An endless line through a centre, turned by dragging it; it snaps to the quarter turns.

#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"

namespace oru::plugin_common {

class AbstractRotatableLineView : public AbstractRotatableOverlayView
{
public:
    AbstractRotatableLineView(util::SharedPtr<OnImageParameter<2>> position,
                              util::SharedPtr<OnImageParameter<1>> rotation);
    AbstractRotatableLineView(util::SharedPtr<OnImageParameter<2>> position,
                              util::SharedPtr<OnImageParameter<1>> addedRotation,
                              util::SharedPtr<OnImageParameter<1>> rotation);

    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;

    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressedLocal(const ViewMouseEvent&) override { return false; }
    void mouseDraggedLocal(const ViewMouseEvent&) override {}
    void mouseReleasedLocal(const ViewMouseEvent& event) override;
    bool hitTestLocal(const gui::GuiVec2& position) override;
    gui::GuiVec2 rotationCenter() const override;

    virtual void drawLine(gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) = 0;

    // The last angle a line drag set is shared by all line views for the whole run; tests start
    // from a clean slate with this.
    static void resetRememberedAngle();

private:
    util::SharedPtr<OnImageParameter<2>> position_;
    bool dragging_ = false;
    gui::GuiVec2 grabOffset_;
    double grabSide_ = 0.0;
};

class RotatableDashedLineView : public AbstractRotatableLineView
{
public:
    using AbstractRotatableLineView::AbstractRotatableLineView;
    void drawLine(gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) override;
};

} // namespace oru::plugin_common
