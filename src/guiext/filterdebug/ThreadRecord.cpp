/*
 * Gathers timed events that many threads report, and answers questions about when each thread did
 * what. Reports go through addEvent into a pending list under one mutex; flush then hands them, in
 * arrival order, to one record per thread id, and threads, snapshot and events show nothing before
 * that. A record keeps two parallel lists, the events and the depth after each, and finds events
 * by binary search, so they must be appended in time order. The shared recorder is hooked to the
 * pool and the job dispatcher and files their signals under the thread the slot runs on.
 */
#include "guiext/filterdebug/ThreadRecord.h"

#include "assert/Assert.h"
#include "text/Format.h"
#include "thread/ClientThreadPool.h"
#include "thread/JobDispatcher.h"
#include "thread/Task.h"
#include "sync/ThreadId.h"

#include <algorithm>
#include <mutex>

namespace oru::guiext {

using time::Timestamp;

ThreadRecord::ThreadRecord(std::uint32_t threadId, const text::FastString& name)
    : _threadId(threadId), _name(name)
{
}

void ThreadRecord::append(const ThreadEvent& event)
{
    // An opening event already carries the raised depth and its closing event the restored one:
    // reset, open, open, close, close gives 0, 1, 2, 1, 0. The depth is not clamped, so a close
    // right after a reset gives -1.
    const std::int32_t d = _depths.empty() ? 0 : _depths.back();
    switch (event.depthChange) {
    case DepthOpen:
        _depths.push_back(d + 1);
        break;
    case DepthClose:
        _depths.push_back(d - 1);
        break;
    case DepthReset:
        _depths.push_back(0);
        break;
    case 0:
    case DepthKeep:
        _depths.push_back(d);
        break;
    default:
        ORU_ASSERT(0);
        // An unknown change still pushes a depth, so both lists stay equally long and depthAt
        // works with any event index.
        _depths.push_back(d);
        break;
    }
    // Only a naming event changes the record's name; the latest one wins.
    if (event.type == ThreadNamed)
        _name = event.text;
    _events.push_back(event);
}

// Replays the events through append, so the depths are built anew. The name is not reset: without
// a naming event among the new ones the old name stays.
void ThreadRecord::assign(const std::vector<ThreadEvent>& events)
{
    _events.clear();
    _depths.clear();
    _events.reserve(events.size());
    _depths.reserve(events.size());
    for (const ThreadEvent& e : events)
        append(e);
}

Timestamp ThreadRecord::startTime() const
{
    return _events.empty() ? Timestamp(0) : _events.front().time;
}

bool ThreadRecord::hasEnded() const
{
    // Only the last event counts: a thread id that reports again after its end is running again.
    return !_events.empty() && _events.back().type == ThreadEnded;
}

Timestamp ThreadRecord::endTime() const
{
    return hasEnded() ? _events.back().time : Timestamp::now();
}

ThreadRecord::Index ThreadRecord::indexBefore(Timestamp t) const
{
    // Rules out an empty record and a t with nothing before it, so the subtraction below cannot
    // wrap. With events at 10, 20, 20 and 30, t = 20 gives index 0 and t = 35 gives index 3.
    if (_events.empty() || !(_events.front().time < t))
        return std::nullopt;
    // First event at or after t; the one before it is the last earlier one.
    const auto it = std::lower_bound(_events.begin(), _events.end(), t,
                                     [](const ThreadEvent& e, Timestamp v) { return e.time < v; });
    return std::uint64_t(it - _events.begin()) - 1;
}

ThreadRecord::Index ThreadRecord::indexAfter(Timestamp t) const
{
    if (_events.empty() || !(t < endTime()))
        return std::nullopt;
    const auto it = std::upper_bound(_events.begin(), _events.end(), t,
                                     [](Timestamp v, const ThreadEvent& e) { return v < e.time; });
    // Reached for a running thread when t lies between its last event and now.
    if (it == _events.end())
        return std::nullopt;
    return std::uint64_t(it - _events.begin());
}

// Widens the window by up to one event on each side. With events at 10, 20, 30 and 40, the last
// being the thread's end, the window 15 to 35 gives 0 and 4: the last event at or before 15 is
// index 0, and the first at or after 35 is index 3.
ThreadRecord::Range ThreadRecord::eventRange(Timestamp t0, Timestamp t1) const
{
    if (_events.empty())
        return std::nullopt;
    const Timestamp start = startTime();
    // Kept in a variable because a running thread's end moves with the clock; the overlap test and
    // the clamp must use the same time.
    const Timestamp end = endTime();
    if (end < t0 || t1 < start)
        return std::nullopt;
    const Timestamp from = std::max(t0, start);
    const Timestamp to = std::min(t1, end);
    // Last event at or before `from`: one before the first event later than it.
    const auto upper = std::upper_bound(_events.begin(), _events.end(), from,
                                        [](Timestamp v, const ThreadEvent& e) { return v < e.time; });
    // from is never earlier than the first event, so upper normally lies past it; the check keeps
    // the index from wrapping below 0.
    const std::uint64_t first = upper == _events.begin() ? 0 : std::uint64_t(upper - _events.begin()) - 1;
    // One past the first event at or after `to`; all events when none is.
    const auto lower = std::lower_bound(_events.begin(), _events.end(), to,
                                        [](const ThreadEvent& e, Timestamp v) { return e.time < v; });
    const std::uint64_t last =
        lower == _events.end() ? _events.size() : std::uint64_t(lower - _events.begin()) + 1;
    return std::make_pair(first, last);
}

namespace {

ThreadEventRecorder* s_instance = nullptr;
std::once_flag s_instanceOnce;

} // namespace

ThreadEventRecorder& ThreadEventRecorder::instance()
{
    // Two threads may ask first at once: the hooks must be installed exactly once.
    std::call_once(s_instanceOnce, [] { s_instance = new ThreadEventRecorder(true); });
    return *s_instance;
}

ThreadEventRecorder* ThreadEventRecorder::existingInstance()
{
    return s_instance;
}

void ThreadEventRecorder::flushInstance()
{
    // Also creates and hooks the recorder when there is none yet.
    instance().flush();
}

std::unique_ptr<ThreadEventRecorder> ThreadEventRecorder::createUnhooked()
{
    return std::unique_ptr<ThreadEventRecorder>(new ThreadEventRecorder(false));
}

ThreadEventRecorder::ThreadEventRecorder(bool hook) : _threads(new ThreadMap)
{
    if (!hook)
        return;
    // The process-wide instance lives until the process ends, so these connections are never
    // dropped.
    const util::SharedPtr<thread::ClientThreadPool> pool = thread::ClientThreadPool::instance(0, -2);
    // The id is that of the thread running the slot, so a task's begin and end nest in that
    // thread's record. An event without a task leaves the name after the prefix empty.
    pool->onTaskStarted.connect([this](const thread::TaskEvent& e) {
        record(sync::currentThreadId(), TaskBegun, DepthOpen,
               text::FastString("Task begin: ") + text::FastString(e.task ? e.task->name() : std::string()));
    });
    pool->onTaskFinished.connect([this](const thread::TaskEvent& e) {
        record(sync::currentThreadId(), TaskEnded, DepthClose,
               text::FastString("Task end: ") + text::FastString(e.task ? e.task->name() : std::string()));
    });
    pool->onIdle.connect(
        [this] { record(sync::currentThreadId(), ThreadPoolIdle, DepthKeep, "ThreadPool idle"); });
    const util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    dispatcher->onJobStarted.connect([this](const std::int32_t& c) { recordJobSignal(c, true); });
    dispatcher->onJobFinished.connect([this](const std::int32_t& c) { recordJobSignal(c, false); });
    dispatcher->onGLJobsPending.connect([this] {
        record(sync::currentThreadId(), GLWorkRequested, DepthKeep, "OpenGL processing required");
    });
}

ThreadEventRecorder::~ThreadEventRecorder() = default;

// The start and finish of a job class must stay a matching open and close, or the depth of later
// events on that thread drifts until the next reset. An unknown class asserts and records nothing.
void ThreadEventRecorder::recordJobSignal(std::int32_t jobClass, bool started)
{
    switch (jobClass) {
    case 0:
        if (started)
            record(sync::currentThreadId(), InlineJobStarted, DepthOpen, "Sync Job started");
        else
            record(sync::currentThreadId(), InlineJobFinished, DepthClose, "Sync Job finished");
        break;
    case thread::JobDispatcher::GLJob:
        if (started)
            record(sync::currentThreadId(), GLJobStarted, DepthOpen, "OpenGL Job started");
        else
            record(sync::currentThreadId(), GLJobFinished, DepthClose, "OpenGL Job finished");
        break;
    case thread::JobDispatcher::PoolJob:
        if (started)
            record(sync::currentThreadId(), PoolJobStarted, DepthOpen, "Async Job started");
        else
            record(sync::currentThreadId(), PoolJobFinished, DepthClose, "Async Job finished");
        break;
    default:
        ORU_ASSERT(0);
        break;
    }
}

void ThreadEventRecorder::record(std::uint32_t threadId, std::int32_t type, std::int32_t depthChange,
                                 const text::FastString& text)
{
    // The time is taken before addEvent waits for the mutex, so contention does not shift it.
    addEvent(ThreadEvent{threadId, Timestamp::now(), type, depthChange, text});
}

void ThreadEventRecorder::addEvent(const ThreadEvent& event)
{
    sync::ScopedLock lock(_mutex);
    _pending.push_back(event);
}

void ThreadEventRecorder::recordThreadStarted(std::uint32_t threadId, const char* name)
{
    ORU_ASSERT(name);
    // The reset keeps a reused thread id from inheriting open spans. The name is only this event's
    // text: a record takes its own name from ThreadNamed events.
    record(threadId, ThreadStarted, DepthReset, text::FastString(name ? name : ""));
}

void ThreadEventRecorder::recordMainThread()
{
    record(sync::currentThreadId(), ThreadStarted, DepthReset, "main");
}

void ThreadEventRecorder::recordThreadEnded(std::uint32_t threadId)
{
    record(threadId, ThreadEnded, DepthReset, {});
}

void ThreadEventRecorder::recordCurrentThreadEnded()
{
    recordThreadEnded(sync::currentThreadId());
}

void ThreadEventRecorder::recordThreadName(std::uint32_t threadId, const text::FastString& name)
{
    record(threadId, ThreadNamed, DepthKeep, name);
}

void ThreadEventRecorder::recordMessage(const text::FastString& text, std::uint32_t threadId)
{
    record(threadId ? threadId : sync::currentThreadId(), ThreadMessage, DepthKeep, text);
}

// Raises the depth; either recordSleepFinished or recordSleepInterrupted, not both, must follow to
// bring it back.
void ThreadEventRecorder::recordSleep(std::uint32_t threadId, double seconds)
{
    record(threadId, SleepStarted, DepthOpen, text::FastString("sleeping ") + text::toString(seconds, 0));
}

void ThreadEventRecorder::recordSleepFinished(std::uint32_t threadId)
{
    record(threadId, SleepFinished, DepthClose, "sleep finished");
}

void ThreadEventRecorder::recordSleepInterrupted(std::uint32_t threadId)
{
    record(threadId, SleepInterrupted, DepthClose, "sleep interrupted");
}

void ThreadEventRecorder::recordJoining(std::uint32_t threadId)
{
    record(threadId, JoinStarted, DepthOpen, "joining");
}

void ThreadEventRecorder::recordJoinFinished(std::uint32_t threadId)
{
    record(threadId, JoinFinished, DepthClose, "join finished");
}

std::uint64_t ThreadEventRecorder::flush()
{
    // Held for the whole hand-over: reporting threads wait, and no event can slip in between the
    // loop and the clear.
    sync::ScopedLock lock(_mutex);
    const std::uint64_t n = _pending.size();
    if (n == 0)
        return 0;
    _events.reserve(_events.size() + n);
    for (const ThreadEvent& e : _pending) {
        auto it = _threads->find(e.threadId);
        if (it == _threads->end())
            it = _threads->emplace(e.threadId, ThreadRecord(e.threadId, "unknown")).first;
        it->second.append(e);
        // Same events in the same order as the records received them, so buildThreadMap can
        // rebuild the records from this list.
        _events.push_back(e);
    }
    _pending.clear();
    return n;
}

ThreadMapPtr ThreadEventRecorder::threads() const
{
    // The mutex covers only the copy of the pointer, not what the caller then reads through it.
    sync::ScopedLock lock(_mutex);
    return _threads;
}

// Events still pending are not in the copy; call flush first to include them.
ThreadMapPtr ThreadEventRecorder::snapshot() const
{
    sync::ScopedLock lock(_mutex);
    return ThreadMapPtr(new ThreadMap(*_threads));
}

std::vector<ThreadEvent> ThreadEventRecorder::events() const
{
    sync::ScopedLock lock(_mutex);
    return _events;
}

// Groups as flush does, but into a fresh map and without a recorder's lock. Each thread's events
// must come in time order.
ThreadMapPtr ThreadEventRecorder::buildThreadMap(const std::vector<ThreadEvent>& events)
{
    ThreadMapPtr map(new ThreadMap);
    for (const ThreadEvent& e : events) {
        auto it = map->find(e.threadId);
        if (it == map->end())
            it = map->emplace(e.threadId, ThreadRecord(e.threadId, "unknown")).first;
        it->second.append(e);
    }
    return map;
}

// The pointers lead into the given map, so they hold only while it lives and keeps those records.
// A running thread counts as lasting until now.
std::vector<const ThreadRecord*> ThreadEventRecorder::activeThreads(const ThreadMap& threads, Timestamp start,
                                                                    Timestamp end)
{
    std::vector<const ThreadRecord*> active;
    for (const auto& [id, record] : threads)
        if (record.startTime() <= end && record.endTime() >= start)
            active.push_back(&record);
    return active;
}

} // namespace oru::guiext
