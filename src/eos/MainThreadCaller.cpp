#include "eos/MainThreadCaller.h"

#include "eos/MainThreadCallerLinux.h"
#include "sync/ThreadId.h"
#include "thread/ThreadPool.h"

namespace oru::eos {

namespace {
MainThreadCallerLinux* s_instance = nullptr;
}

MainThreadCaller::MainThreadCaller() = default;
MainThreadCaller::~MainThreadCaller() = default;

MainThreadCaller& MainThreadCaller::instance()
{
    if (!s_instance) {
        s_instance = new MainThreadCallerLinux;
        s_instance->_mainThreadId = sync::currentThreadId();
        // A wait of the main thread that helps a pool short of threads serves the calls posted to
        // it: a worker that waits for one of them may hold what the main thread waits for.
        thread::setWaitDuty(s_instance->_mainThreadId, util::Function0<void>([] {
            if (s_instance)
                s_instance->processPendingCalls();
        }));
    }
    return *s_instance;
}

void MainThreadCaller::destroyInstance()
{
    if (!s_instance)
        return;
    thread::setWaitDuty(0, util::Function0<void>());
    s_instance->_running = false;
    s_instance->cancelPendingCalls();
    delete s_instance;
    s_instance = nullptr;
}

bool MainThreadCaller::isMainThread() const
{
    return sync::currentThreadId() == _mainThreadId;
}

} // namespace oru::eos
