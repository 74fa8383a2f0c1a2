#include "thread/DelayedExecutor.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "thread/ClientThreadPool.h"
#include "thread/Task.h"

#include <algorithm>
#include <exception>

namespace oru::thread {

DelayedExecutor::DelayedExecutor(const util::Function0<void>& task, double delaySeconds, int priority,
                                 double maxWaitSeconds, IThreadPool* pool)
    : _task(task), _delay(std::max(0.0, delaySeconds)), _priority(priority), _maxWait(std::max(0.0, maxWaitSeconds)),
      _pool(pool)
{
}

DelayedExecutor::~DelayedExecutor()
{
    stop();
}

void DelayedExecutor::trigger(bool immediate)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_stopped)
        return;
    IThreadPool* pool = _pool;
    util::SharedPtr<ClientThreadPool> defaultPool;
    if (!pool) {
        defaultPool = ClientThreadPool::instance();
        pool = defaultPool.get();
    }
    const auto now = std::chrono::steady_clock::now();
    // Runs scheduled but not started are replaced; started ones complete on their own.
    for (const auto& task : _tasks)
        if (task->status() == Task::Deferred || task->status() == Task::Queued)
            pool->cancel(task);
    _tasks.erase(std::remove_if(_tasks.begin(), _tasks.end(),
                                [](const util::SharedPtr<Task>& t) { return t->status() > Task::Running; }),
                 _tasks.end());
    if (!_burstOpen) {
        _burstOpen = true;
        _burstStart = now;
    }
    double delay = immediate ? 0.0 : _delay;
    if (_maxWait > 0.0) {
        const double waited = std::chrono::duration<double>(now - _burstStart).count();
        delay = std::min(delay, std::max(0.0, _maxWait - waited));
    }
    util::SharedPtr<Task> task = pool->submit(util::Function0<void>([this] { run(); }), _priority, true);
    if (!task)
        return;
    _tasks.push_back(task);
    pool->submitAfter(task, uint32_t(delay * 1000.0 + 0.5));
}

void DelayedExecutor::run()
{
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _burstOpen = false;
    }
    try {
        if (_task)
            _task();
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogCritical, "DelayedExecutor: Task terminated with an uncaught exception: %*") % e.what();
        ORU_ASSERT(false);
    }
}

void DelayedExecutor::stop()
{
    std::vector<util::SharedPtr<Task>> tasks;
    IThreadPool* pool = _pool;
    util::SharedPtr<ClientThreadPool> defaultPool;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _stopped = true;
        tasks.swap(_tasks);
        if (!pool && !tasks.empty()) {
            defaultPool = ClientThreadPool::instance();
            pool = defaultPool.get();
        }
    }
    // Unlocked: a running task may be waiting for the mutex.
    for (const auto& task : tasks)
        pool->cancelAndWait(task);
}

bool DelayedExecutor::isPending()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return std::any_of(_tasks.begin(), _tasks.end(),
                       [](const util::SharedPtr<Task>& t) { return t->status() <= Task::Running; });
}

} // namespace oru::thread
