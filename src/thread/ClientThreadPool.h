#pragma once

#include "thread/Condition.h"
#include "thread/IThreadPool.h"
#include "sync/Mutex.h"
#include "time/Timestamp.h"
#include "util/Signal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace oru::thread {

class Thread;

// What the task signals of the pool carry.
struct TaskEvent
{
    int32_t worker; // the worker's number
    TaskPtr task;
};

// The plug-in's thread pool: ordinary workers take queued tasks by priority (first in, first out
// among equals); out-of-band tasks (Task::OOB) run at once on out-of-band workers, which grow
// so that such a task never waits; a timer thread starts delayed tasks. When the system refuses
// threads (a process limit), the pool runs with those it got: a kind of worker that got no thread
// leaves its tasks to the other kind, and threads that wait for the pool's work run its queued
// tasks themselves.
class ClientThreadPool : public IThreadPool
{
public:
    // workerCount < 1: as many workers as processors, at least 2. threadPriority: the level every
    // worker sets for itself (see setCurrentThreadPriority).
    ClientThreadPool(int32_t workerCount, int32_t threadPriority);
    // Joins every thread; tasks still queued or delayed end cancelled and their waiters wake.
    ~ClientThreadPool() override;

    TaskPtr submit(const util::Function0<void>& function, int32_t priority = 0, bool deferred = false) override;
    TaskPtr submitDetached(const util::Function0<void>& function, int32_t priority, int32_t flags) override;
    void submitAfter(const TaskPtr& task, uint32_t delayMilliseconds) override;
    bool start(const TaskPtr& task) override;
    void cancel(const TaskPtr& task) override;
    bool wait(const TaskPtr& task, double seconds) override;
    void cancelAndWait(const TaskPtr& task) override;

    int32_t workerCount() const;
    int32_t oobWorkerCount() const;
    // When the system refused the pool threads, runs one queued task (other than except, which
    // the caller waits for on another thread) on the calling thread and answers true: a thread
    // that waits for the pool's work calls it first, so that work never waits for a worker that
    // is not there. Otherwise does nothing and answers false.
    bool helpIfShortOfThreads(const TaskPtr& except = TaskPtr());
    // What the pool logged when the system first refused it a thread (it says so once), empty
    // when it got every thread it asked for.
    std::string refusal() const;

    // Waits until no task is queued or running and the functions of the tasks that ran are let go
    // (what they captured is released), or until the seconds have passed; answers whether the pool
    // is quiet. Delayed and deferred tasks belong to whoever started them and are not waited for.
    bool waitUntilQuiet(double seconds);
    // The names of the tasks running (their captures not yet let go) and then of those queued, in
    // no promised order; an unnamed task gives an empty name. For a log line, not for decisions.
    std::vector<std::string> busyTaskNames() const;

    // The process-wide client pool, created by the first call with these arguments.
    static util::SharedPtr<ClientThreadPool> instance(int32_t workerCount = 0, int32_t threadPriority = -2);
    static void releaseInstance();

    // Emitted when a worker finished a task and nothing is left queued or running.
    util::Signal<> onIdle;
    // Emitted on the worker just before and just after a task runs.
    util::Signal<TaskEvent> onTaskStarted;
    util::Signal<TaskEvent> onTaskFinished;

private:
    struct HeapEntry
    {
        int32_t priority;
        uint64_t sequence;
        TaskPtr task;
    };
    struct DelayedEntry
    {
        TaskPtr task;
        time::Timestamp due;
    };

    void workerBody(bool oob);
    void timerBody();
    bool startWorker(bool oob, std::string* error);
    void noteRefusalLocked(const std::string& what);
    void sayRefusal();
    bool enqueue(const TaskPtr& task);
    bool runOnCallerLocked(sync::ScopedLock& lock, const Task* except);
    void dropCancelledHeads();
    TaskPtr takeTask(bool oob);
    TaskPtr takeTaskFor(bool oobWorker);
    void notifyKind(int32_t priority);
    void cancelLeftovers();

    mutable sync::Mutex _mutex;
    Condition _workCondition;
    Condition _oobCondition;
    Condition _doneCondition;
    Condition _timerCondition;
    std::atomic<bool> _stop{false};
    bool _stopping = false;
    int32_t _threadPriority;

    std::vector<HeapEntry> _heap;
    uint64_t _sequence = 0;
    std::deque<TaskPtr> _oobQueue;

    int32_t _workerCounter = 0;
    int32_t _working = 0;
    std::list<TaskPtr> _held; // tasks taken by a worker whose function copy is not yet released
    int32_t _oobWorking = 0;
    int32_t _retiring = 0; // out-of-band workers that left the list and have not yet returned
    int32_t _waiters = 0; // threads inside wait
    std::vector<std::unique_ptr<Thread>> _workers;
    std::list<std::unique_ptr<Thread>> _oobThreads;

    std::list<DelayedEntry> _delayed;
    std::unique_ptr<Thread> _timerThread;
    bool _timerDirty = false; // the delayed list changed since the timer last looked

    std::string _refusal; // said once, at the first refused thread
    bool _refusalToSay = false;
    // Set at the first refused thread: from then on a queued task also wakes the other kind of
    // worker and the threads waiting for tasks, one of which may be the one to run it.
    std::atomic<bool> _shortOfThreads{false};
};

} // namespace oru::thread
