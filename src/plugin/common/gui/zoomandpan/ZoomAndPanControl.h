#pragma once
// The editor's single zoom and pan service. It hands out the zoom buttons, the image navigator, the
// mouse overlay and the key widget (each made on first request) and turns the space key with the
// mouse into changes of the controller's zoom and view centre: hold space and drag to pan, click to
// centre and toggle between fit and the shown stage, tap space to toggle.

#include "gui/AutoSignal.h"
#include "gui/Event.h"
#include "gui/GuiGeometry.h"
#include "gui/Widget.h"
#include "plugin/common/gui/zoomandpan/ZoomFactorList.h"
#include "plugin/common/gui/overlay/Overlay.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class ImageNavigator;
class PluginEditPane;
class ZoomAndPanControlButtonInterface;
class ZoomAndPanControlButtonsImpl;

// Cursor ids of the viewport's table that panning shows.
enum PanCursor : std::uint32_t
{
    PanCursorPointer = 0,
    PanCursorHand = 4,
    PanCursorGrab = 5,
    PanCursorZoomIn = 18,
    PanCursorZoomOut = 19,
};

class ZoomAndPanControlInterface
{
public:
    ZoomAndPanControlInterface() = default;
    ZoomAndPanControlInterface(const ZoomAndPanControlInterface&) = delete;
    ZoomAndPanControlInterface& operator=(const ZoomAndPanControlInterface&) = delete;
    virtual ~ZoomAndPanControlInterface();

    virtual util::SharedPtr<ZoomAndPanControlButtonInterface> buttons() = 0;
    virtual util::SharedPtr<ImageNavigator> navigator() = 0;
    // The overlay while the pan mode is on, else empty.
    virtual util::SharedPtr<FullOverlay> mouseOverlay() = 0;
    virtual util::SharedPtr<gui::Widget> keyWidget() = 0;

    // A second control while one lives is reported and replaces it as the live one.
    static util::SharedPtr<ZoomAndPanControlInterface> create(const util::SharedPtr<PluginEditPane>& pane,
                                                              const ZoomFactorList& stages);
    static util::SharedPtr<ZoomAndPanControlInterface> create(const util::SharedPtr<PluginEditPane>& pane);

    // The pan mode was switched on or off.
    util::Signal<> overlayStateChanged;

protected:
    static util::WeakPtr<ZoomAndPanControlInterface> _sref;
};

class SharedMouseOverlay;

class ZoomAndPanControl : public ZoomAndPanControlInterface
{
public:
    ZoomAndPanControl(const util::SharedPtr<PluginEditPane>& pane, const ZoomFactorList& stages);
    ~ZoomAndPanControl() override;

    // The live control, empty when none lives.
    static util::SharedPtr<ZoomAndPanControlInterface> instance();

    util::SharedPtr<ZoomAndPanControlButtonInterface> buttons() override;
    util::SharedPtr<ImageNavigator> navigator() override;
    util::SharedPtr<FullOverlay> mouseOverlay() override;
    util::SharedPtr<gui::Widget> keyWidget() override;

    void enableOverlay();
    void disableOverlay();
    void updateCursor();
    void onMousePressed(const gui::MouseButtonEvent& e);
    void onMouseReleased(const gui::MouseButtonEvent& e);
    void onDragStarted(const gui::MouseEvent& e);
    void onDragged(const gui::MouseEvent& e);
    void onDragFinished(const gui::MouseEvent& e);

    bool isOverlayEnabled() const { return _isOverlayEnabled; }
    // The cursor last chosen for the overlay.
    std::uint32_t overlayCursor() const;
    const util::SharedPtr<PluginEditPane>& editPane() const { return _pane; }

private:
    bool zoomedInBeyondFit() const;
    util::SharedPtr<ZoomAndPanControlButtonsImpl> ensureButtons();

    ZoomFactorList _stages;
    util::SharedPtr<PluginEditPane> _pane;
    bool _isOverlayEnabled = false;
    bool _mouseUsed = false;
    bool _panned = false;
    gui::GuiVec2 _dragStartCenter{0.0, 0.0};
    util::SharedPtr<ZoomAndPanControlButtonsImpl> _buttons;
    util::SharedPtr<ImageNavigator> _navigator;
    util::SharedPtr<SharedMouseOverlay> _mouseOverlay;
    util::SharedPtr<gui::Widget> _keyWidget;
    std::vector<util::ScopedConnection> _connections;
};

// Invisible; reports the space key that no focused widget used.
class ZoomAndPanKeyWidget : public gui::Widget
{
public:
    ZoomAndPanKeyWidget();
    ~ZoomAndPanKeyWidget() override;

    void viewportChanged(gui::GenericViewport* viewport) override;
    void onKeyDown(const gui::KeyEvent& e);
    void onKeyUp(const gui::KeyEvent& e);
    bool isSpaceDown() const { return _spaceDown; }

    util::Signal<> spacePressed;
    util::Signal<> spaceReleased;

private:
    bool _spaceDown = false;
    std::vector<util::ScopedConnection> _connections;
};

// Invisible, over one image widget: reports presses, releases and drags and shows the pan cursor.
// Every event also goes on to the widgets below.
// What a mouse overlay reports besides the click position.
struct MouseOverlaySignals
{
    util::Signal<gui::MouseButtonEvent> mousePressed;
    util::Signal<gui::MouseButtonEvent> mouseReleased;
    util::Signal<gui::MouseEvent> dragStarted;
    util::Signal<gui::MouseEvent> dragged;
    util::Signal<gui::MouseEvent> dragFinished;
    // The application was activated or deactivated.
    util::Signal<> cursorRefreshNeeded;
};

class MouseOverlay : public gui::Widget, public MouseOverlaySignals
{
public:
    MouseOverlay();
    ~MouseOverlay() override;

    bool mouseDown(gui::MouseButtonEvent& e) override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;
    bool dragEnd(gui::MouseEvent& e) override;
    void viewportChanged(gui::GenericViewport* viewport) override;
    // Stored, and applied while attached to a viewport.
    void setOverlayCursor(std::uint32_t id);
    std::uint32_t overlayCursor() const { return _cursorId; }

    // The press position divided by the overlay's size; always queued to the GUI thread.
    gui::AutoSignal<gui::GuiVec2> positionClicked{gui::AutoSignal<gui::GuiVec2>::Queued};

private:
    std::uint32_t _cursorId = 0;
    std::vector<util::ScopedConnection> _connections;
};

// One mouse overlay on each of the pane's two image widgets, reporting through one set of signals.
class SharedMouseOverlay : public FullOverlay, public MouseOverlaySignals
{
public:
    SharedMouseOverlay();
    ~SharedMouseOverlay() override;

    // Stored in both overlays and applied to those attached to a viewport.
    void setCursor(std::uint32_t id);
    void onResized() override;
    MouseOverlay* mouseOverlay(int index) const;

    gui::AutoSignal<gui::GuiVec2> positionClicked{gui::AutoSignal<gui::GuiVec2>::DirectOrQueued};

private:
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
