#pragma once
// Base of every on-image control: a transparent widget over the preview that owns a list of views,
// routes the mouse to them, paints them, hands them the image transforms and passes its active
// state on to them and to its mirrors.

#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OICInterface.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "util/SharedPtr.h"

#include <list>
#include <optional>
#include <vector>

namespace oru::plugin_common {

class OnImageControl : public OICInterface, public gui::Widget
{
public:
    struct ViewEntry
    {
        util::SharedPtr<OverlayView> view;
        bool raiseOnPress = false;
    };

    // Paints the views; covers the whole control and never takes the mouse itself.
    class ViewContainer : public gui::Widget
    {
    public:
        explicit ViewContainer(OnImageControl* parent);
        void paint(gui::Canvas& canvas) override;

    private:
        OnImageControl* parent_overlay_;
    };

    OnImageControl();
    ~OnImageControl() override;

    // IOnImageControl
    void refresh() override { relayout(); }
    void setVisible(bool shown) override;
    bool isVisible() const override { return visible_; }
    gui::Widget* widget() override { return this; }
    gui::Widget* controlWidget() override { return this; }

    // OICInterface
    util::Connection connectPressed(PressedSlot slot) override;
    void keepConnection(util::ScopedConnection connection) override;
    void setActive(bool active) override;
    bool isActive() const override { return active_; }
    void addMirror(OICInterface* control) override;
    void removeMirror(OICInterface* control) override;
    void setRaiseOnActivate(bool raise) override { raise_on_activate_ = raise; }
    bool raisesOnActivate() const override { return raise_on_activate_; }
    void setAutoHide(bool autoHide) override { auto_hide_ = autoHide; }
    bool autoHides() const override { return auto_hide_; }

    virtual void resetCursor();
    virtual void updateViewTransforms();
    virtual void geometryChanged() {}
    virtual void mouseMoved(const gui::GuiVec2& position);
    virtual bool mouseMoveResult(const gui::GuiVec2& position);
    virtual void mouseLeft() {}

    bool addView(const util::SharedPtr<OverlayView>& view, bool raiseOnPress);
    bool removeView(const util::SharedPtr<OverlayView>& view);
    void makeTopmost(const util::SharedPtr<OverlayView>& view);
    void suspend();
    void resume();
    bool isSuspended() const { return suspended_; }
    gui::GuiVec2 clampToVisibleImage(const gui::GuiVec2& position) const;
    void endDrag(const ViewMouseEvent& event);
    void clearHover();

    const ViewEntry* findViewAt(const ViewMouseEvent& event);
    void paintViews(gui::Style* style, gui::Canvas* canvas);
    void relayout();
    void updateViewsActiveState();

    // Inspection, for the overlays and their tests.
    std::vector<ViewEntry> views() const;
    OverlayView* topmostView() const { return topmost_view_ ? topmost_view_->view.get() : nullptr; }
    OverlayView* grabbedView() const { return grabbed_view_ ? grabbed_view_->view.get() : nullptr; }
    OverlayView* hoveredView() const { return hovered_view_ ? hovered_view_->view.get() : nullptr; }
    ViewContainer& viewContainer() { return view_container_; }

    // Keeps a connection to a signal of the object; it is not disconnected once the object is gone,
    // so parameters that die before the control leave nothing behind.
    template <class T>
    void keepConnectionTo(const util::Connection& connection, const util::SharedPtr<T>& owner)
    {
        keepConnection(util::ScopedConnection(connection, owner));
    }

    // Widget
    bool hitTest(gui::GuiVec2 p) const override;
    void onResized() override;
    void onMoved() override;
    bool mouseMove(gui::MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;

protected:
    // The image size the parameter ranges follow; nothing while there is no container or no image yet.
    std::optional<gui::GuiVec2> imageSizeForRanges();

    // A parameter set from outside the control: take the value and repaint.
    template <class Parameter, class Value>
    void setPercentageAndUpdate(const Parameter& parameter, const Value& percentage)
    {
        parameter->SetPercentage(percentage);
        update();
    }

private:
    ViewEntry* entryOf(const OverlayView* view);
    static ViewMouseEvent viewEvent(const gui::MouseEvent& e, bool dragging, int clicks);

    // A list keeps entry addresses stable while views come and go.
    std::list<ViewEntry> added_views_;
    ViewEntry* topmost_view_ = nullptr;
    ViewEntry* grabbed_view_ = nullptr;
    ViewEntry* hovered_view_ = nullptr;
    bool clamp_drag_to_image_ = false;
    bool visible_ = false;
    bool raise_on_activate_ = true;
    bool active_ = false;
    bool suspended_ = false;
    bool auto_hide_ = true;
    bool press_signal_blocked_ = false;
    ViewContainer view_container_;
    ViewMouseEvent last_drag_event_;
    std::vector<util::SharedPtr<OverlayView>> released_views_;
    std::vector<OICInterface*> mirrors_;
    util::Signal<gui::MouseButtonEvent> pressed_signal_;
    std::vector<util::ScopedConnection> connections_;
};

} // namespace oru::plugin_common
