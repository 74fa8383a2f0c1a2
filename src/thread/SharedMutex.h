#pragma once

#include "thread/Condition.h"
#include "sync/Mutex.h"

#include <cstdint>

namespace oru::thread {

// Reader/writer lock. Once a writer waits, readers that arrive later wait behind it and the writer
// waits only for the readers already inside, so a stream of readers cannot starve a writer.
// Not recursive in either mode.
class SharedMutex
{
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lockShared();
    void unlockShared();
    // False when a writer holds or waits for the lock.
    bool tryLockShared();
    void lock();
    void unlock();
    // Only when no writer holds or waits and no reader holds the lock.
    bool tryLock();

private:
    sync::Mutex _inner;
    Condition _changed;
    int32_t _readers = 0; // readers holding the lock
    bool _writer = false; // a writer holds the lock
    int32_t _waitingWriters = 0;
};

// A scoped hold of a SharedMutex: shared for reading, exclusive for writing.
template <bool Exclusive> class SharedMutexLock
{
public:
    explicit SharedMutexLock(SharedMutex& mutex, bool lockNow = true);
    ~SharedMutexLock();
    SharedMutexLock(const SharedMutexLock&) = delete;
    SharedMutexLock& operator=(const SharedMutexLock&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool locked() const { return _locked; }

private:
    SharedMutex* _mutex;
    bool _locked = false;
};

using ReadLock = SharedMutexLock<false>;
using WriteLock = SharedMutexLock<true>;

} // namespace oru::thread
