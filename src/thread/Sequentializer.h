#pragma once

#include "thread/IThreadPool.h"
#include "sync/Mutex.h"

#include <cstdint>
#include <list>

namespace oru::thread {

// Runs the functions submitted to it one after another, in submission order, on a pool: a task
// starts only after the previous one has ended. Exceptions are logged and asserted and do not
// stop the following tasks. Lock order: the sequentializer's mutex before the pool's.
class Sequentializer
{
public:
    // An empty pool handle stands for the default pool. Without waitOnDestruction the destructor
    // cancels what has not started and waits only for the running task.
    explicit Sequentializer(const util::SharedPtr<IThreadPool>& pool = util::SharedPtr<IThreadPool>(),
                            bool waitOnDestruction = false);
    ~Sequentializer();

    Sequentializer(const Sequentializer&) = delete;
    Sequentializer& operator=(const Sequentializer&) = delete;

    TaskPtr submit(const util::Function0<void>& function, int32_t priority = 0);
    // Cancels the task; when it was the active task and is final now, the next one starts.
    void cancel(const TaskPtr& task);
    bool wait(const TaskPtr& task, double seconds);
    // The task that runs first of those `task` waits for: itself when it is the one that runs
    // now (or may start at once), else the one it waits behind. Empty once it has ended or was
    // never submitted here.
    TaskPtr head(const TaskPtr& task);

private:
    static void runTask(Sequentializer* self, const util::Function0<void>& function);
    void startNextLocked();

    util::SharedPtr<IThreadPool> _pool;
    std::list<TaskPtr> _queue;
    TaskPtr _activeTask;
    sync::Mutex _mutex;
    bool _waitOnDestruction;
};

} // namespace oru::thread
