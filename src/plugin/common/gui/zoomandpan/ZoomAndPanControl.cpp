/*
 * Turns the held space key and the mouse into zoom and pan. The key widget reports space, the
 * control switches the overlay on or off and emits overlayStateChanged, and the two MouseOverlay
 * widgets pass presses, releases and drags through SharedMouseOverlay's signals to the control's
 * handlers. These write the view centre to the ApplicationController and flip the zoom through the
 * buttons. _mouseUsed and _panned follow one gesture and decide whether it was a tap, a click or a
 * pan.
 */
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/zoomandpan/ImageNavigator.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonImpl.h"

namespace oru::plugin_common {

using gui::GuiVec2;

namespace {

constexpr std::int32_t KeySpace = 32;

} // namespace

// Weak, so the service lives as long as somebody holds the pointer from create(); after that
// instance() returns empty.
util::WeakPtr<ZoomAndPanControlInterface> ZoomAndPanControlInterface::_sref;

ZoomAndPanControlInterface::~ZoomAndPanControlInterface() = default;

util::SharedPtr<ZoomAndPanControlInterface> ZoomAndPanControlInterface::create(
    const util::SharedPtr<PluginEditPane>& pane, const ZoomFactorList& stages)
{
    ORU_ASSERT(!ZoomAndPanControlInterface::_sref.lock());
    util::SharedPtr<ZoomAndPanControlInterface> control(new ZoomAndPanControl(pane, stages));
    _sref = control;
    return control;
}

util::SharedPtr<ZoomAndPanControlInterface> ZoomAndPanControlInterface::create(
    const util::SharedPtr<PluginEditPane>& pane)
{
    return create(pane, ZoomFactorList(true));
}

// --- ZoomAndPanControl -------------------------------------------------------------------------

ZoomAndPanControl::ZoomAndPanControl(const util::SharedPtr<PluginEditPane>& pane, const ZoomFactorList& stages)
    : _stages(stages), _pane(pane)
{
    if (_pane)
        _connections.emplace_back(_pane->zoomChanged().connect([this] { updateCursor(); }));
}

ZoomAndPanControl::~ZoomAndPanControl()
{
    // Every connection to the pane, the overlay and the key widget ends before they go.
    _connections.clear();
    _keyWidget.reset();
    _mouseOverlay.reset();
    _navigator.reset();
    _buttons.reset();
}

util::SharedPtr<ZoomAndPanControlInterface> ZoomAndPanControl::instance()
{
    return _sref.lock();
}

util::SharedPtr<ZoomAndPanControlButtonsImpl> ZoomAndPanControl::ensureButtons()
{
    if (!_buttons)
        _buttons = util::SharedPtr<ZoomAndPanControlButtonsImpl>(new ZoomAndPanControlButtonsImpl(_stages, _pane));
    return _buttons;
}

util::SharedPtr<ZoomAndPanControlButtonInterface> ZoomAndPanControl::buttons()
{
    return ensureButtons();
}

util::SharedPtr<ImageNavigator> ZoomAndPanControl::navigator()
{
    // The navigator gets a bare pointer to the pane, so the destructor lets go of it while _pane
    // is still held.
    if (!_navigator)
        _navigator = util::SharedPtr<ImageNavigator>(new ImageNavigator(_pane.get()));
    return _navigator;
}

util::SharedPtr<FullOverlay> ZoomAndPanControl::mouseOverlay()
{
    // The overlay is built and wired even while the pan mode is off, because updateCursor() stores
    // the cursor in it. Callers get an empty pointer until enableOverlay() has run.
    if (!_mouseOverlay) {
        _mouseOverlay = util::SharedPtr<SharedMouseOverlay>(new SharedMouseOverlay);
        SharedMouseOverlay& o = *_mouseOverlay;
        _connections.emplace_back(
            o.mousePressed.connect([this](const gui::MouseButtonEvent& e) { onMousePressed(e); }));
        _connections.emplace_back(
            o.mouseReleased.connect([this](const gui::MouseButtonEvent& e) { onMouseReleased(e); }));
        _connections.emplace_back(o.dragStarted.connect([this](const gui::MouseEvent& e) { onDragStarted(e); }));
        _connections.emplace_back(o.dragged.connect([this](const gui::MouseEvent& e) { onDragged(e); }));
        _connections.emplace_back(o.dragFinished.connect([this](const gui::MouseEvent& e) { onDragFinished(e); }));
        _connections.emplace_back(o.cursorRefreshNeeded.connect([this] { updateCursor(); }));
    }
    return _isOverlayEnabled ? util::SharedPtr<FullOverlay>(_mouseOverlay) : util::SharedPtr<FullOverlay>();
}

util::SharedPtr<gui::Widget> ZoomAndPanControl::keyWidget()
{
    if (!_keyWidget) {
        util::SharedPtr<ZoomAndPanKeyWidget> keys(new ZoomAndPanKeyWidget);
        _connections.emplace_back(keys->spacePressed.connect([this] { enableOverlay(); }));
        _connections.emplace_back(keys->spaceReleased.connect([this] { disableOverlay(); }));
        _keyWidget = keys;
    }
    return _keyWidget;
}

bool ZoomAndPanControl::zoomedInBeyondFit() const
{
    return _pane && _pane->currentZoom() > _pane->fitZoom();
}

void ZoomAndPanControl::enableOverlay()
{
    ORU_ASSERT(!_isOverlayEnabled);
    // The state is set before the signal, because a listener that calls mouseOverlay() in answer
    // must get the overlay and not an empty pointer. Clearing _mouseUsed starts a new gesture: if
    // it is still false when space goes up, the hold was a tap.
    _isOverlayEnabled = true;
    _mouseUsed = false;
    updateCursor();
    overlayStateChanged.emit();
}

void ZoomAndPanControl::disableOverlay()
{
    ORU_ASSERT(_isOverlayEnabled);
    _isOverlayEnabled = false;
    overlayStateChanged.emit();
    // A tap of the space key without the mouse toggles between fit and the shown stage.
    if (!_mouseUsed)
        ensureButtons()->toggleZoom();
}

void ZoomAndPanControl::updateCursor()
{
    // Called for its side effect: it creates _mouseOverlay, which is used below without a check.
    mouseOverlay();
    // Zoom-in stays when there is no pane, the zoom is below fit or the buttons do not exist yet.
    // With fit at 0.5, a zoom of 1.0 shows the hand. At 0.5 itself a stage of 0.25 shows zoom-out,
    // since toggling would shrink the image, while a stage of 1.0 keeps zoom-in.
    std::uint32_t cursor = PanCursorZoomIn;
    if (_pane) {
        const double zoom = _pane->currentZoom();
        const double fit = _pane->fitZoom();
        if (zoom > fit)
            cursor = PanCursorHand;
        else if (zoom >= fit && _buttons && _buttons->currentStageFactor() <= fit)
            cursor = PanCursorZoomOut;
    }
    _mouseOverlay->setCursor(cursor);
}

std::uint32_t ZoomAndPanControl::overlayCursor() const
{
    return _mouseOverlay ? _mouseOverlay->mouseOverlay(0)->overlayCursor() : PanCursorPointer;
}

void ZoomAndPanControl::onMousePressed(const gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft)
        return;
    _mouseUsed = true;
    if (zoomedInBeyondFit())
        _mouseOverlay->setCursor(PanCursorGrab);
}

void ZoomAndPanControl::onDragStarted(const gui::MouseEvent&)
{
    if (!_mouseUsed || !_pane)
        return;
    // The centre is taken once per drag. onDragged() subtracts the whole distance from it each
    // time, so rounding errors do not add up.
    const math::GenRect<double> visible = _pane->visibleArea().get();
    _dragStartCenter = GuiVec2((visible.mins.x + visible.maxs.x) / 2, (visible.mins.y + visible.maxs.y) / 2);
}

void ZoomAndPanControl::onDragged(const gui::MouseEvent& e)
{
    // At fit or below nothing pans and _panned stays false, so releasing the button after such a
    // drag still acts as a click.
    if (!_mouseUsed || !zoomedInBeyondFit())
        return;
    _panned = true;
    // The image point under the pointer at the press stays under the pointer. One image pixel
    // covers `zoom` device units; the overlay's own units are converted through its scale, so the
    // pan is right whether the overlay rides on an image or covers the pane.
    GuiVec2 delta = e.position - e.secondPosition;
    const double zoom = _pane ? _pane->currentZoom() : 0.0;
    // A drag of 30 overlay units at an overlay scale of 2 covers 60 device units; at zoom 4 that
    // is 15 image pixels, so a centre x of 100 becomes 85. The x scale serves both axes. If
    // overlay 1 has no viewport, delta stays unconverted.
    if (MouseOverlay* o = _mouseOverlay ? _mouseOverlay->mouseOverlay(1) : nullptr) {
        const double deviceUnits = o->viewport() ? o->globalTransform().scale().x : 0.0;
        if (zoom > 0 && deviceUnits > 0)
            delta = delta * (deviceUnits / zoom);
    }
    const GuiVec2 centre = _dragStartCenter - delta;
    if (const util::SharedPtr<ApplicationController> controller = ApplicationController::instance())
        controller->zoomCenter = centre;
}

void ZoomAndPanControl::onDragFinished(const gui::MouseEvent&) {}

void ZoomAndPanControl::onMouseReleased(const gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft)
        return;
    // Set here as well, so a release whose press was not seen also keeps the space key from
    // toggling.
    _mouseUsed = true;
    if (_panned) {
        updateCursor();
    } else {
        // A click zooms into the clicked point, or returns to fit.
        const util::SharedPtr<ZoomAndPanControlButtonsImpl> buttons = ensureButtons();
        // The centre is written before the toggle, so the clicked point is already in place when
        // the zoom changes. Without a pane it is (-1, -1).
        if (const util::SharedPtr<ApplicationController> controller = ApplicationController::instance())
            controller->zoomCenter = _pane ? _pane->pointerImagePosition() : GuiVec2(-1, -1);
        buttons->toggleZoom();
    }
    _panned = false;
}

// --- ZoomAndPanKeyWidget -----------------------------------------------------------------------

ZoomAndPanKeyWidget::ZoomAndPanKeyWidget() : gui::Widget(false, true) {}

ZoomAndPanKeyWidget::~ZoomAndPanKeyWidget() = default;

void ZoomAndPanKeyWidget::viewportChanged(gui::GenericViewport* viewport)
{
    gui::Widget::viewportChanged(viewport);
    _connections.clear();
    // If space is held while the viewport changes, its release would no longer arrive from the old
    // one, so it is reported at once. Otherwise the pan mode would stay on and the next press
    // would trip the assertion in enableOverlay().
    if (_spaceDown) {
        _spaceDown = false;
        spaceReleased.emit();
    }
    if (!viewport)
        return;
    // These carry only the keys no focused widget used: a space typed into a field does not pan.
    _connections.emplace_back(viewport->keyPressed.connect([this](const gui::KeyEvent& e) { onKeyDown(e); }));
    _connections.emplace_back(viewport->keyReleased.connect([this](const gui::KeyEvent& e) { onKeyUp(e); }));
}

void ZoomAndPanKeyWidget::onKeyDown(const gui::KeyEvent& e)
{
    if (e.key != KeySpace || e.repeat)
        return;
    ORU_ASSERT(!_spaceDown);
    spacePressed.emit();
    _spaceDown = true;
}

void ZoomAndPanKeyWidget::onKeyUp(const gui::KeyEvent& e)
{
    // A release without a press seen here is dropped, such as that of a space a text field took.
    // This keeps the two signals in pairs, as the control's assertions demand.
    if (!_spaceDown || e.key != KeySpace)
        return;
    spaceReleased.emit();
    _spaceDown = false;
}

// --- MouseOverlay ------------------------------------------------------------------------------

MouseOverlay::MouseOverlay() : gui::Widget(false, true) {}

MouseOverlay::~MouseOverlay() = default;

bool MouseOverlay::mouseDown(gui::MouseButtonEvent& e)
{
    GuiVec2 p = e.position;
    const gui::GuiVec2 s = size();
    // A press at (50, 25) on an overlay of 200 by 100 becomes (0.25, 0.25). Without a size the raw
    // position goes out, which avoids dividing by zero.
    if (s.x > 0 && s.y > 0)
        p = GuiVec2(p.x / s.x, p.y / s.y);
    positionClicked.emit(p);
    mousePressed.emit(gui::MouseButtonEvent(e));
    return false;
}

bool MouseOverlay::mouseUp(gui::MouseButtonEvent& e)
{
    mouseReleased.emit(gui::MouseButtonEvent(e));
    return false;
}

bool MouseOverlay::dragStart(gui::MouseEvent& e)
{
    dragStarted.emit(gui::MouseEvent(e));
    return false;
}

bool MouseOverlay::dragMove(gui::MouseEvent& e)
{
    dragged.emit(gui::MouseEvent(e));
    return false;
}

bool MouseOverlay::dragEnd(gui::MouseEvent& e)
{
    dragFinished.emit(gui::MouseEvent(e));
    return false;
}

void MouseOverlay::viewportChanged(gui::GenericViewport* viewport)
{
    gui::Widget::viewportChanged(viewport);
    _connections.clear();
    if (!viewport)
        return;
    // A cursor chosen while there was no viewport was stored but not shown, so it is applied now.
    setCursor(_cursorId);
    _connections.emplace_back(viewport->activated.connect([this] { cursorRefreshNeeded.emit(); }));
    _connections.emplace_back(viewport->deactivated.connect([this] { cursorRefreshNeeded.emit(); }));
}

void MouseOverlay::setOverlayCursor(std::uint32_t id)
{
    _cursorId = id;
    if (viewport())
        setCursor(id);
}

// --- SharedMouseOverlay ------------------------------------------------------------------------

SharedMouseOverlay::SharedMouseOverlay()
{
    for (int i = 0; i < 2; ++i) {
        util::SharedPtr<MouseOverlay> overlay(new MouseOverlay);
        _overlayWidgets[i] = overlay;
        _holders[i] = util::SharedPtr<gui::Widget>(new gui::Widget(false, true));
        _holders[i]->addChild(overlay.get());
        addChild(_holders[i].get());
        MouseOverlay& o = *overlay;
        _connections.emplace_back(o.positionClicked.connect([this](const GuiVec2& p) { positionClicked.emit(p); }));
        _connections.emplace_back(
            o.mousePressed.connect([this](const gui::MouseButtonEvent& e) { mousePressed.emit(e); }));
        _connections.emplace_back(
            o.mouseReleased.connect([this](const gui::MouseButtonEvent& e) { mouseReleased.emit(e); }));
        _connections.emplace_back(o.dragStarted.connect([this](const gui::MouseEvent& e) { dragStarted.emit(e); }));
        _connections.emplace_back(o.dragged.connect([this](const gui::MouseEvent& e) { dragged.emit(e); }));
        _connections.emplace_back(o.dragFinished.connect([this](const gui::MouseEvent& e) { dragFinished.emit(e); }));
        _connections.emplace_back(o.cursorRefreshNeeded.connect([this] { cursorRefreshNeeded.emit(); }));
    }
}

SharedMouseOverlay::~SharedMouseOverlay()
{
    // The connections go first. Then the widget tree is taken apart while the arrays still own the
    // widgets, so no parent keeps a pointer to a deleted child.
    _connections.clear();
    for (int i = 0; i < 2; ++i) {
        if (_holders[i]) {
            _holders[i]->removeAllChildren();
            removeChild(_holders[i].get());
        }
    }
}

void SharedMouseOverlay::onResized()
{
    FullOverlay::onResized();
    // Holders nobody placed on an image cover the whole overlay, so the pan input still arrives.
    for (int i = 0; i < 2; ++i) {
        if (!_holders[i])
            continue;
        if (_holders[i]->size() == GuiVec2(0, 0))
            _holders[i]->resize(size());
        // The overlay fills its holder, so the position that mouseDown() sends out is relative to
        // the holder.
        if (MouseOverlay* o = mouseOverlay(i))
            o->resize(_holders[i]->size());
    }
}

void SharedMouseOverlay::setCursor(std::uint32_t id)
{
    for (int i = 0; i < 2; ++i)
        if (MouseOverlay* o = mouseOverlay(i))
            o->setOverlayCursor(id);
}

MouseOverlay* SharedMouseOverlay::mouseOverlay(int index) const
{
    // The cast holds because the constructor puts nothing but MouseOverlay objects into the array.
    // The index must be 0 or 1.
    return static_cast<MouseOverlay*>(_overlayWidgets[index].get());
}

} // namespace oru::plugin_common
