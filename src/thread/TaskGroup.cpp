#include "thread/TaskGroup.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "thread/ThreadPool.h"

#include <exception>
#include <iterator>
#include <vector>

namespace oru::thread {

TaskGroup::TaskGroup(const util::SharedPtr<IThreadPool>& pool) : _pool(pool ? pool : defaultThreadPool(0, -2)) {}

TaskGroup::~TaskGroup()
{
    waitAll();
}

void TaskGroup::runTask(TaskGroup* group, const util::Function0<void>& function, const TaskWrapPtr& twrap)
{
    try {
        function();
    } catch (const std::exception& e) {
        ORU_LOG(5, "TaskGroup: Task terminated with an uncaught exception: %*") % e.what();
        ORU_ASSERT(false);
    } catch (...) {
        ORU_LOG(5, "TaskGroup: Task terminated with an unkonwn uncaught exception.");
        ORU_ASSERT(false);
    }
    // The pool gives the task its final status only after this returns: until then it waits among
    // the ending tasks, where waitAll finds it too. Those that have their status go.
    sync::ScopedLock lock(group->_mutex);
    group->_tasks.erase(twrap);
    group->dropEnded();
    group->_ending.insert(twrap);
}

void TaskGroup::dropEnded()
{
    for (auto it = _ending.begin(); it != _ending.end();)
        it = (*it)->task && (*it)->task->status() > Task::Running ? _ending.erase(it) : std::next(it);
}

TaskPtr TaskGroup::submit(const util::Function0<void>& function, int32_t priority, bool deferred)
{
    TaskWrapPtr twrap(new TaskWrap);
    TaskGroup* self = this;
    util::Function0<void> wrapper = [self, function, twrap]() { runTask(self, function, twrap); };
    TaskPtr task = _pool->submit(wrapper, priority, true);
    {
        sync::ScopedLock lock(_mutex);
        ORU_ASSERT(_tasks.find(twrap) == _tasks.end());
        twrap->task = task;
        _tasks.insert(twrap);
        dropEnded();
    }
    // In the set before it can run and remove itself.
    if (!deferred) {
        _pool->start(task);
    }
    return task;
}

TaskPtr TaskGroup::submitDetached(const util::Function0<void>& function, int32_t priority, int32_t)
{
    return _pool->submitDetached(function, priority, 0);
}

void TaskGroup::submitAfter(const TaskPtr& task, uint32_t delayMilliseconds)
{
    _pool->submitAfter(task, delayMilliseconds);
}

bool TaskGroup::start(const TaskPtr& task)
{
    return _pool->start(task);
}

// Under the lock.
TaskGroup::TaskWrapPtr TaskGroup::findTaskWrap(const TaskPtr& task) const
{
    for (const std::set<TaskWrapPtr>* set : {&_tasks, &_ending})
        for (const TaskWrapPtr& twrap : *set)
            if (twrap->task == task)
                return twrap;
    return TaskWrapPtr();
}

// A task leaves the group's sets only once its status is final, so the status is read after the
// search: read before, the task could end and be let go in between.
bool TaskGroup::holds(const TaskPtr& task) const
{
    sync::ScopedLock lock(_mutex);
    return _waiting.count(task) != 0 || findTaskWrap(task) || task->status() > Task::Running;
}

// A cancelled task never runs the runner that would have removed it.
void TaskGroup::forget(const TaskPtr& task)
{
    const int32_t status = task->status();
    if (status == Task::Cancelled || status == Task::Failed) {
        sync::ScopedLock lock(_mutex);
        if (TaskWrapPtr twrap = findTaskWrap(task)) {
            _tasks.erase(twrap);
            _ending.erase(twrap);
        }
    }
}

void TaskGroup::cancel(const TaskPtr& task)
{
    if (!task) {
        _pool->cancel(task);
        return;
    }
    ORU_ASSERT(holds(task));
    _pool->cancel(task);
    forget(task);
}

bool TaskGroup::wait(const TaskPtr& task, double seconds)
{
    if (!task) {
        return _pool->wait(task, seconds);
    }
    ORU_ASSERT(holds(task));
    const bool result = _pool->wait(task, seconds);
    forget(task);
    return result;
}

void TaskGroup::cancelAndWait(const TaskPtr& task)
{
    if (!task) {
        _pool->cancelAndWait(task);
        return;
    }
    ORU_ASSERT(holds(task));
    _pool->cancelAndWait(task);
    forget(task);
}

int64_t TaskGroup::getActiveTaskCount() const
{
    sync::ScopedLock lock(_mutex);
    int64_t count = 0;
    for (const std::set<TaskWrapPtr>* set : {&_tasks, &_ending})
        for (const TaskWrapPtr& twrap : *set)
            if (twrap->task && twrap->task->status() < Task::Cancelled)
                ++count;
    return count;
}

void TaskGroup::cancelAll()
{
    std::vector<TaskWrapPtr> copy;
    {
        sync::ScopedLock lock(_mutex);
        copy.assign(_tasks.begin(), _tasks.end());
    }
    for (const TaskWrapPtr& twrap : copy) {
        cancel(twrap->task);
    }
}

void TaskGroup::waitAll()
{
    std::set<TaskWrapPtr> taken;
    {
        sync::ScopedLock lock(_mutex);
        taken.swap(_tasks);
        taken.insert(_ending.begin(), _ending.end());
        _ending.clear();
        // Still the group's while waited for: another thread may cancel or wait for them meanwhile.
        for (const TaskWrapPtr& twrap : taken)
            _waiting.insert(twrap->task);
    }
    for (const TaskWrapPtr& twrap : taken) {
        _pool->wait(twrap->task, 0);
    }
    sync::ScopedLock lock(_mutex);
    for (const TaskWrapPtr& twrap : taken)
        _waiting.erase(_waiting.find(twrap->task));
}

} // namespace oru::thread
