#pragma once

#include "thread/Condition.h"
#include "thread/TaskGroup.h"
#include "sync/Mutex.h"
#include "time/Timestamp.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace oru::thread {

// Runs single functions on the thread pool or on the GL thread, hands out an id for each, tells
// waiters when a function has finished and cancels functions that have not started. GL jobs run
// only when the GL thread calls processGLJobs.
class JobDispatcher
{
public:
    enum JobKind : int32_t
    {
        GLJob = 1,
        PoolJob = 2,
    };

    // Called with the ids of the jobs that are not running; adds the ids to cancel.
    using JobChooser = std::function<void(const std::set<int32_t>& notRunning, std::vector<int32_t>& chosen)>;

    JobDispatcher();
    // Jobs not yet run are discarded without their finish functions.
    ~JobDispatcher();

    JobDispatcher(const JobDispatcher&) = delete;
    JobDispatcher& operator=(const JobDispatcher&) = delete;

    // Marks the calling thread as the GL thread (once; another thread is refused).
    void setGLThread();
    // Marks the calling thread as the GL thread unless another one is marked; answers whether the
    // calling thread is the GL thread now. For the thread that makes the GL context current.
    bool adoptGLThread();
    bool isGLThread() const;

    // The finish function runs once, under the dispatcher's lock, after the job ran or was
    // cancelled; it must not call back into the dispatcher. Never answers 0.
    int32_t addJob(const util::Function0<void>& job, int32_t kind,
                   const util::Function0<void>& finish = util::Function0<void>());
    bool isJobActive(int32_t id) const;
    // Whether any job, GL or pool, has not finished or been cancelled yet.
    bool hasActiveJobs() const;
    std::size_t activeJobCount() const;
    void waitForJob(int32_t id);
    // Runs queued GL jobs on the GL thread; budgetMilliseconds 0 means no budget.
    void processGLJobs(int32_t budgetMilliseconds);
    // Waits a while for jobs to finish (on the GL thread: runs GL jobs). With a count from
    // finishedJobs it returns at once when a job finished since then, so that a job ending just
    // before the wait is not slept through.
    void yieldToJobs(uint64_t finishedSeen = ~uint64_t(0));
    uint64_t finishedJobs() const;
    void releaseGLWait();
    void cancelJobs(const JobChooser& chooser);

    // Emitted when the GL thread should come and process GL jobs (once per batch).
    util::Signal<> onGLJobsPending;
    // Emitted around every job with its kind (GLJob or PoolJob).
    util::Signal<int32_t> onJobStarted;
    util::Signal<int32_t> onJobFinished;

private:
    struct JobEntry
    {
        util::Function0<void> job;
        util::Function0<void> finish;
        Condition done;
        TaskPtr task;
        bool running = false;
        bool pool = false;
    };
    using JobEntryPtr = util::SharedPtr<JobEntry>;
    using ShutdownFlag = util::SharedPtr<std::atomic<bool>>;

    static void runPoolJob(JobDispatcher* self, const util::Function0<void>& job, int32_t id,
                           const ShutdownFlag& shutdown);
    int32_t nextId();
    void requestWakeUp();
    void finishJob(int32_t id, const JobEntryPtr& entry, int32_t kind);

    mutable sync::Mutex _mutex;
    Condition _jobFinished;
    Condition _glJobQueued;
    bool _glWaitReleased = true;
    TaskGroup _taskGroup;
    std::map<int32_t, JobEntryPtr> _activeJobs;
    // Pool jobs handed to the pool that no worker has started yet, and how few of them wake the
    // yielding thread when a pool job ends.
    int32_t _queuedPoolJobs = 0;
    // Written under the lock; read without it by finishedJobs, which the request's loop asks every turn.
    std::atomic<uint64_t> _finishedJobs{0};
    std::atomic<int32_t> _wakeAtQueued{0};
    std::deque<int32_t> _openglJobs;
    int32_t _nextId = 0;
    std::atomic<uint32_t> _glThread{0xFFFFFFFFu};
    time::Timestamp _wakeRequestTime;
    ShutdownFlag _shutdown;
};

// The process-wide dispatcher, created on first use.
util::SharedPtr<JobDispatcher> defaultJobDispatcher();
// Drops it (asserts when somebody else still holds it).
void releaseDefaultJobDispatcher();

} // namespace oru::thread
