#pragma once
// Rectangle views grabbed at their edges: the edge bands, their cursors and the outline, and two
// kinds. StaticScaleRectView drives a separate scale value from an edge drag and leaves the
// rectangle alone; CombinedAxisScaleRectView resizes the rectangle about its centre, keeping its
// aspect.

#include "plugin/common/gui/overlay/RectangleView.h"

#include <array>

namespace oru::plugin_common {

enum RectEdge : int
{
    EdgeTop = 0,
    EdgeBottom = 1,
    EdgeLeft = 2,
    EdgeRight = 3,
    EdgeNone = 4,
};

class AbstractScaleRectView : public RectangleView
{
public:
    using RectangleView::RectangleView;

    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    bool hitTestLocal(const gui::GuiVec2& position) override;
    void paintRect(gui::Style* style, gui::Canvas* canvas, bool hovered) override;

    bool IsInteractionInProgress() const { return interacting_; }
    int edgeAt(const gui::GuiVec2& point) const;
    // Top-left, top-right, bottom-right, bottom-left.
    std::array<gui::GuiVec2, 4> corners() const;
    gui::GuiVec2 nearestCorner(const gui::GuiVec2& point) const;

protected:
    void setInteraction(bool on) { interacting_ = on; }

private:
    bool interacting_ = false;
};

class StaticScaleRectView : public AbstractScaleRectView
{
public:
    StaticScaleRectView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                        util::SharedPtr<OnImageParameter<1>> rotation, util::SharedPtr<OnImageParameter<1>> scale);

    bool mousePressedLocal(const ViewMouseEvent& event) override;
    void mouseDraggedLocal(const ViewMouseEvent& event) override;
    void mouseReleasedLocal(const ViewMouseEvent& event) override;

    // The scale value for an edge moved outwards by delta pixels; the press value when the
    // rectangle has no extent.
    float scaleForDelta(double delta) const;

private:
    util::SharedPtr<OnImageParameter<1>> scale_;
    int grabbedEdge_ = EdgeNone;
    float pressScale_ = 0.0f;
    gui::GuiVec2 pressPosition_;
};

class CombinedAxisScaleRectView : public AbstractScaleRectView
{
public:
    CombinedAxisScaleRectView(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size,
                              util::SharedPtr<OnImageParameter<1>> rotation);

    bool mousePressedLocal(const ViewMouseEvent& event) override;
    void mouseDraggedLocal(const ViewMouseEvent& event) override;
    void mouseReleasedLocal(const ViewMouseEvent& event) override;

private:
    int grabbedEdge_ = EdgeNone;
    gui::GuiVec2 grabOffset_;
};

} // namespace oru::plugin_common
