#pragma once
// An arrow from an origin in a direction over a length (one motion-blur vector, say): the tip knob
// turns and stretches it, snapping to the four principal directions; the small arrow only draws.
// The angle parameter counts counter-clockwise on screen.

#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class DirectionalVectorView : public BaseOverlayView
{
public:
    DirectionalVectorView(util::SharedPtr<OnImageParameter<2>> origin, util::SharedPtr<OnImageParameter<1>> angle,
                          util::SharedPtr<OnImageParameter<1>> length);

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent& event) override;
    void mouseReleased(const ViewMouseEvent& event) override;
    void enable() override { enabled_ = true; }
    void disable() override { enabled_ = false; }
    bool isEnabled() const override { return enabled_; }

    // In control coordinates.
    gui::GuiVec2 originInControl() const;
    gui::GuiVec2 tipInControl() const;

    // The direction last set by a drag is shared by all vector views for the whole run; tests
    // start from a clean slate with this.
    static void resetRememberedAngle();

protected:
    bool enabledFlag() const { return enabled_; }

private:
    bool enabled_ = true;
    util::SharedPtr<OnImageParameter<2>> origin_param_;
    util::SharedPtr<OnImageParameter<1>> angle_param_;
    util::SharedPtr<OnImageParameter<1>> length_param_;
    gui::GuiVec2 grabOffset_;
    bool dragging_ = false;
};

class DirectionalGrabknobView : public DirectionalVectorView
{
public:
    using DirectionalVectorView::DirectionalVectorView;
    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool hitTest(const gui::GuiVec2& position) override;
};

class SmallMotionblurArrow : public DirectionalVectorView
{
public:
    using DirectionalVectorView::DirectionalVectorView;
    void paint(gui::Style* style, gui::Canvas* canvas, bool hovered) override;
    bool hitTest(const gui::GuiVec2&) override { return false; }
    bool isEnabled() const override { return false; }
};

} // namespace oru::plugin_common
