#include "thread/ClientThreadPool.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "thread/RoomWait.h"
#include "thread/Thread.h"
#include "thread/ThreadInterruptedException.h"
#include "thread/ThreadRoom.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace oru::thread {

namespace {

class ClientThreadPoolTask : public Task
{
public:
    ClientThreadPoolTask(const util::Function0<void>& function, int32_t priority, const void* owner)
        : Task(function, priority), owner(owner)
    {
    }

    const void* const owner; // the pool that made it

    int32_t status() const override { return _status.load(std::memory_order_acquire); }

    // Pool lock held for all of these.
    void setStatus(int32_t s) { _status.store(s, std::memory_order_release); }
    void dropFunction() { _function.clear(); }
    util::Function0<void> functionCopy() const { return _function; }
};

ClientThreadPoolTask* poolTask(const TaskPtr& task)
{
    return static_cast<ClientThreadPoolTask*>(task.get());
}

// Heap order: larger priority first, then the smaller sequence number (first in, first out).
bool heapLess(int32_t pa, uint64_t sa, int32_t pb, uint64_t sb)
{
    return pa < pb || (pa == pb && sa > sb);
}

constexpr int kOobBaseWorkers = 3;
// Under a process limit a pool takes this part of the room it sees.
constexpr int kRoomShare = 24;

// The pool whose worker or timer this thread is, if any.
thread_local const ClientThreadPool* t_ownPool = nullptr;

std::mutex s_instanceMutex;
// Never destroyed at exit: a worker may still hold the pool then, and a pool destroyed on its own
// worker would have to join that thread.
util::SharedPtr<ClientThreadPool>& instanceRef()
{
    static auto* instance = new util::SharedPtr<ClientThreadPool>;
    return *instance;
}

} // namespace

ClientThreadPool::ClientThreadPool(int32_t workerCount, int32_t threadPriority) : _threadPriority(threadPriority)
{
    size_t kept = SIZE_MAX;
    {
        sync::ScopedLock lock(_mutex);
        int32_t n = workerCount;
        if (n < 1) {
            n = std::max(processorCount(), 2);
        }
        // A process limit's room is shared with the program's other threads (the GL driver's, its
        // second pool's), its helper processes, and with the other programs of the user, which
        // may all start together (a batch: xargs -P 8): the pool takes a small share of it, two
        // thirds of it ordinary workers, and other tasks ask for out-of-band workers as they come.
        int32_t ordinary = n;
        int oob = kOobBaseWorkers;
        const int room = threadRoom();
        if (room != kNoLimit) {
            const int share = std::max(1, room / kRoomShare);
            ordinary = std::min(n, std::max(1, share * 2 / 3));
            oob = std::min(kOobBaseWorkers, share - ordinary);
            if (ordinary < n || oob < kOobBaseWorkers) {
                noteRefusalLocked(threadRoomLimit() + " leaves room for " + std::to_string(room) +
                                  " threads: " + std::to_string(ordinary) + " of " + std::to_string(n) +
                                  " workers and " + std::to_string(oob) + " of " +
                                  std::to_string(kOobBaseWorkers) + " out-of-band workers run");
            }
        }
        _workers.reserve(static_cast<size_t>(ordinary));
        // A refused thread is refused again at once (a process limit): stop asking. Only the
        // first, without which the pool could run nothing, is asked for again a while.
        std::string error;
        for (int32_t i = 0; i < ordinary && error.empty(); ++i) {
            if (i == 0) {
                startFirstWorker(lock, &error);
            } else {
                startWorker(false, &error);
            }
        }
        std::string oobError;
        for (int i = 0; i < oob && oobError.empty(); ++i) {
            startWorker(true, &oobError);
        }
        if (!error.empty() || !oobError.empty()) {
            // The limit is reached: what else the program needs would find no room. A third of
            // what the pool got goes back, from the ordinary workers, one of which stays.
            const size_t got = _workers.size() + _oobThreads.size();
            const size_t back = std::min(got / 3, _workers.empty() ? size_t(0) : _workers.size() - 1);
            kept = _workers.size() - back;
            _refusal.clear();
            noteRefusalLocked(std::string("the system refused a thread (") +
                              (error.empty() ? oobError : error) + "): " + std::to_string(kept) + " of " +
                              std::to_string(n) + " workers and " + std::to_string(_oobThreads.size()) +
                              " of " + std::to_string(kOobBaseWorkers) + " out-of-band workers run" +
                              (back > 0 ? ", " + std::to_string(back) + " given back" : std::string()));
        }
        _ordinaryWanted = std::min(kept, _workers.size());
    }
    if (kept < SIZE_MAX) {
        giveBackWorkers(kept);
    }
    sayRefusal();
    _roomHolder = addRoomHolder([this] { giveBackIdleWorkers(); });
}

// The given-back workers are idle: they end at once and are joined, so their room is free when
// the constructor returns.
void ClientThreadPool::giveBackWorkers(size_t kept)
{
    std::vector<std::unique_ptr<Thread>> ended;
    {
        sync::ScopedLock lock(_mutex);
        _ordinaryKept = kept;
        while (_workers.size() > kept) {
            ended.push_back(std::move(_workers.back()));
            _workers.pop_back();
        }
    }
    _workCondition.notifyAll();
    for (auto& worker : ended) {
        worker->join();
    }
}

// Asked while the program waits for room it cannot do without (see RoomWait): a pool without work
// ends its workers but its first and joins them; further ordinary workers start again as tasks
// come, out-of-band ones as out-of-band tasks need them. The first stays, since a thread that waits
// for the pool's work need not lend a hand (a save waiting for its rows). A pool at work keeps
// them all: its work frees room as it ends.
void ClientThreadPool::giveBackIdleWorkers()
{
    std::vector<std::unique_ptr<Thread>> ended;
    std::list<std::unique_ptr<Thread>> endedOob;
    {
        sync::ScopedLock lock(_mutex);
        // Not before every task let go of what it captured: a capture let go on a worker may end
        // another pool, whose end waits for the wait that is joining this worker.
        if (_stopping || _working > 0 || _queued > 0 || !_held.empty() || _retiring > 0 || !_delayed.empty() ||
            _workers.empty() || (_workers.size() == 1 && _oobThreads.empty())) {
            return;
        }
        _ordinaryWanted = std::max(_ordinaryWanted, _workers.size());
        ++_generation;
        ended.assign(std::make_move_iterator(_workers.begin() + 1), std::make_move_iterator(_workers.end()));
        _workers.resize(1);
        endedOob.swap(_oobThreads);
        // A thread that waits for the pool's work now runs it where no worker is there for it.
        _shortOfThreads.store(true, std::memory_order_release);
    }
    _workCondition.notifyAll();
    _oobCondition.notifyAll();
    for (auto& worker : ended) {
        worker->join();
    }
    for (auto& worker : endedOob) {
        worker->join();
    }
}

// Under a process limit the room is held by the user's other threads and processes, which end
// theirs as they work (another program of a batch, its threads of a moment): a refused first
// worker is asked for again while they make progress (see RoomWait), the program's idle threads
// given back first. Without a limit in sight the refusal is not one that passes (memory): the
// pool goes on at once.
bool ClientThreadPool::startFirstWorker(sync::ScopedLock& lock, std::string* error)
{
    if (startWorker(false, error)) {
        return true;
    }
    if (threadRoom() == kNoLimit) {
        return false;
    }
    RoomWait wait;
    for (;;) {
        // The wait has the program's other pools give back: no pool's lock is held while another's
        // is taken.
        lock.unlock();
        const bool again = wait.again();
        lock.lock();
        if (!again) {
            return false;
        }
        error->clear();
        if (startWorker(false, error)) {
            return true;
        }
    }
}

bool ClientThreadPool::startWorker(bool oob, std::string* error)
{
    std::unique_ptr<Thread> thread;
    const size_t slot = oob ? SIZE_MAX : _workers.size();
    const uint64_t generation = _generation;
    try {
        thread = std::make_unique<Thread>([this, oob, slot, generation]() { workerBody(oob, slot, generation); });
    } catch (const std::exception& e) {
        *error = e.what();
        if (error->empty()) {
            *error = "no reason given";
        }
        return false;
    }
    if (oob) {
        _oobThreads.push_back(std::move(thread));
    } else {
        _workers.push_back(std::move(thread));
    }
    return true;
}

// Pool lock held. Only the first refusal is said; the pool goes on with what it has either way.
void ClientThreadPool::noteRefusalLocked(const std::string& what)
{
    _shortOfThreads.store(true, std::memory_order_release);
    if (_refusal.empty()) {
        _refusal = what;
        _refusalToSay = true;
    }
}

// Pool lock not held: the log's writers must not run under it.
void ClientThreadPool::sayRefusal()
{
    std::string what;
    {
        sync::ScopedLock lock(_mutex);
        if (!_refusalToSay) {
            return;
        }
        _refusalToSay = false;
        what = _refusal;
    }
    ORU_LOG(debug::LogWarning, "ClientThreadPool: %*") % what;
}

bool ClientThreadPool::helpIfShortOfThreads(const TaskPtr& awaited)
{
    if (!_shortOfThreads.load(std::memory_order_acquire)) {
        return false;
    }
    sync::ScopedLock lock(_mutex);
    return runOnCallerLocked(lock, awaited);
}

std::string ClientThreadPool::refusal() const
{
    sync::ScopedLock lock(_mutex);
    return _refusal;
}

// A pool let go on one of its own threads (the last task holding it ends there) cannot join that
// thread: another thread destroys it, once the tasks that run have left the pool's count, and the
// letting-go thread goes back to its loop and stops.
void ClientThreadPool::destroy(ClientThreadPool* pool)
{
    if (t_ownPool == pool) {
        try {
            std::thread([pool] {
                pool->stopTakingTasksAndWaitForRunning();
                delete pool;
            }).detach();
        } catch (const std::system_error& e) {
            // Kept for the rest of the process: its threads stop with it.
            ORU_LOG(debug::LogWarning,
                    "ClientThreadPool: the system refused the thread that ends a pool (%*): the "
                    "pool is kept") %
                e.what();
        }
    } else {
        delete pool;
    }
}

// No task is taken from now on; those running end first (the joins would wait for them as well).
void ClientThreadPool::stopTakingTasksAndWaitForRunning()
{
    sync::ScopedLock lock(_mutex);
    _stopping = true;
    while (_working > 0) {
        _doneCondition.wait(lock);
    }
}

ClientThreadPool::~ClientThreadPool()
{
    removeRoomHolder(_roomHolder);
    {
        sync::ScopedLock lock(_mutex);
        ORU_ASSERT(_working <= 0);
        _stopping = true;
        _stop.store(true, std::memory_order_release);
    }
    _workCondition.notifyAll();
    _oobCondition.notifyAll();
    if (_timerThread) {
        _timerCondition.notifyAll();
        _timerThread->join();
        _timerThread.reset();
    }
    std::vector<std::unique_ptr<Thread>> workers;
    {
        // Waiters read the list (is there any worker?) under the lock.
        sync::ScopedLock lock(_mutex);
        workers.swap(_workers);
    }
    for (auto& worker : workers) {
        worker->join();
    }
    workers.clear();
    std::list<std::unique_ptr<Thread>> oobThreads;
    {
        // Workers retire by removing themselves from the list; take it so that none does now.
        sync::ScopedLock lock(_mutex);
        oobThreads.swap(_oobThreads);
    }
    for (auto& worker : oobThreads) {
        worker->join();
    }
    oobThreads.clear();

    sync::ScopedLock lock(_mutex);
    // A retired worker still touches the pool until it returns.
    while (_retiring > 0) {
        _doneCondition.wait(lock);
    }
    cancelLeftovers();
    _doneCondition.notifyAll();
    while (_waiters > 0) {
        _doneCondition.wait(lock);
    }
}

// Tasks that will never run now end cancelled, so nobody waits for them for ever.
void ClientThreadPool::cancelLeftovers()
{
    auto cancelTask = [](const TaskPtr& task) {
        ClientThreadPoolTask* t = poolTask(task);
        if (t->status() <= Task::Queued) {
            t->setStatus(Task::Cancelled);
            t->dropFunction();
        }
    };
    for (const DelayedEntry& entry : _delayed) {
        cancelTask(entry.task);
    }
    _delayed.clear();
    for (std::vector<HeapEntry>* heap : {&_heap, &_leafHeap}) {
        for (const HeapEntry& entry : *heap) {
            cancelTask(entry.task);
        }
        heap->clear();
    }
    for (const TaskPtr& task : _oobQueue) {
        cancelTask(task);
    }
    _oobQueue.clear();
    _queued = 0;
}

// Entries whose task is no longer queued (cancelled, or run by the thread that waited for it)
// leave when they reach a head.
void ClientThreadPool::dropStaleHeads()
{
    auto less = [](const HeapEntry& a, const HeapEntry& b) {
        return heapLess(a.priority, a.sequence, b.priority, b.sequence);
    };
    for (std::vector<HeapEntry>* heap : {&_heap, &_leafHeap}) {
        while (!heap->empty() && heap->front().task->status() != Task::Queued) {
            std::pop_heap(heap->begin(), heap->end(), less);
            heap->pop_back();
        }
    }
    while (!_oobQueue.empty() && _oobQueue.front()->status() != Task::Queued) {
        _oobQueue.pop_front();
    }
}

TaskPtr ClientThreadPool::takeFromHeap(std::vector<HeapEntry>& heap)
{
    auto less = [](const HeapEntry& a, const HeapEntry& b) {
        return heapLess(a.priority, a.sequence, b.priority, b.sequence);
    };
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), less);
        TaskPtr task = std::move(heap.back().task);
        heap.pop_back();
        if (task->status() == Task::Queued) {
            return task;
        }
    }
    return TaskPtr();
}

TaskPtr ClientThreadPool::takeTask(bool oob)
{
    if (oob) {
        while (!_oobQueue.empty()) {
            TaskPtr task = std::move(_oobQueue.front());
            _oobQueue.pop_front();
            if (task->status() == Task::Queued) {
                return task;
            }
        }
        return TaskPtr();
    }
    dropStaleHeads();
    // The better of the two tops, as if they were one heap.
    if (_leafHeap.empty()) {
        return takeFromHeap(_heap);
    }
    if (_heap.empty()) {
        return takeFromHeap(_leafHeap);
    }
    const HeapEntry& a = _heap.front();
    const HeapEntry& b = _leafHeap.front();
    return heapLess(a.priority, a.sequence, b.priority, b.sequence) ? takeFromHeap(_leafHeap) : takeFromHeap(_heap);
}

// A worker takes the tasks of its own kind, and those of the other kind when that kind got no
// thread; out-of-band tasks first, since they must not wait. An ordinary worker also takes the
// out-of-band tasks that wait because the system refused the worker that would have run them.
TaskPtr ClientThreadPool::takeTaskFor(bool oobWorker)
{
    const bool oobHeldUp = _shortOfThreads.load(std::memory_order_acquire) &&
                           static_cast<size_t>(_oobWorking) >= _oobThreads.size();
    const bool servesOob = oobWorker || _oobThreads.empty() || oobHeldUp;
    const bool servesHeap = !oobWorker || _workers.empty();
    TaskPtr task;
    if (servesOob) {
        task = takeTask(true);
    }
    if (!task && servesHeap) {
        task = takeTask(false);
    }
    return task;
}

// Pool lock held on entry and on return. A pool short of threads has a thread that waits for its
// work run a queued task in between: the task it waits for, which it would wait for anyway, or a
// leaf, which never waits itself. Never any other: a task that waits could wait for something
// only this thread's own frames below would bring about (a result it is computing, its end), and
// the two would wait for each other for good.
bool ClientThreadPool::runOnCallerLocked(sync::ScopedLock& lock, const TaskPtr& awaited)
{
    if (!_shortOfThreads.load(std::memory_order_acquire) || _stopping) {
        return false;
    }
    TaskPtr task;
    if (awaited && poolTask(awaited)->owner == this && awaited->status() == Task::Queued) {
        // Its entry stays in its queue and is dropped when it reaches the head.
        task = awaited;
    } else {
        dropStaleHeads();
        task = takeFromHeap(_leafHeap);
    }
    if (!task) {
        return false;
    }
    runTaken(lock, task, -1, false);
    return true;
}

// Pool lock held on entry and on return; released while the task runs.
void ClientThreadPool::runTaken(sync::ScopedLock& lock, const TaskPtr& task, int32_t worker, bool oob)
{
    --_queued;
    ++_working;
    if (oob) {
        ++_oobWorking;
    }
    const auto heldAt = _held.insert(_held.end(), task);
    poolTask(task)->setStatus(Task::Running);
    lock.unlock();

    // Objects the function captured are released only after waiters woke and signals ran.
    util::Function0<void> keptFunction = poolTask(task)->functionCopy();
    onTaskStarted.emit(TaskEvent{worker, task});
    const int32_t result = runTask(*task);
    onTaskFinished.emit(TaskEvent{worker, task});

    lock.lock();
    --_working;
    if (oob) {
        --_oobWorking;
    }
    poolTask(task)->setStatus(result);
    _doneCondition.notifyAll();
    const bool idle = _queued == 0 && _working == 0 && !_stopping;
    lock.unlock();
    if (idle && !_stop.load(std::memory_order_acquire)) {
        onIdle.emit();
    }
    keptFunction.clear();
    lock.lock();
    _held.erase(heldAt);
    if (_held.empty()) {
        _doneCondition.notifyAll();
    }
}

void ClientThreadPool::workerBody(bool oob, size_t slot, uint64_t generation)
{
    t_ownPool = this;
    const uint32_t threadId = sync::currentThreadId();
    setCurrentThreadPriority(_threadPriority);
    int32_t number;
    {
        sync::ScopedLock lock(_mutex);
        number = _workerCounter++;
    }
    std::string name = "ClientThreadPool # " + std::to_string(number) + " id " + std::to_string(threadId);
    if (oob) {
        name += " oob";
    }
    setCurrentThreadName(name.c_str());

    std::unique_ptr<Thread> retiredSelf;
    try {
        sync::ScopedLock lock(_mutex);
        while (!_stop.load(std::memory_order_acquire) && !retiredSelf) {
            TaskPtr task;
            for (;;) {
                if ((!oob && slot >= _ordinaryKept) || (slot != 0 && generation != _generation)) {
                    break; // given back
                }
                dropStaleHeads();
                if (!_stopping) {
                    task = takeTaskFor(oob);
                    if (task) {
                        break;
                    }
                }
                if (_stop.load(std::memory_order_acquire)) {
                    break;
                }
                (oob ? _oobCondition : _workCondition).wait(lock);
            }
            if (!task) {
                break;
            }
            runTaken(lock, task, number, oob);
            if (oob && _oobThreads.size() > static_cast<size_t>(kOobBaseWorkers)) {
                for (auto it = _oobThreads.begin(); it != _oobThreads.end(); ++it) {
                    if ((*it)->threadId() == static_cast<int32_t>(threadId)) {
                        retiredSelf = std::move(*it);
                        _oobThreads.erase(it);
                        ++_retiring;
                        break;
                    }
                }
            }
        }
    } catch (const ThreadInterruptedException&) {
        // Asked to stop while waiting: end quietly.
    }

    if (retiredSelf) {
        retiredSelf.reset(); // detaches this very thread
        sync::ScopedLock lock(_mutex);
        --_retiring;
        _doneCondition.notifyAll();
    }
}

void ClientThreadPool::timerBody()
{
    t_ownPool = this;
    try {
        while (!_stop.load(std::memory_order_acquire)) {
            const time::Timestamp now = time::Timestamp::now();
            int64_t plannedWait = 10000;
            std::vector<TaskPtr> due;
            {
                sync::ScopedLock lock(_mutex);
                _timerDirty = false;
                for (auto it = _delayed.begin(); it != _delayed.end();) {
                    if (it->due <= now) {
                        due.push_back(std::move(it->task));
                        it = _delayed.erase(it);
                    } else {
                        plannedWait = std::min<int64_t>(plannedWait, it->due - now);
                        ++it;
                    }
                }
            }
            for (const TaskPtr& task : due) {
                start(task);
            }
            due.clear();
            sync::ScopedLock lock(_mutex);
            // An entry added since the list was read must shorten this wait, so a notification
            // sent while the timer was not waiting is not lost.
            if (!_timerDirty && !_stop.load(std::memory_order_acquire)) {
                _timerCondition.timedWait(lock, static_cast<double>(plannedWait) / 1000.0);
            }
        }
    } catch (const ThreadInterruptedException&) {
    }
}

// Answers whether a refusal is now to be said (after the lock is let go).
bool ClientThreadPool::enqueue(const TaskPtr& task)
{
    const int32_t priority = task->priority();
    if (priority == Task::OOB) {
        ORU_ASSERT(size_t(_oobWorking) <= _oobThreads.size());
        dropStaleHeads();
        if (_oobQueue.size() + static_cast<size_t>(_oobWorking) >= _oobThreads.size()) {
            std::string error;
            if (!startWorker(true, &error)) {
                // The task then waits for a worker that is there.
                noteRefusalLocked("the system refused an out-of-band worker (" + error +
                                  "): " + std::to_string(_oobThreads.size()) + " run, " +
                                  std::to_string(_oobWorking) + " of them busy");
            }
        }
        _oobQueue.push_back(task);
    } else {
        if (_workers.size() < _ordinaryWanted && !_stopping) {
            // Given back while the program waited for room: the workers come back with the work.
            std::string error;
            if (!startWorker(false, &error)) {
                noteRefusalLocked("the system refused a worker the pool had given back (" + error + "): " +
                                  std::to_string(_workers.size()) + " run");
            }
        }
        std::vector<HeapEntry>& heap = task->isLeaf() ? _leafHeap : _heap;
        heap.push_back(HeapEntry{priority, _sequence++, task});
        std::push_heap(heap.begin(), heap.end(), [](const HeapEntry& a, const HeapEntry& b) {
            return heapLess(a.priority, a.sequence, b.priority, b.sequence);
        });
    }
    poolTask(task)->setStatus(Task::Queued);
    ++_queued;
    return _refusalToSay;
}

void ClientThreadPool::notifyKind(int32_t priority)
{
    if (_shortOfThreads.load(std::memory_order_acquire)) {
        // The task's own kind may have no thread: any worker that serves it, or a waiter, runs it.
        _oobCondition.notifyAll();
        _workCondition.notifyAll();
        _doneCondition.notifyAll();
        return;
    }
    if (priority == Task::OOB) {
        _oobCondition.notifyOne();
    } else {
        _workCondition.notifyOne();
    }
}

TaskPtr ClientThreadPool::submit(const util::Function0<void>& function, int32_t priority, bool deferred)
{
    ORU_ASSERT(priority == Task::OOB || (priority >= Task::PriorityMin && priority <= Task::PriorityMax));
    TaskPtr task(new ClientThreadPoolTask(function, priority, this));
    bool say = false;
    {
        sync::ScopedLock lock(_mutex);
        if (deferred) {
            poolTask(task)->setStatus(Task::Deferred);
        } else {
            say = enqueue(task);
        }
    }
    if (say) {
        sayRefusal();
    }
    if (!deferred) {
        notifyKind(priority);
    }
    return task;
}

TaskPtr ClientThreadPool::submitDetached(const util::Function0<void>&, int32_t, int32_t)
{
    return TaskPtr();
}

bool ClientThreadPool::start(const TaskPtr& task)
{
    ORU_ASSERT(task);
    if (!task) {
        return false;
    }
    bool say = false;
    {
        sync::ScopedLock lock(_mutex);
        const int32_t status = task->status();
        if (status > Task::Queued) {
            return false;
        }
        if (status == Task::Queued) {
            return true;
        }
        say = enqueue(task);
    }
    if (say) {
        sayRefusal();
    }
    notifyKind(task->priority());
    return true;
}

void ClientThreadPool::submitAfter(const TaskPtr& task, uint32_t delayMilliseconds)
{
    ORU_ASSERT(task);
    if (!task) {
        return;
    }
    const time::Timestamp due = time::Timestamp::now() + static_cast<int64_t>(delayMilliseconds);
    bool refused = false;
    {
        sync::ScopedLock lock(_mutex);
        if (!_timerThread && !_stop.load(std::memory_order_acquire)) {
            try {
                _timerThread = std::make_unique<Thread>([this]() { timerBody(); });
            } catch (const std::exception& e) {
                // Without a timer a delayed task starts at once: early, never lost.
                noteRefusalLocked(std::string("the system refused the timer's thread (") + e.what() +
                                  "): delayed tasks start at once");
                refused = true;
            }
        }
        if (!refused) {
            _delayed.push_back(DelayedEntry{task, due});
            _timerDirty = true;
        }
    }
    if (refused) {
        sayRefusal();
        start(task);
        return;
    }
    _timerCondition.notifyAll();
}

void ClientThreadPool::cancel(const TaskPtr& task)
{
    ORU_ASSERT(task);
    if (!task) {
        return;
    }
    sync::ScopedLock lock(_mutex);
    ClientThreadPoolTask* t = poolTask(task);
    const int32_t status = t->status();
    if (status != Task::Deferred && status != Task::Queued) {
        return;
    }
    if (status == Task::Deferred) {
        for (auto it = _delayed.begin(); it != _delayed.end(); ++it) {
            if (it->task == task) {
                _delayed.erase(it);
                break;
            }
        }
    }
    // A queued task stays in the queue and is dropped when it reaches the head.
    if (status == Task::Queued) {
        --_queued;
    }
    t->setStatus(Task::Cancelled);
    t->dropFunction();
    _doneCondition.notifyAll();
}

bool ClientThreadPool::wait(const TaskPtr& task, double seconds)
{
    ORU_ASSERT(task);
    if (!task) {
        return false;
    }
    sync::ScopedLock lock(_mutex);
    ++_waiters;
    struct LeaveGuard
    {
        ClientThreadPool& pool;
        ~LeaveGuard()
        {
            if (--pool._waiters == 0 && pool._stop.load(std::memory_order_acquire)) {
                pool._doneCondition.notifyAll();
            }
        }
    } leave{*this};

    if (seconds > 0) {
        const int64_t timeout = static_cast<int64_t>(1000.0 * seconds);
        const time::Timestamp startTime = time::Timestamp::now();
        for (;;) {
            if (task->status() > Task::Running) {
                return true;
            }
            const int64_t passed = time::Timestamp::now() - startTime;
            if (passed > timeout) {
                return false;
            }
            if (runOnCallerLocked(lock, awaitedHere(task))) {
                continue;
            }
            _doneCondition.timedWait(lock, static_cast<double>(timeout - passed + 1) / 1000.0);
        }
    }
    while (task->status() <= Task::Running) {
        if (!runOnCallerLocked(lock, awaitedHere(task))) {
            _doneCondition.wait(lock);
        }
    }
    return true;
}

// Pool lock held. A task waited for runs on the waiting thread only where no thread of the pool is
// there to run it: elsewhere a worker will, and the waiting thread (the GUI thread behind a
// dialog, say) keeps to its own work.
TaskPtr ClientThreadPool::awaitedHere(const TaskPtr& task) const
{
    return _workers.empty() && _oobThreads.empty() ? task : TaskPtr();
}

bool ClientThreadPool::waitUntilQuiet(double seconds)
{
    // Entries of cancelled tasks stay in the queues until a worker reaches them; they count for
    // nothing.
    auto quiet = [this] { return _held.empty() && _queued == 0; };
    const time::Timestamp startTime = time::Timestamp::now();
    const int64_t timeout = static_cast<int64_t>(1000.0 * seconds);
    sync::ScopedLock lock(_mutex);
    for (;;) {
        if (quiet()) {
            return true;
        }
        const int64_t passed = time::Timestamp::now() - startTime;
        if (passed >= timeout) {
            return false;
        }
        if (runOnCallerLocked(lock, TaskPtr())) {
            continue;
        }
        _doneCondition.timedWait(lock, static_cast<double>(timeout - passed) / 1000.0);
    }
}

std::vector<std::string> ClientThreadPool::busyTaskNames() const
{
    std::vector<std::string> names;
    sync::ScopedLock lock(_mutex);
    for (const TaskPtr& task : _held) {
        names.push_back(task->name());
    }
    for (const std::vector<HeapEntry>* heap : {&_heap, &_leafHeap}) {
        for (const HeapEntry& entry : *heap) {
            if (entry.task->status() == Task::Queued) {
                names.push_back(entry.task->name());
            }
        }
    }
    for (const TaskPtr& task : _oobQueue) {
        if (task->status() == Task::Queued) {
            names.push_back(task->name());
        }
    }
    return names;
}

void ClientThreadPool::cancelAndWait(const TaskPtr& task)
{
    cancel(task);
    wait(task, 0);
}

int32_t ClientThreadPool::workerCount() const
{
    sync::ScopedLock lock(_mutex);
    return static_cast<int32_t>(_workers.size());
}

int32_t ClientThreadPool::oobWorkerCount() const
{
    sync::ScopedLock lock(_mutex);
    return static_cast<int32_t>(_oobThreads.size());
}

util::SharedPtr<ClientThreadPool> ClientThreadPool::instance(int32_t workerCount, int32_t threadPriority)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!instanceRef()) {
        auto* pool = new ClientThreadPool(workerCount, threadPriority);
        instanceRef() = util::SharedPtr<ClientThreadPool>(pool, util::Function0<void>([pool] { destroy(pool); }));
    }
    return instanceRef();
}

void ClientThreadPool::releaseInstance()
{
    util::SharedPtr<ClientThreadPool> dropped;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        dropped.swap(instanceRef());
    }
}

} // namespace oru::thread
