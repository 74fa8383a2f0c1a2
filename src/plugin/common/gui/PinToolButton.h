#pragma once
// The thumbtack of the loupe tab. It shows and changes the controller's pin-tool state (0 locked,
// 1 following the mouse, 2 armed): checked exactly while the loupe is locked; a click unlocks a
// locked loupe or arms the tool; a release anywhere else in the window while armed disarms it.

#include "gui/Pusher.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class ApplicationController;

class PinToolButton : public gui::Pusher
{
public:
    PinToolButton(const text::FastString& caption, const text::FastString& partName,
                  const text::FastString& metricsName, bool acceptsFocus,
                  const util::SharedPtr<ApplicationController>& controller);
    ~PinToolButton() override;

    void viewportChanged(gui::GenericViewport* viewport) override;
    // Cycles the controller's state instead of emitting.
    void emitCheckedChanged() override;

    bool isChecked() const { return _checked; }
    void onPinToolStateChanged();
    void cyclePinToolState();
    void onViewportMouseRelease();

private:
    // The controller must exist while the button does.
    util::SharedPtr<ApplicationController> controller() const;

    util::WeakPtr<ApplicationController> _appController;
    util::Connection _releaseConnection;
    util::ScopedConnection _stateConnection;
};

} // namespace oru::plugin_common
