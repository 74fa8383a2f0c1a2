/*
 * Splits click reporting between a view that only writes parameters and an overlay that only
 * listens to them. The two are linked by nothing but the shared position parameters, so both must
 * be given the same ones for a click to reach the signals. Receivers connect to the overlay and
 * get either control coordinates or fractions of a size.
 */
#pragma once
// Turns a click on the preview into positions: the view writes the clicked point into two position
// parameters, the overlay re-emits each finished click on up to six signals (image pixels relative
// to the filtered image's size, control coordinates, and the same for the second image).

#include "math/Vec.h"
#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

using ClickPosition = math::GenVec<double, 2>;
using ClickSlot = util::Function1<void, const ClickPosition&>;
using PositionParameter = util::SharedPtr<OnImageParameter<2>>;

// Draws nothing and has no drag state: a press does all the work, and moves and releases are
// ignored. Either position parameter may be null and is then skipped.
class MouseClickPositionView : public BaseOverlayView
{
public:
    MouseClickPositionView(const PositionParameter& secondImagePosition, const PositionParameter& imagePosition);
    ~MouseClickPositionView() override;

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style*, gui::Canvas*, bool) override {}
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent&) override {}
    void mouseReleased(const ViewMouseEvent&) override {}
    bool hitTest(const gui::GuiVec2& position) override;

    // Takes effect at the next updateCursor() call, which hands the number to the widget as an
    // unsigned cursor id.
    void setCursorId(int id) { cursorId_ = id; }
    int cursorId() const { return cursorId_; }

private:
    int cursorId_ = 0;
    PositionParameter secondImagePosition_;
    PositionParameter imagePosition_;
};

// Listens for finished changes of the two position parameters for as long as it lives. All its
// emitting functions do nothing without a container.
class MouseClickPositionOverlay : public OnImageControl
{
public:
    // All six parameters are dereferenced without a check, so none may be null.
    MouseClickPositionOverlay(const PositionParameter& secondImagePosition, const PositionParameter& imagePosition,
                              const PositionParameter& secondImageRectMin, const PositionParameter& secondImageRectMax,
                              const PositionParameter& imageRectMin, const PositionParameter& imageRectMax);
    // Makes the four rectangle parameters itself.
    MouseClickPositionOverlay(const PositionParameter& secondImagePosition, const PositionParameter& imagePosition);
    ~MouseClickPositionOverlay() override;

    // Needs a container; sets the limits of the positions and the rectangles, but leaves the
    // rectangles' values to geometryChanged().
    void updateParameterRanges() override;
    void geometryChanged() override;
    // Moves go on to the widgets below.
    bool mouseMoveResult(const gui::GuiVec2&) override { return false; }

    // Emitted in control coordinates, and only for clicks inside the view rectangle.
    util::Connection connectSecondImageClickPosition(ClickSlot slot) { return secondImageClickPosition_.connect(slot); }
    util::Connection connectSecondImageClickRelative(ClickSlot slot) { return secondImageClickRelative_.connect(slot); }
    // Emitted in control coordinates, and only for clicks inside the visible part of the filtered
    // image.
    util::Connection connectImageClickPosition(ClickSlot slot) { return imageClickPosition_.connect(slot); }
    util::Connection connectImageClickRelative(ClickSlot slot) { return imageClickRelative_.connect(slot); }
    // Emitted for clicks inside or outside the image, as is the relative form below.
    util::Connection connectControlClickPosition(ClickSlot slot) { return controlClickPosition_.connect(slot); }
    util::Connection connectControlClickRelative(ClickSlot slot) { return controlClickRelative_.connect(slot); }

private:
    void connectParameters();
    void updateRectangles();
    void setRectangleRanges();
    // In the three emit functions, relative selects the fraction signal; otherwise control
    // coordinates are sent.
    void emitSecondImage(bool relative);
    void emitImage(bool relative);
    void emitControl(bool relative);

    PositionParameter secondImagePosition_;
    PositionParameter imagePosition_;
    // Corners in control coordinates, published for whoever shares these parameters; the hit
    // checks ask the container directly instead of reading them.
    PositionParameter secondImageRectMin_;
    PositionParameter secondImageRectMax_;
    PositionParameter imageRectMin_;
    PositionParameter imageRectMax_;
    util::Signal<ClickPosition> secondImageClickPosition_;
    util::Signal<ClickPosition> secondImageClickRelative_;
    util::Signal<ClickPosition> imageClickPosition_;
    util::Signal<ClickPosition> imageClickRelative_;
    util::Signal<ClickPosition> controlClickPosition_;
    util::Signal<ClickPosition> controlClickRelative_;
    // Declared last, so it is destroyed before the signals and parameters its slots use.
    std::vector<util::ScopedConnection> parameterConnections_;
};

} // namespace oru::plugin_common
