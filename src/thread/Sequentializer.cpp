/*
 * Chains tasks on a pool by creating each one deferred and starting it only when the one before
 * has ended. submit wraps the function in runTask, which clears _activeTask on the pool thread and
 * starts the next from _queue; cancel does this for an active task that became final without
 * running. Callers and pool threads share both members and change them only under _mutex.
 */
#include "thread/Sequentializer.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "thread/ThreadPool.h"

#include <exception>

namespace oru::thread {

Sequentializer::Sequentializer(const util::SharedPtr<IThreadPool>& pool, bool waitOnDestruction)
    : _pool(pool ? pool : defaultThreadPool(0, -2)), _waitOnDestruction(waitOnDestruction)
{
}

Sequentializer::~Sequentializer()
{
    if (_waitOnDestruction) {
        for (;;) {
            TaskPtr next;
            {
                sync::ScopedLock lock(_mutex);
                if (_activeTask) {
                    next = _activeTask;
                } else if (!_queue.empty()) {
                    next = _queue.front();
                }
            }
            if (!next) {
                break;
            }
            // Waited for without the mutex, since the runner needs it to clear the active task.
            _pool->wait(next, 0);
            sync::ScopedLock lock(_mutex);
            if (_activeTask == next) {
                // Its runner cleared it already unless it was cancelled without running.
                _activeTask.reset();
                startNextLocked();
            } else if (!_queue.empty() && _queue.front() == next) {
                _queue.pop_front();
            }
        }
    } else {
        TaskPtr active;
        {
            sync::ScopedLock lock(_mutex);
            // The mutex stays held for the whole loop, so an ending runner cannot start a queued
            // task meanwhile.
            while (!_queue.empty()) {
                // Still deferred: cancelled at once, the wait returns at once.
                _pool->cancelAndWait(_queue.front());
                _queue.pop_front();
            }
            active = _activeTask;
        }
        if (active) {
            _pool->cancelAndWait(active);
        }
    }
    // A runner that cleared the active task may still be leaving the mutex.
    sync::ScopedLock lock(_mutex);
}

void Sequentializer::runTask(Sequentializer* self, const util::Function0<void>& function)
{
    try {
        function();
    } catch (const std::exception& e) {
        ORU_LOG(5, "Sequentializer: Task terminated with an uncaught exception: %*") % e.what();
        ORU_ASSERT(false);
    } catch (...) {
        ORU_LOG(5, "Sequentializer: Task terminated with an unkonwn uncaught exception");
        ORU_ASSERT(false);
    }
    sync::ScopedLock lock(self->_mutex);
    // The function has ended, but the pool stores this task's final status only after the return.
    self->_activeTask.reset();
    self->startNextLocked();
}

void Sequentializer::startNextLocked()
{
    while (!_queue.empty()) {
        TaskPtr next = _queue.front();
        _queue.pop_front();
        // A task the pool does not start is dropped and the next one tried: with A and B queued
        // and A refused, B becomes active and the chain goes on.
        if (_pool->start(next)) {
            _activeTask = next;
            return;
        }
    }
}

TaskPtr Sequentializer::submit(const util::Function0<void>& function, int32_t priority)
{
    Sequentializer* self = this;
    // Deferred, so that it cannot run before it is recorded below as active or queued.
    TaskPtr task = _pool->submit([self, function]() { runTask(self, function); }, priority, true);
    sync::ScopedLock lock(_mutex);
    if (_activeTask) {
        _queue.push_back(task);
    } else {
        ORU_ASSERT(_queue.empty());
        _activeTask = task;
        _pool->start(task);
    }
    return task;
}

void Sequentializer::cancel(const TaskPtr& task)
{
    _pool->cancel(task);
    sync::ScopedLock lock(_mutex);
    _queue.remove(task);
    // A task still running stays active, and its own runner starts the next one.
    if (task && task == _activeTask && task->status() > Task::Running) {
        _activeTask.reset();
        startNextLocked();
    }
}

bool Sequentializer::wait(const TaskPtr& task, double seconds)
{
    return _pool->wait(task, seconds);
}

TaskPtr Sequentializer::head(const TaskPtr& task)
{
    sync::ScopedLock lock(_mutex);
    if (task && task == _activeTask)
        return task;
    // Anything queued waits behind the active task, however many others stand between.
    for (const TaskPtr& queued : _queue)
        if (queued == task)
            return _activeTask;
    return TaskPtr();
}

} // namespace oru::thread
