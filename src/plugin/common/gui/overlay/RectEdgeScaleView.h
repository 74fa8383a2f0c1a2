#pragma once
// Resizes a rectangle from four corner squares, always in the aspect of the largest size allowed,
// and never below 32 pixels a side on screen.

#include "plugin/common/gui/overlay/AbstractScaleRectView.h"

namespace oru::plugin_common {

class RectEdgeScaleView : public AbstractScaleRectView
{
public:
    RectEdgeScaleView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                      util::SharedPtr<OnImageParameter<1>> rotation);

    bool hitTestLocal(const gui::GuiVec2& position) override;
    void paintRect(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    bool mousePressedLocal(const ViewMouseEvent& event) override;
    void mouseDraggedLocal(const ViewMouseEvent& event) override;
    void mouseReleasedLocal(const ViewMouseEvent& event) override;

    std::uint32_t cornerCursor(const gui::GuiVec2& point) const;

private:
    gui::GuiVec2 grabOffset_;
    std::uint32_t dragCursor_ = 0;
};

} // namespace oru::plugin_common
