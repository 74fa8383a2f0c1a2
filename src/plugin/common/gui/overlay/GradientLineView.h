#pragma once
// An endless line at a distance from a centre, turned with the view's rotation: dragging it across
// changes the distance (never past the centre).

#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"

namespace oru::plugin_common {

class GradientLineView : public AbstractRotatableOverlayView
{
public:
    GradientLineView(util::SharedPtr<OnImageParameter<2>> position, util::SharedPtr<OnImageParameter<1>> offset,
                     util::SharedPtr<OnImageParameter<1>> rotation);
    GradientLineView(util::SharedPtr<OnImageParameter<2>> position, util::SharedPtr<OnImageParameter<1>> offset,
                     util::SharedPtr<OnImageParameter<1>> rotation,
                     util::SharedPtr<OnImageParameter<1>> addedRotation);

    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressedLocal(const ViewMouseEvent& event) override;
    void mouseDraggedLocal(const ViewMouseEvent& event) override;
    void mouseReleasedLocal(const ViewMouseEvent& event) override;
    bool hitTestLocal(const gui::GuiVec2& position) override;
    gui::GuiVec2 rotationCenter() const override;

    // The line's y in the local frame.
    double lineY() const;

private:
    util::SharedPtr<OnImageParameter<2>> position_;
    util::SharedPtr<OnImageParameter<1>> offset_;
    bool dragging_ = false;
    gui::GuiVec2 grabOffset_;
};

} // namespace oru::plugin_common
