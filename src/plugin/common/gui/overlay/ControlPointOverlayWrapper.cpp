/*
 * Adapts a control point overlay to the on-image control interface by forwarding calls to it. The
 * overlay may be null: calls then do nothing, and queries return false, a null widget or an empty
 * connection. Only the active flag is kept in the wrapper itself.
 */
#include "plugin/common/gui/overlay/ControlPointOverlayWrapper.h"

#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"

namespace oru::plugin_common {

ControlPointOverlayWrapper::ControlPointOverlayWrapper(UndoControlPointOverlay* overlay) : _overlay(overlay)
{
    if (_overlay)
        _overlay->setFollowFade(false);
}

ControlPointOverlayWrapper::~ControlPointOverlayWrapper() = default;

// The overlay keeps the container; the wrapper's own pointer stays null.
void ControlPointOverlayWrapper::setContainer(guiext::IOnImageControlContainer* container)
{
    if (_overlay)
        _overlay->setContainer(container);
}

void ControlPointOverlayWrapper::refresh()
{
    if (_overlay)
        _overlay->refresh();
}

void ControlPointOverlayWrapper::setVisible(bool shown)
{
    if (_overlay)
        _overlay->setShown(shown);
}

bool ControlPointOverlayWrapper::isVisible() const
{
    // A missing overlay counts as hidden.
    return _overlay && _overlay->isShown();
}

void ControlPointOverlayWrapper::containerChanged(guiext::IOnImageControlContainer* container)
{
    if (_overlay)
        _overlay->containerChanged(container);
}

gui::Widget* ControlPointOverlayWrapper::widget()
{
    return _overlay.get();
}

// The overlay serves as both the outer widget and the control widget, so both getters return the
// same pointer.
gui::Widget* ControlPointOverlayWrapper::controlWidget()
{
    return _overlay.get();
}

void ControlPointOverlayWrapper::setSharedData(util::SharedPtr<void> data)
{
    if (_overlay)
        _overlay->setSharedData(std::move(data));
}

util::Connection ControlPointOverlayWrapper::connectPressed(PressedSlot slot)
{
    // Without an overlay the slot is dropped, and the caller gets a connection tied to nothing.
    if (!_overlay)
        return util::Connection();
    return _overlay->backgroundPressed.connect(std::move(slot));
}

void ControlPointOverlayWrapper::setActive(bool active)
{
    // The flag is stored even without an overlay. Deactivating also clears the selected points,
    // and activating again does not bring that selection back.
    _active = active;
    if (!active && _overlay)
        _overlay->selectNone();
}

} // namespace oru::plugin_common
