#pragma once
// Lets the undoable control-point overlay take part in the on-image control container like every
// other control: a press on the image background activates it, activating another control
// deselects every point, and it hides and shows with the others. The wrapper owns the overlay.

#include "plugin/common/gui/overlay/OICInterface.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class UndoControlPointOverlay;

class ControlPointOverlayWrapper : public OICInterface
{
public:
    // Takes the overlay over; its fade hooks stop showing and hiding the point widgets.
    explicit ControlPointOverlayWrapper(UndoControlPointOverlay* overlay);
    ~ControlPointOverlayWrapper() override;

    void setContainer(guiext::IOnImageControlContainer* container) override;
    void refresh() override;
    void setVisible(bool shown) override;
    bool isVisible() const override;
    void containerChanged(guiext::IOnImageControlContainer* container) override;
    gui::Widget* widget() override;
    gui::Widget* controlWidget() override;
    void setSharedData(util::SharedPtr<void> data) override;

    void updateParameterRanges() override {}
    util::Connection connectPressed(PressedSlot slot) override;
    void keepConnection(util::ScopedConnection) override {}
    void setActive(bool active) override;
    bool isActive() const override { return _active; }
    void addMirror(OICInterface*) override {}
    void removeMirror(OICInterface*) override {}
    void setRaiseOnActivate(bool) override {}
    bool raisesOnActivate() const override { return false; }
    void setAutoHide(bool autoHide) override { _autoHide = autoHide; }
    bool autoHides() const override { return _autoHide; }

    const util::SharedPtr<UndoControlPointOverlay>& overlay() const { return _overlay; }

private:
    util::SharedPtr<UndoControlPointOverlay> _overlay;
    bool _active = true;
    bool _autoHide = true;
};

} // namespace oru::plugin_common
