#pragma once
// Nested write and read locks of the control points' filter on the GUI thread. Only the outermost
// lock of each kind reaches the filter's own lock; the end of the outermost write lock is signalled
// after the filter is released, so slots may lock again.

#include "guiext/zonepin/IControlPointFilter.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::guiext {

class FilterLocker
{
public:
    using Filter = IControlPointFilter;

    explicit FilterLocker(util::SharedPtr<Filter> filter);
    FilterLocker(const FilterLocker&) = delete;
    FilterLocker& operator=(const FilterLocker&) = delete;
    ~FilterLocker();

    util::SharedPtr<Filter> filter() const { return _filter; }

    Filter* lockWrite();
    void unlockWrite();
    Filter* lockRead();
    void unlockRead();

    // Holds a write lock (Write) or a read lock until unlocked or destroyed.
    template <bool Write> class ScopedLock
    {
    public:
        explicit ScopedLock(const util::SharedPtr<FilterLocker>& locker);
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        ~ScopedLock() { unlock(); }
        Filter* filter() const { return _filter; }
        void unlock();

    private:
        util::SharedPtr<FilterLocker> _locker;
        Filter* _filter = nullptr;
        bool _held = false;
    };
    using WriteLock = ScopedLock<true>;
    using ReadLock = ScopedLock<false>;

    util::Signal<> writeUnlocked;

private:
    util::SharedPtr<Filter> _filter;
    util::SharedPtr<Filter> _writeFilter;
    util::SharedPtr<Filter> _readFilter;
    int32_t _writeCount = 0;
    int32_t _readCount = 0;
};

} // namespace oru::guiext
