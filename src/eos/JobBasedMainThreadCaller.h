#pragma once

#include "eos/MainThreadCaller.h"
#include "thread/Condition.h"
#include "sync/Mutex.h"

#include <list>

namespace oru {
class Exception;
}

namespace oru::eos {

// The queue of calls and its runs; how the main thread is woken is left to the platform part.
class JobBasedMainThreadCaller : public MainThreadCaller
{
public:
    util::SharedPtr<CallHandle> postCall(const util::Function0<void>& call) override;
    bool postCallAndWait(const util::Function0<void>& call) override;
    ~JobBasedMainThreadCaller() override;
    void processPendingCalls() override;
    void cancelPendingCalls() override;
    void refuseCalls() override;
    bool refusesCalls() override;

    struct ExecutionJob;
    class JobHandle;

protected:
    JobBasedMainThreadCaller();

    // Called with _mutex held.
    virtual void wakeMainThread() = 0;
    void runQueue();

    sync::Mutex _mutex;
    thread::Condition _finishedCondition;
    std::list<util::SharedPtr<ExecutionJob>> _executionJobs;
    bool _refusing = false;

private:
    util::SharedPtr<ExecutionJob> queueJob(const util::Function0<void>& call, sync::ScopedLock& lock);
};

} // namespace oru::eos
