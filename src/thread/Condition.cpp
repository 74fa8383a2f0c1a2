/*
 * Lets callers wait on a boost condition variable with a mutex their ScopedLock already holds.
 * Both waits lend that mutex to a temporary boost lock and turn boost's interruption exception
 * into ThreadInterruptedException.
 */
#include "thread/Condition.h"

#include "thread/ThreadInterruptedException.h"
#include "sync/Mutex.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace oru::thread {

namespace {

// Borrows the guard's lock for the duration of a wait without taking ownership of it.
struct AdoptedLock
{
    explicit AdoptedLock(sync::ScopedLock& lock) : lock(lock.mutex().native(), boost::adopt_lock) {}
    // Detaches without unlocking, on return and on exception alike; otherwise the mutex would be
    // unlocked here and again by the caller's guard.
    ~AdoptedLock() { lock.release(); }
    boost::unique_lock<boost::mutex> lock;
};

} // namespace

Condition::Condition() : _cond(new boost::condition_variable) {}

Condition::~Condition()
{
    delete _cond;
}

void Condition::wait(sync::ScopedLock& lock)
{
    AdoptedLock adopted(lock);
    try {
        _cond->wait(adopted.lock);
    } catch (const boost::thread_interrupted&) {
        throw ThreadInterruptedException();
    }
}

bool Condition::timedWait(sync::ScopedLock& lock, double seconds)
{
    // 0.0015 s becomes 1 ms; zero, negative and NaN become 0.
    const long long ms = seconds > 0 ? static_cast<long long>(seconds * 1000.0) : 0;
    AdoptedLock adopted(lock);
    try {
        return _cond->wait_for(adopted.lock, boost::chrono::milliseconds(ms)) == boost::cv_status::no_timeout;
    } catch (const boost::thread_interrupted&) {
        throw ThreadInterruptedException();
    }
}

void Condition::notifyOne()
{
    _cond->notify_one();
}

void Condition::notifyAll()
{
    _cond->notify_all();
}

} // namespace oru::thread
