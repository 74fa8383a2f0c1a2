#include "eos/MainThreadCaller.h"

#include "eos/MainThreadCallerLinux.h"
#include "sync/ThreadId.h"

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
    }
    return *s_instance;
}

void MainThreadCaller::destroyInstance()
{
    if (!s_instance)
        return;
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
