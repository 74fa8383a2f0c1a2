#pragma once
// Runs a task on the default thread pool a fixed delay after the last trigger: a trigger cancels a
// run that is scheduled but has not started and schedules a new one; a run that has started
// completes. With a maximum wait, a burst of triggers cannot postpone the run beyond it.

#include "util/Function.h"
#include "util/SharedPtr.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace oru::thread {

class IThreadPool;
class Task;

class DelayedExecutor
{
public:
    // maxWaitSeconds 0: no maximum. pool null: the default pool.
    DelayedExecutor(const util::Function0<void>& task, double delaySeconds, int priority, double maxWaitSeconds,
                    IThreadPool* pool = nullptr);
    DelayedExecutor(const DelayedExecutor&) = delete;
    DelayedExecutor& operator=(const DelayedExecutor&) = delete;
    // Stops: cancels the scheduled run and waits for a running one.
    ~DelayedExecutor();

    // Callers may hold it around trigger to order their triggers with their own state.
    std::recursive_mutex& mutex() { return _mutex; }
    void trigger(bool immediate = false);
    void stop();
    // Runs scheduled or running (tests).
    bool isPending();

private:
    void run();

    std::recursive_mutex _mutex;
    util::Function0<void> _task;
    double _delay;
    int _priority;
    double _maxWait;
    IThreadPool* _pool;
    bool _stopped = false;
    bool _burstOpen = false;
    std::chrono::steady_clock::time_point _burstStart;
    std::vector<util::SharedPtr<Task>> _tasks;
};

} // namespace oru::thread
