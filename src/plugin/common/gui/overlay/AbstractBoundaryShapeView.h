#pragma once
// A ring (ellipse or rounded rectangle) around a centre whose border is dragged to set the two
// radii. The shape parameter blends from round to rectangular within the kind's shape range.

#include "plugin/common/gui/overlay/AbstractRotatableOverlayView.h"

namespace oru::plugin_common {

class AbstractBoundaryShapeView : public AbstractRotatableOverlayView
{
public:
    AbstractBoundaryShapeView(util::SharedPtr<OnImageParameter<2>> radius, util::SharedPtr<OnImageParameter<2>> center,
                              util::SharedPtr<OnImageParameter<1>> shape,
                              util::SharedPtr<OnImageParameter<1>> rotation);

    void enable() override { enabled_ = true; }
    void disable() override { enabled_ = false; }
    bool isEnabled() const override { return enabled_; }

    bool updateCursorLocal(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paintLocal(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool mousePressedLocal(const ViewMouseEvent& event) override;
    void mouseDraggedLocal(const ViewMouseEvent& event) override;
    void mouseReleasedLocal(const ViewMouseEvent& event) override;
    bool hitTestLocal(const gui::GuiVec2& position) override;
    gui::GuiVec2 rotationCenter() const override;

    virtual double shapePercentMinimum() const = 0;
    virtual double shapePercentMaximum() const = 0;

    // The ring in control coordinates as it is now.
    BoundaryShape currentShape() const;
    // The resize cursor the ring shows at a point of its local frame.
    std::uint32_t cursorAt(const gui::GuiVec2& local) const;

private:
    bool enabled_ = true;
    bool dragging_ = false;
    gui::GuiVec2 pressOffset_;
    gui::GuiVec2 pressPoint_;
    BoundaryShape pressShape_;
    util::SharedPtr<OnImageParameter<2>> radius_;
    util::SharedPtr<OnImageParameter<2>> center_;
    util::SharedPtr<OnImageParameter<1>> shape_;
};

// The vignette ring: never rotated, and never more rectangular than corners rounded by 0.6 of the
// smaller radius.
class VignetteShapeView : public AbstractBoundaryShapeView
{
public:
    VignetteShapeView(util::SharedPtr<OnImageParameter<2>> radius, util::SharedPtr<OnImageParameter<2>> center,
                      util::SharedPtr<OnImageParameter<1>> shape);
    double shapePercentMinimum() const override { return 0.0; }
    double shapePercentMaximum() const override { return 0.4; }
};

class BoundaryShapeView : public AbstractBoundaryShapeView
{
public:
    using AbstractBoundaryShapeView::AbstractBoundaryShapeView;
    double shapePercentMinimum() const override { return 0.0; }
    double shapePercentMaximum() const override { return 1.0; }
};

} // namespace oru::plugin_common
