#pragma once

#include "thread/Task.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::thread {

using TaskPtr = util::SharedPtr<Task>;

// Submits, starts, cancels and waits for tasks. Every operation may be called from any thread,
// also from a task running on the same pool.
class IThreadPool
{
public:
    IThreadPool() = default;
    IThreadPool(const IThreadPool&) = delete;
    IThreadPool& operator=(const IThreadPool&) = delete;
    virtual ~IThreadPool() = default;

    // A task for a copy of the function; queued at once (Queued) unless deferred (Deferred).
    virtual TaskPtr submit(const util::Function0<void>& function, int32_t priority = 0, bool deferred = false) = 0;
    // Second submission entry; the client pool answers it with an empty handle.
    virtual TaskPtr submitDetached(const util::Function0<void>& function, int32_t priority, int32_t flags) = 0;
    // Starts a deferred task once the delay has passed, unless it was started or cancelled before.
    virtual void submitAfter(const TaskPtr& task, uint32_t delayMilliseconds) = 0;
    // Queues a deferred task: true when it is queued now or already was.
    virtual bool start(const TaskPtr& task) = 0;
    // A task that has not started becomes Cancelled and drops its function.
    virtual void cancel(const TaskPtr& task) = 0;
    // seconds > 0: true when final within the time; seconds <= 0: waits without a limit.
    virtual bool wait(const TaskPtr& task, double seconds) = 0;
    virtual void cancelAndWait(const TaskPtr& task) = 0;
};

// Submits a task that never waits for another thread (a tile's computation, a slice of a loop):
// queued at once, and marked so that a thread waiting for the pool's work may run it in between.
inline TaskPtr submitLeaf(IThreadPool& pool, const util::Function0<void>& function, int32_t priority = 0)
{
    TaskPtr task = pool.submit(function, priority, true);
    if (task) {
        task->markLeaf();
        pool.start(task);
    }
    return task;
}

} // namespace oru::thread
