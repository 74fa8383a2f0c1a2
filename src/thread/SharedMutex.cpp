/*
 * Keeps a reader count, a writer flag and a count of waiting writers under _inner, which is held
 * only while these are read or changed, not for as long as a caller has the lock. Readers and
 * writers sleep on the same condition, so a release wakes them all and each tests again whether it
 * may enter.
 */
#include "thread/SharedMutex.h"

#include "assert/Assert.h"

namespace oru::thread {

void SharedMutex::lockShared()
{
    sync::ScopedLock lock(_inner);
    // Waiting writers go first: otherwise a stream of readers could keep one out for ever.
    while (_writer || _waitingWriters > 0) {
        _changed.wait(lock);
    }
    ++_readers;
}

void SharedMutex::unlockShared()
{
    sync::ScopedLock lock(_inner);
    ORU_ASSERT(_readers > 0);
    // Only writers wait for readers, and they need the count at zero: of three readers, the first
    // two leave without waking anyone.
    if (--_readers == 0) {
        _changed.notifyAll();
    }
}

bool SharedMutex::tryLockShared()
{
    sync::ScopedLock lock(_inner);
    if (_writer || _waitingWriters > 0) {
        return false;
    }
    ++_readers;
    return true;
}

void SharedMutex::lock()
{
    sync::ScopedLock lock(_inner);
    // Counted before the wait, so that readers arriving from now on hold back.
    ++_waitingWriters;
    try {
        while (_writer || _readers > 0) {
            _changed.wait(lock);
        }
    } catch (...) {
        // An interrupted writer leaves the line; readers held back for it may go on.
        --_waitingWriters;
        _changed.notifyAll();
        throw;
    }
    --_waitingWriters;
    _writer = true;
}

void SharedMutex::unlock()
{
    sync::ScopedLock lock(_inner);
    ORU_ASSERT(_writer);
    _writer = false;
    _changed.notifyAll();
}

bool SharedMutex::tryLock()
{
    sync::ScopedLock lock(_inner);
    // A waiting writer counts too, so this cannot overtake it.
    if (_writer || _readers > 0 || _waitingWriters > 0) {
        return false;
    }
    _writer = true;
    return true;
}

template <bool Exclusive>
SharedMutexLock<Exclusive>::SharedMutexLock(SharedMutex& mutex, bool lockNow) : _mutex(&mutex)
{
    if (lockNow) {
        lock();
    }
}

template <bool Exclusive> SharedMutexLock<Exclusive>::~SharedMutexLock()
{
    if (_locked) {
        unlock();
    }
}

template <bool Exclusive> void SharedMutexLock<Exclusive>::lock()
{
    ORU_ASSERT(!_locked);
    if constexpr (Exclusive)
        _mutex->lock();
    else
        _mutex->lockShared();
    // Set only once the mutex is held: when an interrupted wait throws, the destructor has nothing
    // to release.
    _locked = true;
}

template <bool Exclusive> void SharedMutexLock<Exclusive>::unlock()
{
    ORU_ASSERT(_locked);
    if constexpr (Exclusive)
        _mutex->unlock();
    else
        _mutex->unlockShared();
    _locked = false;
}

template <bool Exclusive> bool SharedMutexLock<Exclusive>::tryLock()
{
    ORU_ASSERT(!_locked);
    if (!(Exclusive ? _mutex->tryLock() : _mutex->tryLockShared())) {
        return false;
    }
    _locked = true;
    return true;
}

// The member bodies are in this file, so both modes are instantiated here for its users to link
// against.
template class SharedMutexLock<false>;
template class SharedMutexLock<true>;

} // namespace oru::thread
