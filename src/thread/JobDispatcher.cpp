/*
 * Tracks jobs by id in one table from addJob until they finish or are cancelled. Pool jobs go to
 * the task group at once, while GL jobs queue in a list that the GL thread works off in
 * processGLJobs. Both kinds run without _mutex held and end in finishJob, which removes the id and
 * wakes waiters. Cancelling removes the id too, and a pool task that no longer finds its id
 * returns without running the job.
 */
#include "thread/JobDispatcher.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "thread/ThreadPool.h"
#include "sync/ThreadId.h"
#include "time/Stopwatch.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>

namespace oru::thread {

namespace {

constexpr uint32_t kNoThread = 0xFFFFFFFFu;

std::mutex s_defaultMutex;
util::SharedPtr<JobDispatcher> s_defaultJobDispatcher;

// Runs a job function and contains whatever it throws, so that the job still counts as finished
// and nobody waiting for it is left blocked.
void callContained(const util::Function0<void>& job, const char* stdMessage, const char* otherMessage)
{
    try {
        job();
    } catch (const std::exception& e) {
        ORU_LOG(4, stdMessage) % e.what();
        ORU_ASSERT(false);
    } catch (...) {
        ORU_LOG(4, otherMessage);
        ORU_ASSERT(false);
    }
}

} // namespace

JobDispatcher::JobDispatcher() : _shutdown(new std::atomic<bool>(false)) {}

JobDispatcher::~JobDispatcher()
{
    // Set before the cancel and the wait, so a pool task that starts from here on sees the flag
    // and returns before it uses the dispatcher.
    _shutdown->store(true, std::memory_order_release);
    {
        // A pool job still queued or running is a caller's fault. The pool task of a job that has
        // finished may still be ending its turn on the pool; waitAll below waits for those.
        sync::ScopedLock lock(_mutex);
        ORU_ASSERT(std::none_of(_activeJobs.begin(), _activeJobs.end(),
                                [](const auto& job) { return job.second && job.second->pool; }));
    }
    // Runs without _mutex: tasks still ending take it in runPoolJob and finishJob, so waiting for
    // them with it held would deadlock.
    _taskGroup.cancelAll();
    _taskGroup.waitAll();
    sync::ScopedLock lock(_mutex);
    // GL jobs still listed are dropped unrun, and their finish functions are not called.
    if (!_openglJobs.empty()) {
        ORU_ASSERT(_openglJobs.size() == _activeJobs.size());
        _openglJobs.clear();
        _activeJobs.clear();
    }
}

void JobDispatcher::setGLThread()
{
    const uint32_t self = sync::currentThreadId();
    uint32_t expected = kNoThread;
    // The first caller claims the role. A failed exchange loads the current owner into expected,
    // so a repeated call from the same thread passes the assertion.
    if (_glThread.compare_exchange_strong(expected, self)) {
        return;
    }
    ORU_ASSERT_MSG(expected == self, "Trying to reset the main thread, this is not possible.");
}

bool JobDispatcher::adoptGLThread()
{
    const uint32_t self = sync::currentThreadId();
    uint32_t expected = kNoThread;
    return _glThread.compare_exchange_strong(expected, self) || expected == self;
}

bool JobDispatcher::isGLThread() const
{
    const uint32_t gl = _glThread.load(std::memory_order_acquire);
    return gl != kNoThread && gl == sync::currentThreadId();
}

// Called with _mutex held. After 2147483647 comes -2147483648, assigned explicitly because signed
// overflow is undefined; after -1 the increment gives 0, which is skipped to 1.
int32_t JobDispatcher::nextId()
{
    // Wraps past the largest id without ever answering 0.
    _nextId = _nextId == std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::min() : _nextId + 1;
    if (_nextId == 0) {
        ++_nextId;
    }
    return _nextId;
}

void JobDispatcher::requestWakeUp()
{
    // Call with _mutex held. A nonzero time means a request is outstanding, so further calls stay
    // silent until processGLJobs resets it. A clock reading of 0 would look like no request and is
    // stored as 1.
    if (_wakeRequestTime.value() == 0) {
        _wakeRequestTime = time::Timestamp::now();
        if (_wakeRequestTime.value() == 0) {
            _wakeRequestTime = time::Timestamp(1);
        }
        _glJobQueued.notifyAll();
        onGLJobsPending.emit();
    }
}

int32_t JobDispatcher::addJob(const util::Function0<void>& job, int32_t kind, const util::Function0<void>& finish)
{
    // The queue length at or below which finishJob wakes yielding threads: 8 pool threads give 4,
    // and a single thread gives 1 rather than 0.
    if (kind == PoolJob)
        _wakeAtQueued.store(std::max(1, defaultThreadPoolThreadCount() / 2), std::memory_order_relaxed);
    sync::ScopedLock lock(_mutex);
    const int32_t id = nextId();
    JobEntryPtr entry(new JobEntry);
    entry->finish = finish;
    if (kind == PoolJob) {
        entry->job = job;
        entry->pool = true;
        ++_queuedPoolJobs;
        // Registered under the lock that also covers the submission, because runPoolJob takes a
        // missing id for a cancelled job. A worker that starts early blocks on _mutex until the
        // entry is complete.
        _activeJobs[id] = entry;
        JobDispatcher* self = this;
        ShutdownFlag shutdown = _shutdown;
        // A tile's computation waits for no other thread (its inputs are its dependencies, done
        // before it is handed out): a thread waiting for the pool's work may run it.
        entry->task = submitLeaf(_taskGroup, [self, job, id, shutdown]() { runPoolJob(self, job, id, shutdown); }, 50);
        return id;
    }
    ORU_ASSERT(kind == GLJob);
    ShutdownFlag shutdown = _shutdown;
    entry->job = [job, shutdown]() {
        if (shutdown->load(std::memory_order_acquire)) {
            ORU_LOG(2, "Ignore job due to shutdown!");
            return;
        }
        job();
    };
    _activeJobs[id] = entry;
    const bool wasEmpty = _openglJobs.empty();
    _openglJobs.push_back(id);
    // Only the step from empty to non-empty asks for a wake-up; jobs added behind it are picked up
    // by the same processGLJobs loop.
    if (wasEmpty) {
        requestWakeUp();
    }
    return id;
}

void JobDispatcher::finishJob(int32_t id, const JobEntryPtr& entry, int32_t kind)
{
    // Emitted before the lock is taken, so listeners still find the job active.
    onJobFinished.emit(kind);
    bool wake;
    {
        sync::ScopedLock lock(_mutex);
        entry->running = false;
        // The finish function runs with _mutex held and before the id is erased, so whoever sees
        // the id gone knows that it has returned.
        if (entry->finish) {
            entry->finish();
        }
        _activeJobs.erase(id);
        _finishedJobs.fetch_add(1, std::memory_order_release);
        // A thread yielding to jobs hands out the next ones: while enough handed-out pool jobs still
        // wait for a worker it can sleep on, and one wake-up collects several finished jobs. Waking it
        // for every job preempted a worker each time.
        wake = kind != PoolJob || _activeJobs.empty() ||
               _queuedPoolJobs <= _wakeAtQueued.load(std::memory_order_relaxed);
    }
    entry->done.notifyAll();
    if (wake) {
        _jobFinished.notifyAll();
    }
}

void JobDispatcher::runPoolJob(JobDispatcher* self, const util::Function0<void>& job, int32_t id,
                               const ShutdownFlag& shutdown)
{
    if (shutdown->load(std::memory_order_acquire)) {
        ORU_LOG(2, "Ignore job due to shutdown!");
        return;
    }
    JobEntryPtr entry;
    {
        sync::ScopedLock lock(self->_mutex);
        auto it = self->_activeJobs.find(id);
        if (it == self->_activeJobs.end()) {
            return; // cancelled
        }
        if (!it->second) {
            ORU_ASSERT(false);
            self->_activeJobs.erase(it);
            return;
        }
        entry = it->second;
        // Set under the same lock as the lookup: cancelJobs either removed the id earlier or sees
        // a running job and leaves it alone. The queued count therefore drops once per job, here
        // or there.
        entry->running = true;
        --self->_queuedPoolJobs;
    }
    if (shutdown->load(std::memory_order_acquire)) {
        ORU_LOG(2, "Ignore job due to shutdown 2!");
        return;
    }
    self->onJobStarted.emit(PoolJob);
    callContained(job, "JobDispatcher: Job trew an exeption: %*", "JobDispatcher: Job trew an unknown exeption");
    self->finishJob(id, entry, PoolJob);
}

// A budget of 0 sets no time limit. Otherwise the time is checked after each job, so none is cut
// short: with 20 ms and jobs of 15 ms, the second still runs and the loop ends at about 30 ms.
void JobDispatcher::processGLJobs(int32_t budgetMilliseconds)
{
    if (!isGLThread()) {
        ORU_ASSERT_MSG(false, "Calling processGLJobs from a thread not marked as the GL thread.");
        return;
    }
    {
        sync::ScopedLock lock(_mutex);
        _wakeRequestTime = time::Timestamp();
        if (_openglJobs.empty()) {
            return;
        }
        _glWaitReleased = false;
    }
    time::Stopwatch stopwatch(true);
    for (;;) {
        int32_t id = 0;
        JobEntryPtr entry;
        {
            sync::ScopedLock lock(_mutex);
            if (_openglJobs.empty()) {
                if (_glWaitReleased) {
                    break;
                }
                // Cleared before sleeping, since a request time left from an earlier job would
                // make requestWakeUp skip the notification this wait relies on.
                _wakeRequestTime = time::Timestamp();
                _glJobQueued.timedWait(lock, 0.010);
                // Any wake-up that finds the list still empty ends the loop, be it the timeout or
                // releaseGLWait.
                if (_openglJobs.empty()) {
                    break;
                }
            }
            id = _openglJobs.front();
            _openglJobs.pop_front();
            auto it = _activeJobs.find(id);
            if (it == _activeJobs.end()) {
                ORU_ASSERT(false);
            } else {
                entry = it->second;
                entry->running = true;
            }
        }
        if (entry) {
            onJobStarted.emit(GLJob);
            callContained(entry->job, "JobDispatcher: OpenGL-Job trew an exeption: %*",
                          "JobDispatcher: OpenGL-Job trew an unknown exeption");
            finishJob(id, entry, GLJob);
        }
        if (budgetMilliseconds != 0 && stopwatch.elapsed() >= budgetMilliseconds * 0.001) {
            sync::ScopedLock lock(_mutex);
            // addJob signals only when the list was empty, so jobs left over after the budget need
            // a fresh signal here.
            if (!_openglJobs.empty()) {
                onGLJobsPending.emit();
            }
            break;
        }
    }
}

bool JobDispatcher::isJobActive(int32_t id) const
{
    sync::ScopedLock lock(_mutex);
    return _activeJobs.find(id) != _activeJobs.end();
}

bool JobDispatcher::hasActiveJobs() const
{
    return activeJobCount() != 0;
}

std::size_t JobDispatcher::activeJobCount() const
{
    sync::ScopedLock lock(_mutex);
    return _activeJobs.size();
}

void JobDispatcher::waitForJob(int32_t id)
{
    // The GL thread must run the listed GL jobs itself before blocking; no other thread may, and
    // the awaited job could be among them.
    if (isGLThread()) {
        processGLJobs(0);
    }
    sync::ScopedLock lock(_mutex);
    for (;;) {
        auto it = _activeJobs.find(id);
        if (it == _activeJobs.end()) {
            return;
        }
        // This handle keeps the entry and its condition alive during the wait, as finishJob erases
        // the table's handle before notifying. The loop then looks the id up again, which also
        // covers spurious wake-ups.
        JobEntryPtr entry = it->second;
        entry->done.wait(lock);
    }
}

uint64_t JobDispatcher::finishedJobs() const
{
    return _finishedJobs.load(std::memory_order_acquire);
}

void JobDispatcher::yieldToJobs(uint64_t finishedSeen)
{
    // Too few workers: the pool jobs this thread waits for may have none to run them but this one,
    // the GL thread included.
    if (isGLThread()) {
        processGLJobs(20);
        helpDefaultThreadPool();
        return;
    }
    if (helpDefaultThreadPool()) {
        return;
    }
    sync::ScopedLock lock(_mutex);
    // Callers read finishedJobs before collecting and pass it in: if 7 was seen and the count is
    // now 8, a job ended in between and sleeping would delay its collection. All ones means no
    // count was given.
    const bool moved = finishedSeen != ~uint64_t(0) && finishedSeen != _finishedJobs.load(std::memory_order_relaxed);
    if (_activeJobs.empty() || moved) {
        return;
    }
    // The time limit matters because finishJob skips some wake-ups and cancelJobs does not notify
    // this condition.
    _jobFinished.timedWait(lock, 0.020);
    if (!_openglJobs.empty()) {
        requestWakeUp();
    }
}

void JobDispatcher::releaseGLWait()
{
    {
        sync::ScopedLock lock(_mutex);
        // Looked at only when the GL list is empty, so jobs already queued still run before
        // processGLJobs stops.
        _glWaitReleased = true;
    }
    _glJobQueued.notifyAll();
}

void JobDispatcher::cancelJobs(const JobChooser& chooser)
{
    sync::ScopedLock lock(_mutex);
    std::set<int32_t> notRunning;
    for (const auto& [id, entry] : _activeJobs) {
        ORU_ASSERT(entry);
        if (entry && !entry->running) {
            notRunning.insert(id);
        }
    }
    std::vector<int32_t> chosen;
    // The chooser runs with _mutex held, so no listed job can start before the choice is applied.
    // Unknown or repeated ids in its answer are skipped below.
    chooser(notRunning, chosen);
    for (int32_t id : chosen) {
        auto it = _activeJobs.find(id);
        if (it == _activeJobs.end() || !it->second || it->second->running) {
            continue; // never cancel a running job
        }
        JobEntryPtr entry = it->second;
        // The pool task itself is not withdrawn; when its turn comes it misses the id and returns.
        _activeJobs.erase(it);
        if (entry->pool) {
            --_queuedPoolJobs;
        }
        auto gl = std::find(_openglJobs.begin(), _openglJobs.end(), id);
        if (gl != _openglJobs.end()) {
            _openglJobs.erase(gl);
        }
        // Cancelled jobs get their finish call too, also under _mutex, but they emit no
        // onJobFinished and do not raise the finished count.
        if (entry->finish) {
            entry->finish();
        }
        entry->done.notifyAll();
    }
}

util::SharedPtr<JobDispatcher> defaultJobDispatcher()
{
    std::lock_guard<std::mutex> lock(s_defaultMutex);
    if (!s_defaultJobDispatcher) {
        s_defaultJobDispatcher = util::SharedPtr<JobDispatcher>(new JobDispatcher);
    }
    return s_defaultJobDispatcher;
}

void releaseDefaultJobDispatcher()
{
    // Declared outside the locked block so that the destructor, which waits for pool tasks, runs
    // after s_defaultMutex is released. A later defaultJobDispatcher call creates a new instance.
    util::SharedPtr<JobDispatcher> dropped;
    {
        std::lock_guard<std::mutex> lock(s_defaultMutex);
        if (!s_defaultJobDispatcher) {
            return;
        }
        ORU_ASSERT(s_defaultJobDispatcher.unique());
        dropped.swap(s_defaultJobDispatcher);
    }
}

} // namespace oru::thread
