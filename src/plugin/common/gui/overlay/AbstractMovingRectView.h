/*
 * Splits the work between a knob, which takes the input and holds the enabled state, and a
 * subclass hook, which draws the rectangle.
 */
#pragma once
// A large knob that drags the centre of a rectangle of given width and height. The fading kind
// shows the rectangle's outline only while the knob is held.

#include "plugin/common/gui/overlay/DragKnobView.h"

namespace oru::plugin_common {

class AbstractMovingRectView : public BaseOverlayView
{
public:
    AbstractMovingRectView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<1>> width,
                           util::SharedPtr<OnImageParameter<1>> height);

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;
    void mouseReleased(const ViewMouseEvent& event) override;
    bool hitTest(const gui::GuiVec2& position) override;
    void setControlToImageTransform(const gui::GuiTransform& t) override;
    void setImageToControlTransform(const gui::GuiTransform& t) override;
    // The enabled state lives in the knob alone, so there is no second flag to keep in step.
    void enable() override { knob_.enable(); }
    void disable() override { knob_.disable(); }
    bool isEnabled() const override { return knob_.isEnabled(); }
    void setActive(bool active) override;

    // Called from paint() while the view is active, before the knob is painted; rect is in control
    // coordinates.
    virtual void drawRect(gui::Canvas* canvas, const gui::GuiRect& rect) = 0;

    gui::GuiRect rectInControl() const;
    LargeDragKnobView& knob() { return knob_; }

private:
    // Must stay declared before center_. Members are initialised in declaration order, and the
    // constructor copies the centre pointer into the knob before moving it into center_; the other
    // way round the knob would get a moved-from pointer.
    LargeDragKnobView knob_;
    util::SharedPtr<OnImageParameter<2>> center_;
    util::SharedPtr<OnImageParameter<1>> rectwidth_param_;
    util::SharedPtr<OnImageParameter<1>> rectheight_param_;
};

class FadingMovingRectView : public AbstractMovingRectView
{
public:
    using AbstractMovingRectView::AbstractMovingRectView;

    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseReleased(const ViewMouseEvent& event) override;
    void drawRect(gui::Canvas* canvas, const gui::GuiRect& rect) override;

    bool showsRect() const { return showRect_; }

private:
    // Follows the mouse button and not the painting, so a press sets it even while the view is
    // inactive.
    bool showRect_ = false;
};

} // namespace oru::plugin_common
