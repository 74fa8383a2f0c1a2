#pragma once
#include "assert/Assert.h"

namespace boost {
class mutex;
}

namespace oru::sync {

// Non-recursive mutex: a thread that locks a Mutex it already holds blocks for ever.
// The lock state lives on the heap so that embedding a mutex costs one pointer and no Boost header.
class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();
    bool tryLock();

    // For the condition variable of the thread module, which waits on the same lock state.
    boost::mutex& native() { return *_state; }

private:
    boost::mutex* _state;
};

class ScopedLock
{
public:
    explicit ScopedLock(Mutex& mutex) : _mutex(&mutex), _locked(true) { _mutex->lock(); }
    ~ScopedLock()
    {
        if (_locked)
            _mutex->unlock();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    void lock()
    {
        ORU_ASSERT(!_locked);
        _mutex->lock();
        _locked = true;
    }
    void unlock()
    {
        // Releasing a mutex this guard does not hold would release someone else's lock.
        if (!ORU_VERIFY(_locked))
            return;
        _mutex->unlock();
        _locked = false;
    }
    bool tryLock()
    {
        ORU_ASSERT(!_locked);
        if (!_mutex->tryLock())
            return false;
        _locked = true;
        return true;
    }
    bool locked() const { return _locked; }
    Mutex& mutex() const { return *_mutex; }

private:
    Mutex* _mutex;
    bool _locked;
};

} // namespace oru::sync
