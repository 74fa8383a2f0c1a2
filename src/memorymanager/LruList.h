#pragma once
// A list of memory objects from the least to the most recently used, the order in which the
// manager writes them behind and drops them. Internal to the manager.

#include "memorymanager/MemoryObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace oru::memorymanager {

struct LruList
{
    std::mutex mutex;
    MemoryObject* oldest = nullptr;
    MemoryObject* newest = nullptr;
    std::atomic<std::uint64_t> totalPages{0};

    // All called with this list's mutex held.
    void unlink(MemoryObject* o)
    {
        if (o->older)
            o->older->newer = o->newer;
        else
            oldest = o->newer;
        if (o->newer)
            o->newer->older = o->older;
        else
            newest = o->older;
        o->newer = o->older = nullptr;
    }
    void linkNewest(MemoryObject* o)
    {
        o->older = newest;
        o->newer = nullptr;
        if (newest)
            newest->newer = o;
        else
            oldest = o;
        newest = o;
    }
    void linkOldest(MemoryObject* o)
    {
        o->newer = oldest;
        o->older = nullptr;
        if (oldest)
            oldest->older = o;
        else
            newest = o;
        oldest = o;
    }
};

} // namespace oru::memorymanager
