#pragma once

#include "thread/Condition.h"
#include "thread/IThreadPool.h"
#include "sync/Mutex.h"
#include "time/Timestamp.h"
#include "util/Signal.h"

#include <atomic>
#include <cstddef>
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
// so that such a task never waits; a timer thread starts delayed tasks.
//
// Under a process limit the pool takes no more than a small share of the room the limit leaves
// (other programs of the user may start beside it), waits a while for its first thread when the
// system refuses it, and when the system refuses it a later thread it gives a third of those it
// got back: the program's other threads, the libraries' and the XMP helper's process must still
// start. Short of threads,
// a kind of worker that got no thread leaves its tasks to the other kind, and a thread that waits
// for the pool's work runs queued leaf tasks (Task::markLeaf) in between: never a task that may
// wait itself, which could wait for this very thread. A task runs on the thread that waits for it
// only when that thread names it (helpIfShortOfThreads), or in a pool without any thread.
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
    // When the pool is short of threads, runs on the calling thread the task it waits for
    // (`awaited`, when that is still queued here) or else one queued leaf task, and answers true:
    // a thread that waits for the pool's work calls it between its looks, so that work never
    // waits for a worker that is not there. Otherwise does nothing and answers false.
    bool helpIfShortOfThreads(const TaskPtr& awaited = TaskPtr());
    // Whether the pool runs with fewer threads than it was built for (a process limit's room, or a
    // refusal).
    bool isShortOfThreads() const { return _shortOfThreads.load(std::memory_order_acquire); }
    // What the pool logged when it took fewer threads than it was built for (it says so once):
    // the limit whose room it kept to, or the system's refusal. Empty when it got every thread.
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

    // The process-wide pool's deleter: on a thread of the pool itself, the pool goes on another
    // thread once no task of it runs.
    static void destroy(ClientThreadPool* pool);
    void stopTakingTasksAndWaitForRunning();
    void workerBody(bool oob, size_t slot, uint64_t generation);
    void timerBody();
    bool startWorker(bool oob, std::string* error);
    bool startFirstWorker(sync::ScopedLock& lock, std::string* error);
    void giveBackWorkers(size_t kept);
    void giveBackIdleWorkers();
    void noteRefusalLocked(const std::string& what);
    void sayRefusal();
    bool enqueue(const TaskPtr& task);
    bool runOnCallerLocked(sync::ScopedLock& lock, const TaskPtr& awaited);
    TaskPtr awaitedHere(const TaskPtr& task) const;
    void runTaken(sync::ScopedLock& lock, const TaskPtr& task, int32_t worker, bool oob);
    void dropStaleHeads();
    TaskPtr takeFromHeap(std::vector<HeapEntry>& heap);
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

    // Ordinary tasks that may wait and leaf tasks, in two heaps that share the sequence numbers:
    // workers take the better top of the two, a waiting thread only from the leaves.
    std::vector<HeapEntry> _heap;
    std::vector<HeapEntry> _leafHeap;
    uint64_t _sequence = 0;
    std::deque<TaskPtr> _oobQueue;
    // Tasks in the queues whose status is Queued; entries of tasks cancelled or run by a waiter
    // stay until they reach a head.
    int32_t _queued = 0;

    int32_t _workerCounter = 0;
    int32_t _working = 0;
    std::list<TaskPtr> _held; // tasks taken by a worker whose function copy is not yet released
    int32_t _oobWorking = 0;
    int32_t _retiring = 0; // out-of-band workers that left the list and have not yet returned
    int32_t _waiters = 0; // threads inside wait
    std::vector<std::unique_ptr<Thread>> _workers;
    size_t _ordinaryKept = SIZE_MAX; // ordinary workers from this slot on end (given back)
    // Workers of an earlier generation, the first ordinary one apart, end: the pool gave them back
    // while the program waited for room (giveBackIdleWorkers), and as many ordinary ones as it
    // wants start again with the work.
    uint64_t _generation = 0;
    size_t _ordinaryWanted = 0;
    int _roomHolder = 0;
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
