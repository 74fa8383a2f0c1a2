#pragma once

// Runs one set of dependent jobs to completion: ranks them with a scoring order, hands every job
// whose dependencies are finished to the job dispatcher (GL list or thread pool), runs trivial and
// no-run jobs itself, reports each finished job to its owner, and can be cancelled from any thread.

#include "thread/DependentJob.h"
#include "thread/JobScoreFunction.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace oru::thread {

class JobDispatcher;

class DependentJobExecutor
{
public:
    // Told about each job that finished normally; runs on the executing thread with the executor's
    // (recursive) mutex held, so it may query the executor. An exception from it ends the run.
    using JobFinishedCallback =
        std::function<void(const DependentJobPtr& job, DependentJobExecutor& executor)>;

    DependentJobExecutor();
    ~DependentJobExecutor();
    DependentJobExecutor(const DependentJobExecutor&) = delete;
    DependentJobExecutor& operator=(const DependentJobExecutor&) = delete;

    // Blocks until every scored job has finished, or the executor was cancelled and its dispatched
    // jobs are gone. Empties the given job set. When the callback throws, the run is cancelled and
    // drained before the exception leaves, so no dispatched job outlives the executor's watch.
    void execute(const util::SharedPtr<JobScoreFunction>& scoreFunction, JobSet& jobs,
                 JobFinishedCallback jobFinished);

    // Stops new work at once; dispatched jobs that have not started are withdrawn.
    void cancel();
    bool isCancelled() const;
    // True when jobs were scored and every one of them was executed or cancelled.
    bool isFinished() const;
    void getJobCounts(uint64_t& total, uint64_t& executed, uint64_t& cancelled) const;

private:
    using RunningTable = std::map<DependentJobPtr, int32_t, JobAddressLess>;

    // True when the job is done here (refused, no-run or run inline); false when dispatched.
    bool executeJob(const DependentJobPtr& job);
    size_t collectFinishedJobs(bool notify);
    void finishJob(const DependentJobPtr& job, bool notify);
    // Counts what is left on the heap as cancelled and waits for the dispatched jobs.
    void drain(JobHeap& heap);
    util::SharedPtr<JobDispatcher> dispatcher() const;

    JobFinishedCallback _jobFinished;
    uint64_t _totalJobs = 0;
    uint64_t _executedJobs = 0;
    uint64_t _cancelledJobs = 0;
    mutable std::recursive_mutex _mutex;
    bool _cancelled = false;
    RunningTable _running;
    util::SharedPtr<JobDispatcher> _dispatcher;
};

} // namespace oru::thread
