#pragma once
// A rectangle of the image, given by its centre and full size in image pixels, in a frame that may
// be turned. The outline-only kind lives here too.

#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"

namespace oru::plugin_common {

class RectangleView : public AbstractRotatableOverlayView
{
public:
    RectangleView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                  util::SharedPtr<OnImageParameter<1>> rotation);
    RectangleView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size);

    void paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    gui::GuiVec2 rotationCenter() const override;
    virtual void paintRect(gui::Style* style, gui::Canvas* canvas, bool hovered) = 0;

    gui::GuiRect rectInImage() const;
    // In the view's local (unrotated) frame.
    gui::GuiRect rectInControl() const;
    gui::GuiVec2 rectCentreInControl() const;
    void moveCenterBy(const gui::GuiVec2& delta);
    void resizeBy(const gui::GuiVec2& delta);

    const util::SharedPtr<OnImageParameter<2>>& rectCenter() const { return rect_center_; }
    const util::SharedPtr<OnImageParameter<2>>& rectSize() const { return rect_size_; }

protected:
    // The outline drawn for the rectangle, inset by half a pixel on each side.
    BoundaryShape rectOutline() const;
    // A double click's reset: one change, so it undoes in one step.
    void resetRectSizeInOneChange();

    util::SharedPtr<OnImageParameter<2>> rect_center_;
    util::SharedPtr<OnImageParameter<2>> rect_size_;
};

class NonInteractiveRectView : public RectangleView
{
public:
    NonInteractiveRectView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                           util::SharedPtr<OnImageParameter<1>> rotation);

    bool updateCursorLocal(const ViewMouseEvent&, gui::Widget*) override { return false; }
    bool mousePressedLocal(const ViewMouseEvent&) override { return false; }
    void mouseDraggedLocal(const ViewMouseEvent&) override {}
    void mouseReleasedLocal(const ViewMouseEvent&) override {}
    bool hitTestLocal(const gui::GuiVec2&) override { return false; }
    void paintRect(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
};

} // namespace oru::plugin_common
