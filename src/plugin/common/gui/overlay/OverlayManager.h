#pragma once
// The stack of on-image control lists over the preview; its front list is the one on display.
// Ids start at 1 and are never reused; 0 means no list. The manager does not own the controls.

#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class OICInterface;

using OverlayList = std::vector<OICInterface*>;
using OverlayListId = int64_t;

class OverlayManager
{
public:
    virtual ~OverlayManager() = default;

    // The new list becomes the front list and is announced.
    virtual OverlayListId AddOverlayList(const OverlayList& list) = 0;
    // Unknown ids are logged and change nothing.
    virtual void RemoveOverlayList(OverlayListId id) = 0;
    virtual void PushOverlayListToFront(OverlayListId id) = 0;
    virtual OverlayListId GetFrontOverlayListId() const = 0;
    // Called with the front list whenever it changes (an empty list when the stack empties).
    virtual util::Connection ConnectFrontListChanged(util::Function1<void, const OverlayList&> slot) = 0;
};

} // namespace oru::plugin_common
