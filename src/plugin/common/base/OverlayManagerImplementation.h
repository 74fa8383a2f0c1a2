#pragma once
// The application controller's overlay manager.

#include "plugin/common/gui/overlay/OverlayManager.h"

#include <memory>

namespace oru::plugin_common {

class ApplicationController;

class OverlayManagerImplementation : public OverlayManager
{
public:
    // Listens to the controller's image-available value: when the image goes away the front list
    // is announced again.
    explicit OverlayManagerImplementation(ApplicationController& controller);
    OverlayManagerImplementation(const OverlayManagerImplementation&) = delete;
    OverlayManagerImplementation& operator=(const OverlayManagerImplementation&) = delete;
    ~OverlayManagerImplementation() override;

    OverlayListId AddOverlayList(const OverlayList& list) override;
    void RemoveOverlayList(OverlayListId id) override;
    void PushOverlayListToFront(OverlayListId id) override;
    OverlayListId GetFrontOverlayListId() const override;
    util::Connection ConnectFrontListChanged(util::Function1<void, const OverlayList&> slot) override;

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace oru::plugin_common
