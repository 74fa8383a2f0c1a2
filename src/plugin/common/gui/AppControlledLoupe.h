#pragma once
// The loupe of the "Loupe" tab: it shows the current image around the point under the pointer while
// the pointer is over the preview, stays put while the pin tool locks it, and marks the pointer's
// spot with a cross-hair. Everything it shows comes from the application controller.

#include "plugin/common/gui/LoupeBase.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::plugin_common {

class ApplicationController;

class AppControlledLoupe : public LoupeBase
{
public:
    // The controller must exist; the loupe follows it without keeping it alive.
    explicit AppControlledLoupe(const util::SharedPtr<ApplicationController>& controller);
    ~AppControlledLoupe() override;

    gui::Widget* crossHair() const { return _crossHair.get(); }
    // Tests look at it: present only while the pointer is over one of the preview images.
    bool isTracking() const { return _tracking.connected(); }

private:
    void onPointerOverImageChanged(int state);
    void onPinToolStateChanged(int state);
    void placeCrossHair();

    util::WeakPtr<ApplicationController> _appController;
    std::unique_ptr<gui::Widget> _crossHair;
    std::vector<util::ScopedConnection> _connections;
    util::ScopedConnection _tracking;
};

} // namespace oru::plugin_common
