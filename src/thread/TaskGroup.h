#pragma once

#include "thread/IThreadPool.h"
#include "sync/Mutex.h"

#include <cstdint>
#include <set>

namespace oru::thread {

// A thread pool that forwards to another and remembers the tasks submitted through it, so that
// they can be counted, cancelled or awaited together. Destroying a group waits for its tasks.
// Exceptions of submitted functions are logged and asserted; such a task still counts as finished.
class TaskGroup : public IThreadPool
{
public:
    // An empty pool handle stands for the default pool.
    explicit TaskGroup(const util::SharedPtr<IThreadPool>& pool = util::SharedPtr<IThreadPool>());
    ~TaskGroup() override;

    TaskPtr submit(const util::Function0<void>& function, int32_t priority = 0, bool deferred = false) override;
    TaskPtr submitDetached(const util::Function0<void>& function, int32_t priority, int32_t flags) override;
    void submitAfter(const TaskPtr& task, uint32_t delayMilliseconds) override;
    bool start(const TaskPtr& task) override;
    void cancel(const TaskPtr& task) override;
    bool wait(const TaskPtr& task, double seconds) override;
    void cancelAndWait(const TaskPtr& task) override;

    // Tasks of the group that have not reached a final status.
    int64_t getActiveTaskCount() const;
    // Cancels every task that has not started; running tasks stay until they end.
    void cancelAll();
    // Waits for every task the group holds now; tasks submitted meanwhile are not waited for.
    void waitAll();

    // Holder of a task's handle, filled once the pool has created the task.
    struct TaskWrap
    {
        TaskPtr task;
    };
    using TaskWrapPtr = util::SharedPtr<TaskWrap>;

private:
    static void runTask(TaskGroup* group, const util::Function0<void>& function, const TaskWrapPtr& twrap);
    // Under the lock.
    TaskWrapPtr findTaskWrap(const TaskPtr& task) const;
    bool holds(const TaskPtr& task) const;
    void forget(const TaskPtr& task);
    // Under the lock: lets go of the ending tasks that have their final status.
    void dropEnded();

    mutable sync::Mutex _mutex;
    util::SharedPtr<IThreadPool> _pool;
    std::set<TaskWrapPtr> _tasks; // ordered by the wrap's address
    // Tasks whose function has returned but whose status the pool has not made final yet.
    std::set<TaskWrapPtr> _ending;
    // Tasks taken out by waitAll calls that are still waiting for them.
    std::multiset<TaskPtr> _waiting;
};

} // namespace oru::thread
