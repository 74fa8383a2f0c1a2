#pragma once
// A round knob over one point of the image (a centre, a corner) that the user drags; the point is
// the absolute value of a two-component parameter in image pixels. The kinds differ only in their
// size and look.

#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class DragKnobView : public BaseOverlayView
{
public:
    explicit DragKnobView(util::SharedPtr<OnImageParameter<2>> position);

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;
    void mouseReleased(const ViewMouseEvent& event) override;
    bool hitTest(const gui::GuiVec2& position) override;

    virtual double knobRadius() const = 0;
    virtual void drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) = 0;

    // Knob centre in control coordinates.
    gui::GuiVec2 knobPosition() const;
    bool isDragging() const { return dragging_; }
    const util::SharedPtr<OnImageParameter<2>>& positionParameter() const { return position_; }

private:
    bool dragging_ = false;
    gui::GuiVec2 dragOffset_;
    util::SharedPtr<OnImageParameter<2>> position_;
};

class CenterKnobView : public DragKnobView
{
public:
    using DragKnobView::DragKnobView;
    double knobRadius() const override { return 14.0; }
    void drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) override;
};

class CenterBlurKnobView : public DragKnobView
{
public:
    using DragKnobView::DragKnobView;
    double knobRadius() const override { return 14.0; }
    void drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) override;
};

class LargeDragKnobView : public DragKnobView
{
public:
    using DragKnobView::DragKnobView;
    double knobRadius() const override { return 14.0; }
    void drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) override;
};

class SmallDragKnobView : public DragKnobView
{
public:
    using DragKnobView::DragKnobView;
    double knobRadius() const override { return 7.0; }
    void drawKnobPart(gui::Style* style, gui::Canvas* canvas, const gui::GuiVec2& center, bool hovered) override;
};

} // namespace oru::plugin_common
