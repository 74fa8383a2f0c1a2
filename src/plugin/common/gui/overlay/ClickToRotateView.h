#pragma once
// Turns a rectangle when the user drags anywhere outside it. The sense of the turn is fixed by the
// first drag step, so a turn past half a revolution keeps counting the same way.

#include "plugin/common/gui/overlay/RectangleView.h"

namespace oru::plugin_common {

class ClickToRotateView : public RectangleView
{
public:
    ClickToRotateView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                      util::SharedPtr<OnImageParameter<1>> rotation);

    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;

    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    bool mousePressedLocal(const ViewMouseEvent&) override { return false; }
    void mouseDraggedLocal(const ViewMouseEvent&) override {}
    void mouseReleasedLocal(const ViewMouseEvent& event) override;
    bool hitTestLocal(const gui::GuiVec2& position) override;
    void paintRect(gui::Style*, gui::Canvas*, bool) override {}

    // The angle swept from a to d in the given sense (1 increasing, 2 decreasing).
    static double sweptAngle(double a, double d, int sense);

private:
    double startRotation_ = 0.0;
    double startAngle_ = 0.0;
    bool dragging_ = false;
    int sense_ = 0;
    std::uint32_t dragCursor_ = 0;
};

} // namespace oru::plugin_common
