#pragma once

namespace boost {
class condition_variable;
}

namespace oru::sync {
class ScopedLock;
}

namespace oru::thread {

// Condition variable used with a ScopedLock holding the mutex that guards the predicate.
// Both waits are interruption points: an interrupted wait re-acquires the mutex and throws
// ThreadInterruptedException. Callers test their predicate in a loop.
class Condition
{
public:
    Condition();
    ~Condition();

    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    void wait(sync::ScopedLock& lock);
    // Seconds truncated to whole milliseconds; false when the time ran out.
    bool timedWait(sync::ScopedLock& lock, double seconds);
    void notifyOne();
    void notifyAll();

private:
    boost::condition_variable* _cond;
};

} // namespace oru::thread
