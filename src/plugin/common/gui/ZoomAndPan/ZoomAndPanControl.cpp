/*
 * Creates the zoom and pan control for an edit pane and makes the newest one reachable through a
 * static weak pointer. Both create() overloads end in the same registration step, and instance()
 * reads what that step stored. The key widget and the mouse overlay pass viewport changes on to
 * gui::Widget.
 */
#include "plugin/common/gui/ZoomAndPan/ZoomAndPanControl.h"

#include "plugin/common/gui/ZoomAndPan/ImageNavigator.h"
#include "plugin/common/gui/ZoomAndPan/ZoomAndPanControlButtonImpl.h"

namespace oru::plugin_common {

// Weak, so that this static does not keep a control alive; the callers of create() own it.
util::WeakPtr<ZoomAndPanControlInterface> ZoomAndPanControlInterface::_sref;

ZoomAndPanControlInterface::~ZoomAndPanControlInterface() = default;

util::SharedPtr<ZoomAndPanControlInterface> ZoomAndPanControlInterface::create(
    const util::SharedPtr<PluginEditPane>& pane, const ZoomFactorList& stages)
{
    util::SharedPtr<ZoomAndPanControlInterface> control(new ZoomAndPanControl(pane, stages));
    // Each call replaces the registered control, so instance() answers with the one created last
    // even while an earlier one is still in use. While the new control's constructor runs, the
    // previous entry is still in place.
    _sref = control;
    return control;
}

util::SharedPtr<ZoomAndPanControlInterface> ZoomAndPanControlInterface::create(
    const util::SharedPtr<PluginEditPane>& pane)
{
    // Delegates to the other overload so that this control is registered as well.
    return create(pane, ZoomFactorList(true));
}

ZoomAndPanControl::ZoomAndPanControl(const util::SharedPtr<PluginEditPane>& pane, const ZoomFactorList& stages)
    : _stages(stages), _pane(pane)
{
}

ZoomAndPanControl::~ZoomAndPanControl() = default;

util::SharedPtr<ZoomAndPanControlInterface> ZoomAndPanControl::instance()
{
    // Empty before the first create() and again once the registered control has been destroyed, so
    // test the result. The returned pointer keeps the control alive for as long as the caller
    // holds it.
    return _sref.lock();
}

util::SharedPtr<ZoomAndPanControlButtonInterface> ZoomAndPanControl::buttons() { return {}; }
util::SharedPtr<ImageNavigator> ZoomAndPanControl::navigator() { return {}; }
util::SharedPtr<FullOverlay> ZoomAndPanControl::mouseOverlay() { return {}; }
util::SharedPtr<gui::Widget> ZoomAndPanControl::keyWidget() { return {}; }
void ZoomAndPanControl::enableOverlay() {}
void ZoomAndPanControl::disableOverlay() {}
void ZoomAndPanControl::updateCursor() {}
void ZoomAndPanControl::onMousePressed(const gui::MouseButtonEvent&) {}
void ZoomAndPanControl::onMouseReleased(const gui::MouseButtonEvent&) {}
void ZoomAndPanControl::onDragStarted(const gui::MouseEvent&) {}
void ZoomAndPanControl::onDragged(const gui::MouseEvent&) {}
void ZoomAndPanControl::onDragFinished(const gui::MouseEvent&) {}
std::uint32_t ZoomAndPanControl::overlayCursor() const { return 0; }
bool ZoomAndPanControl::zoomedInBeyondFit() const { return false; }
util::SharedPtr<ZoomAndPanControlButtonsImpl> ZoomAndPanControl::ensureButtons() { return _buttons; }

ZoomAndPanKeyWidget::ZoomAndPanKeyWidget() : gui::Widget(false, true) {}
ZoomAndPanKeyWidget::~ZoomAndPanKeyWidget() = default;
void ZoomAndPanKeyWidget::viewportChanged(gui::GenericViewport* viewport) { gui::Widget::viewportChanged(viewport); }
void ZoomAndPanKeyWidget::onKeyDown(const gui::KeyEvent&) {}
void ZoomAndPanKeyWidget::onKeyUp(const gui::KeyEvent&) {}

MouseOverlay::MouseOverlay() : gui::Widget(false, true) {}
MouseOverlay::~MouseOverlay() = default;
bool MouseOverlay::mouseDown(gui::MouseButtonEvent&) { return false; }
bool MouseOverlay::mouseUp(gui::MouseButtonEvent&) { return false; }
bool MouseOverlay::dragStart(gui::MouseEvent&) { return false; }
bool MouseOverlay::dragMove(gui::MouseEvent&) { return false; }
bool MouseOverlay::dragEnd(gui::MouseEvent&) { return false; }
void MouseOverlay::viewportChanged(gui::GenericViewport* viewport) { gui::Widget::viewportChanged(viewport); }
void MouseOverlay::setOverlayCursor(std::uint32_t id) { _cursorId = id; }

} // namespace oru::plugin_common
