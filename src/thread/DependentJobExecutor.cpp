#include "thread/DependentJobExecutor.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "thread/JobDispatcher.h"
#include "thread/Task.h"
#include "thread/ThreadPool.h"
#include "util/SharedPtrRegistry.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace oru::thread {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int32_t GlJobKind = JobDispatcher::GLJob;
constexpr int32_t PoolJobKind = JobDispatcher::PoolJob;

// More than this many non-trivial jobs waiting on unfinished dependencies end a pass's scan, so a
// large request does not rescan its whole heap in every pass.
constexpr size_t MaxDeferredScan = 32;

bool hasUnfinishedDependencies(const DependentJob& job)
{
    for (const DependentJobPtr& dependency : job.dependencies()) {
        if (dependency->status() != Task::Finished)
            return true;
    }
    return false;
}

} // namespace

DependentJobExecutor::DependentJobExecutor() = default;

DependentJobExecutor::~DependentJobExecutor() = default;

util::SharedPtr<JobDispatcher> DependentJobExecutor::dispatcher() const
{
    Lock lock(_mutex);
    return _dispatcher;
}

void DependentJobExecutor::execute(const util::SharedPtr<JobScoreFunction>& scoreFunction, JobSet& jobs,
                                   JobFinishedCallback jobFinished)
{
    {
        Lock lock(_mutex);
        _jobFinished = std::move(jobFinished);
    }

    JobHeap heap;
    scoreFunction->score(jobs, heap);
    jobs.clear();
    {
        Lock lock(_mutex);
        _totalJobs = heap.size();
    }

    // Kept only for the uniqueness report at the end.
    std::vector<util::WeakPtr<DependentJob>> weakJobs;
    weakJobs.reserve(heap.size());
    for (const ScoredJob& entry : heap)
        weakJobs.emplace_back(entry.second);

    util::SharedPtr<JobDispatcher> jobDispatcher = defaultJobDispatcher();
    {
        Lock lock(_mutex);
        _dispatcher = jobDispatcher;
    }
    // A job counts as in flight until this loop has collected it: with one spare job per worker a
    // worker that finishes finds the next one queued while the loop is still busy with the last.
    // A pool without any thread still gets work: this thread runs it while it waits.
    const size_t inFlightLimit = size_t(std::max<int32_t>(1, defaultThreadPoolThreadCount())) * 2;

    try {
        std::vector<ScoredJob> deferred;
        for (;;) {
            size_t inFlight;
            {
                Lock lock(_mutex);
                if (_cancelled)
                    break;
                if (heap.empty() && _running.empty())
                    break;
                inFlight = _running.size();
            }

            size_t trivialDeferred = 0;
            while (!heap.empty() && inFlight < inFlightLimit) {
                ScoredJob top = popJobHeap(heap);
                if (inFlight > 2 && deferred.size() > trivialDeferred + MaxDeferredScan) {
                    deferred.push_back(std::move(top));
                    break;
                }
                if (hasUnfinishedDependencies(*top.second)) {
                    if (top.second->isTrivial())
                        ++trivialDeferred;
                    deferred.push_back(std::move(top));
                    continue;
                }
                if (!executeJob(top.second))
                    ++inFlight;
            }

            for (auto it = deferred.rbegin(); it != deferred.rend(); ++it)
                pushJobHeap(heap, std::move(*it));
            deferred.clear();

            const uint64_t finishedSeen = jobDispatcher->finishedJobs();
            if (collectFinishedJobs(true) == 0) {
                jobDispatcher->yieldToJobs(finishedSeen);
                collectFinishedJobs(true);
            }
        }
    } catch (...) {
        // A throwing callback (or an interrupted wait) must not leave dispatched jobs running
        // against this executor and its owner after they are gone.
        cancel();
        drain(heap);
        jobDispatcher->releaseGLWait();
        throw;
    }

    size_t notUnique = 0;
    for (const util::WeakPtr<DependentJob>& weak : weakJobs) {
        DependentJobPtr job = weak.lock();
        if (job) {
            util::print_shared_pointer(job.get());
            ++notUnique;
        }
    }
    {
        Lock lock(_mutex);
        if (notUnique != 0 && !_cancelled)
            ORU_LOG(1, "%* of %* are not unique.") % notUnique % _totalJobs;
    }

    if (isCancelled())
        drain(heap);

    jobDispatcher->releaseGLWait();
}

void DependentJobExecutor::drain(JobHeap& heap)
{
    {
        Lock lock(_mutex);
        for (const ScoredJob& entry : heap) {
            if (entry.second->status() != Task::Finished)
                ++_cancelledJobs;
        }
    }
    heap.clear();

    util::SharedPtr<JobDispatcher> jobDispatcher = dispatcher();
    for (;;) {
        {
            Lock lock(_mutex);
            if (_running.empty())
                break;
        }
        jobDispatcher->yieldToJobs();
        collectFinishedJobs(false);
    }
}

void DependentJobExecutor::finishJob(const DependentJobPtr& job, bool notify)
{
    ++_executedJobs;
    job->setStatus(Task::Finished);
    // The dependencies are released even when the callback throws.
    struct ClearDependencies
    {
        DependentJob& job;
        ~ClearDependencies() { job.clearDependencies(); }
    } clear{*job};
    if (notify && _jobFinished)
        _jobFinished(job, *this);
}

bool DependentJobExecutor::executeJob(const DependentJobPtr& job)
{
    Lock lock(_mutex);

    if (_cancelled) {
        ++_cancelledJobs;
        job->setStatus(Task::Finished);
        job->clearDependencies();
        return true;
    }

    try {
        job->setExecutionMode(job->precondition());
    } catch (const std::exception& e) {
        ORU_LOG(4, "DependentJobExecutor: job threw an execption from precondition: %*") % e.what();
        ORU_ASSERT(false);
    }

    const int32_t mode = job->executionMode();
    if (mode == DependentJob::NoRun) {
        finishJob(job, true);
        return true;
    }

    int32_t kind = GlJobKind;
    if (mode == DependentJob::Cpu)
        kind = PoolJobKind;
    else if (mode != DependentJob::Gpu)
        ORU_ASSERT(0);

    job->setStatus(Task::Running);

    if (job->isTrivial() && kind == PoolJobKind) {
        try {
            job->performComputation();
        } catch (const std::exception& e) {
            ORU_LOG(4, "DependentJobExecutor: trivial job threw an execption from performComputation: %*") %
                e.what();
            ORU_ASSERT(false);
        }
        finishJob(job, true);
        return true;
    }

    // The running table keeps the job alive until the dispatcher has forgotten the id, and the
    // executor never returns before its running table is empty.
    DependentJob* raw = job.get();
    // The worker lets go of the jobs this one waited for: the last of their dependents to finish frees
    // them there, instead of this loop, which the other workers wait on.
    const int32_t id = _dispatcher->addJob(util::Function0<void>([raw]() {
                                               raw->performComputation();
                                               raw->clearDependencies();
                                           }),
                                           kind, util::Function0<void>());
    _running.emplace(job, id);
    return false;
}

size_t DependentJobExecutor::collectFinishedJobs(bool notify)
{
    Lock lock(_mutex);
    if (_running.empty())
        return 0;

    std::vector<DependentJobPtr> finished;
    for (const auto& [job, id] : _running) {
        if (!_dispatcher->isJobActive(id))
            finished.push_back(job);
    }
    const bool tell = notify && !_cancelled;
    for (const DependentJobPtr& job : finished) {
        ORU_ASSERT(job->status() != Task::Deferred);
        // Out of the table before anybody is told: when a callback throws, the jobs after it are
        // still in the table and a later pass counts each of them once.
        _running.erase(job);
        finishJob(job, tell);
    }
    return finished.size();
}

void DependentJobExecutor::cancel()
{
    Lock lock(_mutex);
    _cancelled = true;
    if (!_dispatcher || _running.empty())
        return;
    std::vector<int32_t> running;
    running.reserve(_running.size());
    for (const auto& entry : _running)
        running.push_back(entry.second);
    _dispatcher->cancelJobs([&running](const std::set<int32_t>& notRunning, std::vector<int32_t>& chosen) {
        for (int32_t id : running) {
            if (notRunning.count(id))
                chosen.push_back(id);
        }
    });
}

bool DependentJobExecutor::isCancelled() const
{
    Lock lock(_mutex);
    return _cancelled;
}

bool DependentJobExecutor::isFinished() const
{
    Lock lock(_mutex);
    ORU_ASSERT(_totalJobs >= _executedJobs + _cancelledJobs);
    return _totalJobs != 0 && _totalJobs == _executedJobs + _cancelledJobs;
}

void DependentJobExecutor::getJobCounts(uint64_t& total, uint64_t& executed, uint64_t& cancelled) const
{
    Lock lock(_mutex);
    total = _totalJobs;
    executed = _executedJobs;
    cancelled = _cancelledJobs;
}

} // namespace oru::thread
