#include "eos/JobBasedMainThreadCaller.h"

#include "assert/Assert.h"
#include "exception/Exception.h"

#include <exception>
#include <memory>

namespace oru::eos {

using util::Function0;
using util::SharedPtr;
using util::WeakPtr;

struct JobBasedMainThreadCaller::ExecutionJob
{
    explicit ExecutionJob(const Function0<void>& f) : call(f) {}

    Function0<void> call;
    bool finished = false;
    bool cancelled = false;
    std::unique_ptr<Exception> exception;
    bool queued = false;
    std::list<SharedPtr<ExecutionJob>>::iterator position;
};

class JobBasedMainThreadCaller::JobHandle final : public CallHandle
{
public:
    JobHandle(const SharedPtr<ExecutionJob>& job, JobBasedMainThreadCaller* caller) : _job(job), _caller(caller) {}

    bool isFinished() override { return !_job.lock(); }

    void wait() override
    {
        SharedPtr<ExecutionJob> job = _job.lock();
        if (!job)
            return;
        JobBasedMainThreadCaller& c = *_caller;
        if (c.isMainThread()) {
            bool run;
            {
                sync::ScopedLock lock(c._mutex);
                run = !job->finished && !job->cancelled;
            }
            if (!run)
                return;
            // A throwing call is finished all the same, so no later run of the queue repeats it.
            struct Finish
            {
                JobBasedMainThreadCaller& c;
                ExecutionJob& job;
                ~Finish()
                {
                    {
                        sync::ScopedLock lock(c._mutex);
                        job.finished = true;
                        if (job.queued) {
                            c._executionJobs.erase(job.position);
                            job.queued = false;
                        }
                    }
                    c._finishedCondition.notifyAll();
                }
            } finish{c, *job};
            if (job->call)
                job->call();
            return;
        }
        sync::ScopedLock lock(c._mutex);
        while (!job->finished)
            c._finishedCondition.wait(lock);
    }

    void cancel() override
    {
        SharedPtr<ExecutionJob> job = _job.lock();
        if (!job)
            return;
        JobBasedMainThreadCaller& c = *_caller;
        {
            sync::ScopedLock lock(c._mutex);
            job->finished = true;
            job->cancelled = true;
            if (job->queued) {
                c._executionJobs.erase(job->position);
                job->queued = false;
            }
        }
        c._finishedCondition.notifyAll();
    }

private:
    WeakPtr<ExecutionJob> _job;
    JobBasedMainThreadCaller* _caller;
};

CallHandle::~CallHandle() = default;

JobBasedMainThreadCaller::JobBasedMainThreadCaller() = default;

JobBasedMainThreadCaller::~JobBasedMainThreadCaller()
{
    // Whatever is still queued is dropped unmarked.
    for (auto& job : _executionJobs)
        job->queued = false;
    _executionJobs.clear();
}

SharedPtr<JobBasedMainThreadCaller::ExecutionJob>
JobBasedMainThreadCaller::queueJob(const Function0<void>& call, sync::ScopedLock&)
{
    SharedPtr<ExecutionJob> job(new ExecutionJob(call));
    if (_refusing) {
        job->finished = true;
        job->cancelled = true;
        return job;
    }
    ORU_ASSERT(_executionJobs.size() < 10000);
    job->position = _executionJobs.insert(_executionJobs.end(), job);
    job->queued = true;
    wakeMainThread();
    return job;
}

SharedPtr<CallHandle> JobBasedMainThreadCaller::postCall(const Function0<void>& call)
{
    sync::ScopedLock lock(_mutex);
    SharedPtr<ExecutionJob> job = queueJob(call, lock);
    return SharedPtr<CallHandle>(new JobHandle(job, this));
}

bool JobBasedMainThreadCaller::postCallAndWait(const Function0<void>& call)
{
    if (isMainThread()) {
        if (call)
            call();
        return true;
    }
    SharedPtr<ExecutionJob> job;
    std::unique_ptr<Exception> exception;
    bool refused = false;
    {
        sync::ScopedLock lock(_mutex);
        job = queueJob(call, lock);
        while (!job->finished)
            _finishedCondition.wait(lock);
        exception = std::move(job->exception);
        refused = job->cancelled;
    }
    if (exception)
        exception->rethrow();
    return !refused;
}

void JobBasedMainThreadCaller::processPendingCalls()
{
    if (!ORU_VERIFY(isMainThread()))
        return;
    runQueue();
}

void JobBasedMainThreadCaller::runQueue()
{
    ORU_ASSERT(isMainThread());
    size_t n;
    {
        sync::ScopedLock lock(_mutex);
        n = _executionJobs.size();
    }
    // Only the calls present now: calls they post wait for the next run.
    for (size_t i = 0; i < n && _running; ++i) {
        SharedPtr<ExecutionJob> job;
        {
            sync::ScopedLock lock(_mutex);
            if (_executionJobs.empty())
                return;
            job = _executionJobs.front();
            _executionJobs.pop_front();
            job->queued = false;
        }
        if (job->cancelled)
            continue;
        if (job->call) {
            std::unique_ptr<Exception> caught;
            try {
                job->call();
            } catch (const Exception& e) {
                caught.reset(e.clone());
            } catch (const std::exception& e) {
                caught = std::make_unique<Exception>(e.what());
            } catch (...) {
                caught = std::make_unique<Exception>();
            }
            if (caught) {
                sync::ScopedLock lock(_mutex);
                job->exception = std::move(caught);
            }
        }
        {
            sync::ScopedLock lock(_mutex);
            job->finished = true;
        }
        _finishedCondition.notifyAll();
    }
}

void JobBasedMainThreadCaller::refuseCalls()
{
    {
        sync::ScopedLock lock(_mutex);
        _refusing = true;
    }
    cancelPendingCalls();
}

bool JobBasedMainThreadCaller::refusesCalls()
{
    sync::ScopedLock lock(_mutex);
    return _refusing;
}

void JobBasedMainThreadCaller::cancelPendingCalls()
{
    {
        sync::ScopedLock lock(_mutex);
        for (auto& job : _executionJobs) {
            job->finished = true;
            job->cancelled = true;
            job->queued = false;
        }
        _executionJobs.clear();
    }
    _finishedCondition.notifyAll();
}

} // namespace oru::eos
