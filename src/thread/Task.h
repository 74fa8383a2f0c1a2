#pragma once

#include "util/Function.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace oru::thread {

class ClientThreadPool;

// Work for a thread pool: a function with a priority and a status. Created by a pool and handed
// out as SharedPtr<Task>; only the pool that created it changes its status, under its own lock.
class Task
{
public:
    enum Status : int32_t
    {
        Deferred = 0, // created, waits for start or submitAfter
        Queued = 1,
        Running = 2,
        Cancelled = 3, // final from here on
        Failed = 4,
        Finished = 5,
    };

    enum Priority : int32_t
    {
        PriorityMin = -50,
        PriorityMax = 50,
        OOB = 51, // runs at once on the pool's out-of-band workers
    };

    virtual ~Task() = default;

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Read without a lock; a value above Running never changes again.
    virtual int32_t status() const = 0;

    int32_t priority() const { return _priority; }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    // Id of the thread that ran the task; 0 until it started.
    uint32_t runnerThread() const { return _runnerThread.load(std::memory_order_acquire); }
    // A leaf never waits for another thread and takes no lock that a waiting thread may hold: a
    // thread that waits may run it in between. Marked before the task is started (submitLeaf).
    void markLeaf() { _leaf.store(true, std::memory_order_release); }
    bool isLeaf() const { return _leaf.load(std::memory_order_acquire); }

protected:
    Task(util::Function0<void> function, int32_t priority) : _function(std::move(function)), _priority(priority) {}

    friend int32_t runTask(Task& task);

    std::atomic<int32_t> _status{Deferred};
    util::Function0<void> _function; // emptied once the task has run or was cancelled
    int32_t _priority;
    std::string _name;
    std::atomic<uint32_t> _runnerThread{0};
    std::atomic<bool> _leaf{false};
};

// Runs the task's function on the calling thread and contains its exceptions (logged at CRITICAL).
// Returns the new status, Failed or Finished; the caller stores it.
int32_t runTask(Task& task);

} // namespace oru::thread
