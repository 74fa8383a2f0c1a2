#pragma once
// The figures an on-image control is made of (knobs, lines, rings, rectangles, arrows): each is
// bound to on-image parameters and turns dragging on the photograph into parameter changes.
// Positions arrive in control coordinates; the control hands every view the transforms between its
// own coordinates and the pixels of the filtered and the second image.

#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"

namespace oru::gui {
class Canvas;
class Style;
class Widget;
} // namespace oru::gui

namespace oru::plugin_common {

struct ViewMouseEvent
{
    gui::GuiVec2 position;  // control coordinates
    int buttons = 0;        // bit 0: left
    bool dragging = false;  // only in the events of a drag
    int clickCount = 0;     // 1 press, 2 double click, 3 triple; 0 for moves and drags
};

// Outline of an ellipse or rounded rectangle in control coordinates. Roundness 1 with unequal
// radii is an ellipse; otherwise a rectangle whose corners are rounded by min(rx, ry) x roundness.
struct BoundaryShape
{
    double cx = 0.0;
    double cy = 0.0;
    double rx = 0.0;
    double ry = 0.0;
    double roundness = 0.0;
};

struct RoundedRect
{
    gui::GuiVec2 min;
    gui::GuiVec2 max;
    double radius = 0.0;
};

enum OverlayDirection : int
{
    DirTop = 0,
    DirBottom = 1,
    DirLeft = 2,
    DirRight = 3,
    DirTopLeft = 4,
    DirTopRight = 5,
    DirBottomLeft = 6,
    DirBottomRight = 7,
};

class OverlayView
{
public:
    OverlayView() = default;
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;
    virtual ~OverlayView() = default;

    // A view that wants the pointer sets the widget's cursor and answers true.
    virtual bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) = 0;
    virtual void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) = 0;
    // Left press on a point hitTest accepted; true asks the control to clamp later drag positions
    // into the visible image.
    virtual bool mousePressed(const ViewMouseEvent& event) = 0;
    virtual void mouseDragged(const ViewMouseEvent& event) = 0;
    virtual void mouseReleased(const ViewMouseEvent& event) = 0;
    virtual bool hitTest(const gui::GuiVec2& position) = 0;
    virtual void setControlToImageTransform(const gui::GuiTransform& t) = 0;
    virtual void setImageToControlTransform(const gui::GuiTransform& t) = 0;
    virtual void setSecondImageToControlTransform(const gui::GuiTransform& t) = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnabled() const = 0;
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
};

class BaseOverlayView : public OverlayView
{
public:
    BaseOverlayView() = default;

    void setControlToImageTransform(const gui::GuiTransform& t) override { controlToImage_ = t; }
    void setImageToControlTransform(const gui::GuiTransform& t) override { imageToControl_ = t; }
    void setSecondImageToControlTransform(const gui::GuiTransform& t) override { secondImageToControl_ = t; }
    void enable() override { enabled_ = true; }
    void disable() override { enabled_ = false; }
    bool isEnabled() const override { return enabled_; }
    void setActive(bool active) override { active_ = active; }
    bool isActive() const override { return active_; }

    gui::GuiTransform controlToImageTransform() const { return controlToImage_; }
    gui::GuiTransform imageToControlTransform() const { return imageToControl_; }
    gui::GuiTransform secondImageToControlTransform() const { return secondImageToControl_; }

protected:
    // The grab cursor while the view is dragged or pressed on, the hand while the pointer is over it;
    // true when it set one.
    static bool showKnobCursor(gui::Widget* widget, const ViewMouseEvent& e, bool hit, bool dragging);
    // Image pixels per control pixel and the reverse, from the transforms' first scale factor.
    double controlToImageScale() const;
    double imageToControlScale() const;

private:
    bool active_ = false;
    bool enabled_ = true;
    gui::GuiTransform controlToImage_;
    gui::GuiTransform imageToControl_;
    gui::GuiTransform secondImageToControl_;
};

} // namespace oru::plugin_common
