/*
 * Keeps a button in step with the controller's pinToolState, which is the real state; the checked
 * look just mirrors it. A toggle moves that state on, and its OnChange signal brings the new look
 * back. A mouse release elsewhere in the viewport cancels picking.
 */
#include "plugin/common/gui/PinToolButton.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "plugin/common/core/ApplicationController.h"

namespace oru::plugin_common {

// May return null after the assertion, so callers test the result.
util::SharedPtr<ApplicationController> PinToolButton::controller() const
{
    auto c = _appController.lock();
    ORU_ASSERT_MSG(c, "apctrl");
    return c;
}

PinToolButton::PinToolButton(const text::FastString& caption, const text::FastString& partName,
                             const text::FastString& metricsName, bool acceptsFocus,
                             const util::SharedPtr<ApplicationController>& controller)
    : gui::Pusher(caption, partName, metricsName, acceptsFocus), _appController(controller)
{
    _checked = false;
    _checkable = true;
    setAutoSize(true);
    ORU_ASSERT_MSG(controller, "apctrl");
    if (controller)
        _stateConnection = controller->pinToolState.OnChange.connect([this] { onPinToolStateChanged(); });
}

PinToolButton::~PinToolButton()
{
    if (_releaseConnection.connected())
        _releaseConnection.disconnect();
    _stateConnection = util::ScopedConnection();
}

// Drops the old viewport's signal first, so a moved button does not react to releases there.
void PinToolButton::viewportChanged(gui::GenericViewport* viewport)
{
    gui::Pusher::viewportChanged(viewport);
    if (_releaseConnection.connected())
        _releaseConnection.disconnect();
    _releaseConnection = util::Connection();
    if (viewport)
        _releaseConnection = viewport->mouseReleased.connect([this](const gui::MouseEvent&) { onViewportMouseRelease(); });
}

void PinToolButton::emitCheckedChanged()
{
    cyclePinToolState();
}

// Picking looks unchecked, like FollowMouse; only Locked shows as checked.
void PinToolButton::onPinToolStateChanged()
{
    auto c = controller();
    const bool locked = c && c->pinToolState.get() == ApplicationController::Locked;
    _checked = locked;
    OnCheckedChanged.emit(locked);
    updateState();
}

// FollowMouse goes to Picking, while Picking and Locked both go back to FollowMouse. Locked is
// never set here.
void PinToolButton::cyclePinToolState()
{
    auto c = controller();
    if (c) {
        const int state = int(c->pinToolState.get());
        if (state == ApplicationController::Locked || state == ApplicationController::Picking) {
            c->pinToolState.set(ApplicationController::FollowMouse);
            OnCheckedChanged.emit(false);
        } else if (state == ApplicationController::FollowMouse) {
            c->pinToolState.set(ApplicationController::Picking);
        }
    }
    updateState();
}

void PinToolButton::onViewportMouseRelease()
{
    auto c = controller();
    gui::GenericViewport* vp = viewport();
    if (!c || !vp)
        return;
    // A release over the button itself is left out, as the click already cycles the state. If the
    // state has become Locked by now, it stays so.
    if (vp->hoverWidget() != this && c->pinToolState.get() == ApplicationController::Picking)
        cyclePinToolState();
}

} // namespace oru::plugin_common
