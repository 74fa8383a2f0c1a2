#include "debugext/ThreadDebugUnit.h"

#include "debug/Log.h"
#include "thread/ClientThreadPool.h"

namespace oru::debugext {

std::atomic<ThreadDebugUnit*> ThreadDebugUnit::s_instance{nullptr};

void ThreadDebugUnit::create()
{
    if (instance()) {
        ORU_LOG(4, "ThreadDebugUnit already created.");
        return;
    }
    s_instance.store(new ThreadDebugUnit, std::memory_order_release);
}

void ThreadDebugUnit::destroy()
{
    delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

ThreadDebugUnit::ThreadDebugUnit()
{
    util::SharedPtr<thread::ClientThreadPool> pool = thread::ClientThreadPool::instance(0, -2);
    // Tracked by the pool: when the pool is gone first, its signals went with it.
    _poolTaskStarted =
        util::ScopedConnection(pool->onTaskStarted.connect([this](const thread::TaskEvent& event) {
            relay(taskStartedSignal, event.worker, text::FastString(event.task->name()));
        }),
                               pool);
    _poolTaskFinished =
        util::ScopedConnection(pool->onTaskFinished.connect([this](const thread::TaskEvent& event) {
            relay(taskFinishedSignal, event.worker, text::FastString(event.task->name()));
        }),
                               pool);
}

ThreadDebugUnit::~ThreadDebugUnit() = default;

void ThreadDebugUnit::relay(const util::Signal<WorkerTask>& signal, int32_t worker,
                            const text::FastString& taskName)
{
    sync::ScopedLock lock(_mutex);
    signal.emit(WorkerTask{worker, taskName});
}

void ThreadDebugUnit::recordValue(const text::FastString& name, double value)
{
    sync::ScopedLock lock(_mutex);
    valueSignal.emit(NamedValue{name, value});
}

void ThreadDebugUnit::recordFirstCount(uint64_t value)
{
    sync::ScopedLock lock(_mutex);
    firstCountSignal.emit(value);
}

void ThreadDebugUnit::recordSecondCount(uint64_t value)
{
    sync::ScopedLock lock(_mutex);
    secondCountSignal.emit(value);
}

} // namespace oru::debugext
