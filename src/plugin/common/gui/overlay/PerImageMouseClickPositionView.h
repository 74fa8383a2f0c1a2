/*
 * Declares a click-only view: a press is the whole gesture, so painting, dragging and releasing do
 * nothing. The work is done by an inner view held by value, while this class adds the four
 * rectangle corners and the mode that says which image's rectangle counts.
 */
#pragma once
// The view of the click-position controls: lets a click through only where it falls on the visible
// part of the image or images the control serves.

#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"

namespace oru::plugin_common {

class PerImageMouseClickPositionView : public BaseOverlayView
{
public:
    enum ClickableImages : int
    {
        SecondImageOnly = 0,
        FilteredImageOnly = 1,
        EitherImage = 2,
    };

    PerImageMouseClickPositionView(const PositionParameter& secondImagePosition,
                                   const PositionParameter& imagePosition,
                                   const PositionParameter& secondImageRectMin,
                                   const PositionParameter& secondImageRectMax, const PositionParameter& imageRectMin,
                                   const PositionParameter& imageRectMax);
    ~PerImageMouseClickPositionView() override;

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style*, gui::Canvas*, bool) override {}
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent&) override {}
    void mouseReleased(const ViewMouseEvent&) override {}
    bool hitTest(const gui::GuiVec2& position) override;
    void setControlToImageTransform(const gui::GuiTransform& t) override;
    void setImageToControlTransform(const gui::GuiTransform& t) override;
    void setSecondImageToControlTransform(const gui::GuiTransform& t) override;
    void enable() override;
    void disable() override;
    void setActive(bool active) override;

    void setCursorId(int id) { inner_.setCursorId(id); }
    // Stores the number unchecked; a value outside 0 to 2 makes hitTest refuse every point.
    void setClickableImages(int mode) { clickableImages_ = mode; }
    int clickableImages() const { return clickableImages_; }

private:
    // Has its own transforms and its own enabled and active state, so a new setter in this class
    // must be forwarded to it as well.
    MouseClickPositionView inner_;
    PositionParameter secondImageRectMin_;
    PositionParameter secondImageRectMax_;
    PositionParameter imageRectMin_;
    PositionParameter imageRectMax_;
    // Until a mode is set, clicks on the second image are refused.
    int clickableImages_ = FilteredImageOnly;
};

} // namespace oru::plugin_common
