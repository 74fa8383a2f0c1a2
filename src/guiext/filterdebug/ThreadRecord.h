#pragma once
// Time-stamped events per thread for the debug timeline: starts and ends, names, messages, sleeps,
// joins, pool tasks and dispatcher jobs. Reporting threads only append to a pending list; a flush
// later sorts the events into one record per thread that also knows the nesting depth after each
// event, so that the timeline can draw nested spans.

#include "text/FastString.h"
#include "sync/Mutex.h"
#include "time/Timestamp.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace oru::guiext {

enum ThreadEventType : std::int32_t
{
    ThreadStarted = 1,
    ThreadEnded = 2,
    ThreadNamed = 3,
    ThreadMessage = 4,
    SleepStarted = 5,
    SleepFinished = 6,
    SleepInterrupted = 7,
    JoinStarted = 8,
    JoinFinished = 9,
    TaskBegun = 10,
    TaskEnded = 11,
    ThreadPoolIdle = 12,
    GLJobStarted = 13,
    GLJobFinished = 14,
    PoolJobStarted = 15,
    PoolJobFinished = 16,
    InlineJobStarted = 17,
    InlineJobFinished = 18,
    GLWorkRequested = 19,
};

// Depth changes an event carries.
enum ThreadDepthChange : std::int32_t
{
    DepthOpen = 1,
    DepthClose = -1,
    DepthReset = 100,
    DepthKeep = 101,
};

struct ThreadEvent
{
    std::uint32_t threadId = 0;
    time::Timestamp time;
    std::int32_t type = 0;
    std::int32_t depthChange = 0;
    text::FastString text;
};

class ThreadRecord
{
public:
    using Index = std::optional<std::uint64_t>;
    // First index and one past the last.
    using Range = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

    explicit ThreadRecord(std::uint32_t threadId = 0, const text::FastString& name = "unknown");

    void append(const ThreadEvent& event);
    void assign(const std::vector<ThreadEvent>& events);

    std::uint32_t threadId() const { return _threadId; }
    const text::FastString& name() const { return _name; }
    std::uint64_t eventCount() const { return _events.size(); }
    const ThreadEvent& eventAt(std::uint64_t index) const { return _events[index]; }
    std::int32_t depthAt(std::uint64_t index) const { return _depths[index]; }

    // Time 0 for an empty record.
    time::Timestamp startTime() const;
    bool hasEnded() const;
    // The last event's time once ended, else now.
    time::Timestamp endTime() const;
    // The last event earlier than t.
    Index indexBefore(time::Timestamp t) const;
    // The first event later than t, while t is before the end time.
    Index indexAfter(time::Timestamp t) const;
    // From the last event at or before max(t0, start) to one past the first event at or after
    // min(t1, end).
    Range eventRange(time::Timestamp t0, time::Timestamp t1) const;

private:
    std::uint32_t _threadId;
    text::FastString _name;
    std::vector<ThreadEvent> _events;
    std::vector<std::int32_t> _depths;
};

using ThreadMap = std::map<std::uint32_t, ThreadRecord>;
using ThreadMapPtr = util::SharedPtr<ThreadMap>;

// The process-wide recorder. Nothing is ever trimmed: the lists grow for the life of the process,
// which is why it exists only where the debug window asks for it.
class ThreadEventRecorder
{
public:
    // Created on the first call; the constructor hooks it to the default pool's and the job
    // dispatcher's signals.
    static ThreadEventRecorder& instance();
    static void flushInstance();
    // Null until instance() has been called; never creates the recorder.
    static ThreadEventRecorder* existingInstance();

    ThreadEventRecorder(const ThreadEventRecorder&) = delete;
    ThreadEventRecorder& operator=(const ThreadEventRecorder&) = delete;

    void recordThreadStarted(std::uint32_t threadId, const char* name);
    void recordMainThread();
    void recordThreadEnded(std::uint32_t threadId);
    void recordCurrentThreadEnded();
    void recordThreadName(std::uint32_t threadId, const text::FastString& name);
    // threadId 0: the calling thread.
    void recordMessage(const text::FastString& text, std::uint32_t threadId = 0);
    void recordSleep(std::uint32_t threadId, double seconds);
    void recordSleepFinished(std::uint32_t threadId);
    void recordSleepInterrupted(std::uint32_t threadId);
    void recordJoining(std::uint32_t threadId);
    void recordJoinFinished(std::uint32_t threadId);
    void addEvent(const ThreadEvent& event);

    // Answers how many events it distributed.
    std::uint64_t flush();
    // The live map that flush writes: read it only while no flush can run, else use snapshot().
    ThreadMapPtr threads() const;
    // A copy of the thread map, taken under the recorder's mutex.
    ThreadMapPtr snapshot() const;
    std::vector<ThreadEvent> events() const;

    static ThreadMapPtr buildThreadMap(const std::vector<ThreadEvent>& events);
    // Records whose start is at or before end and whose end is at or after start, in id order.
    static std::vector<const ThreadRecord*> activeThreads(const ThreadMap& threads, time::Timestamp start,
                                                          time::Timestamp end);

    // A recorder of the caller's own, without hooks (tests).
    static std::unique_ptr<ThreadEventRecorder> createUnhooked();
    ~ThreadEventRecorder();

private:
    explicit ThreadEventRecorder(bool hook);
    void record(std::uint32_t threadId, std::int32_t type, std::int32_t depthChange,
                const text::FastString& text);
    void recordJobSignal(std::int32_t jobClass, bool started);

    mutable sync::Mutex _mutex;
    std::vector<ThreadEvent> _pending;
    std::vector<ThreadEvent> _events;
    ThreadMapPtr _threads;
};

} // namespace oru::guiext
