/*
 * Counts nested locks and keeps at most one live handle to the filter: exclusive while a write
 * lock is held, otherwise shared while a read lock is. Both counts decide which, so every lock
 * call needs its matching unlock.
 */
#include "guiext/zonepin/FilterLocker.h"

#include "assert/Assert.h"

namespace oru::guiext {

FilterLocker::FilterLocker(util::SharedPtr<Filter> filter) : _filter(std::move(filter)) {}

FilterLocker::~FilterLocker()
{
    ORU_ASSERT_MSG(_writeCount == 0 && _readCount == 0, "FilterLocker destroyed while locks are still being held");
}

FilterLocker::Filter* FilterLocker::lockWrite()
{
    if (_writeCount == 0) {
        // A shared lock cannot be raised in place: give it up first.
        _readFilter.reset();
        _writeFilter = _filter->lock();
    }
    ++_writeCount;
    return _writeFilter.get();
}

void FilterLocker::unlockWrite()
{
    if (_writeCount-- != 1)
        return;
    _writeFilter.reset();
    // Reads still open get a shared handle back before the signal: with one read open, the write
    // count going 1 to 0 refills _readFilter.
    if (_readCount > 0)
        _readFilter = _filter->lockShared();
    writeUnlocked.emit();
}

FilterLocker::Filter* FilterLocker::lockRead()
{
    Filter* result;
    // A read inside a write borrows the exclusive handle and only raises the count.
    if (_writeFilter)
        result = _writeFilter.get();
    else {
        if (_readCount == 0)
            _readFilter = _filter->lockShared();
        result = _readFilter.get();
    }
    ++_readCount;
    return result;
}

void FilterLocker::unlockRead()
{
    if (_readCount-- == 1 && _readFilter)
        _readFilter.reset();
}

template <bool Write>
FilterLocker::ScopedLock<Write>::ScopedLock(const util::SharedPtr<FilterLocker>& locker) : _locker(locker)
{
    _filter = Write ? _locker->lockWrite() : _locker->lockRead();
    _held = true;
}

template <bool Write> void FilterLocker::ScopedLock<Write>::unlock()
{
    if (!_held)
        return;
    // Cleared first, so a writeUnlocked slot that calls unlock() again returns at once.
    _held = false;
    _filter = nullptr;
    if (Write)
        _locker->unlockWrite();
    else
        _locker->unlockRead();
}

template class FilterLocker::ScopedLock<true>;
template class FilterLocker::ScopedLock<false>;

} // namespace oru::guiext
