#pragma once
// Slots that other threads run reach their object only through a guard that outlives it: the
// object clears the flag under the mutex before it goes, so a slot that a worker is already in
// either finished its look at the object or sees the flag down.

#include "sync/Mutex.h"

namespace oru::guiext {

struct SlotGuard
{
    sync::Mutex mutex;
    bool alive = true;

    void retire()
    {
        sync::ScopedLock lock(mutex);
        alive = false;
    }
};

} // namespace oru::guiext
