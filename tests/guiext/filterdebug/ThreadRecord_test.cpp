/*
 * Checks how a thread's events become a record with nesting depths, a name, start and end times
 * and lookups by time, and how the recorder builds such records. Record tests fill a ThreadRecord
 * directly through assign or append. Recorder tests go through the record calls, which only queue
 * events; flush must run before threads or snapshot show them. buildThreadMap makes the same kind
 * of map straight from a list of events, without a recorder.
 */
#include "guiext/filterdebug/ThreadRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::guiext {
namespace {

using time::Timestamp;

ThreadEvent ev(std::int64_t t, std::int32_t type, std::int32_t depthChange, const char* text = "",
               std::uint32_t id = 7)
{
    return ThreadEvent{id, Timestamp(t), type, depthChange, text};
}

std::vector<std::int32_t> depthsOf(const ThreadRecord& r)
{
    std::vector<std::int32_t> d;
    for (std::uint64_t i = 0; i < r.eventCount(); ++i)
        d.push_back(r.depthAt(i));
    return d;
}

TEST(ThreadRecord, DepthFollowsOpensClosesAndResets)
{
    ThreadRecord r(7);
    // An event's depth already includes its own change: the task opens to 1, the sleep inside it
    // to 2, and the sleep's end returns to 1. The naming event decides the name, not the text of
    // the start.
    r.assign({ev(10, ThreadStarted, DepthReset, "worker"), ev(11, TaskBegun, DepthOpen),
              ev(12, SleepStarted, DepthOpen), ev(13, ThreadMessage, DepthKeep),
              ev(14, SleepFinished, DepthClose), ev(15, ThreadNamed, DepthKeep, "w2"),
              ev(16, ThreadPoolIdle, 0), ev(17, 99, 42), ev(18, ThreadEnded, DepthReset)});
    EXPECT_EQ(depthsOf(r), (std::vector<std::int32_t>{0, 1, 2, 2, 1, 1, 1, 1, 0}));
    // An unknown depth change still lands, with the depth unchanged.
    EXPECT_EQ(r.eventAt(7).type, 99);
    EXPECT_EQ(r.name(), "w2");
}

TEST(ThreadRecord, ACloseWithoutAnOpenGoesBelowZeroUntilAStartResets)
{
    ThreadRecord r(7);
    // The depth is signed and not clamped, so two closes give -1 and -2. The start sets it to 0
    // rather than adding to it, so the deficit is not carried on.
    r.append(ev(1, JoinFinished, DepthClose));
    r.append(ev(2, JoinFinished, DepthClose));
    r.append(ev(3, ThreadStarted, DepthReset));
    EXPECT_EQ(depthsOf(r), (std::vector<std::int32_t>{-1, -2, 0}));
}

TEST(ThreadRecord, EndIsTheLastEventOnlyWhileItIsAThreadEnd)
{
    ThreadRecord r(7);
    EXPECT_EQ(r.startTime(), Timestamp(0));
    EXPECT_FALSE(r.hasEnded());
    r.append(ev(100, ThreadStarted, DepthReset));
    r.append(ev(200, ThreadEnded, DepthReset));
    EXPECT_TRUE(r.hasEnded());
    EXPECT_EQ(r.endTime(), Timestamp(200));
    // An event after the end makes the thread run again, up to now.
    r.append(ev(300, ThreadMessage, DepthKeep));
    EXPECT_FALSE(r.hasEnded());
    // A running thread's end is read from the real clock, so only a lower bound can be checked. It
    // still tells the current time from the last event's 300.
    EXPECT_GE(r.endTime(), Timestamp::now() - 1000);
}

TEST(ThreadRecord, LookupsByTime)
{
    ThreadRecord empty(1);
    EXPECT_FALSE(empty.indexBefore(Timestamp(5)));
    EXPECT_FALSE(empty.indexAfter(Timestamp(5)));
    EXPECT_FALSE(empty.eventRange(Timestamp(0), Timestamp(100)));

    ThreadRecord r(7);
    r.assign({ev(100, ThreadStarted, DepthReset), ev(200, TaskBegun, DepthOpen),
              ev(200, ThreadMessage, DepthKeep), ev(300, TaskEnded, DepthClose),
              ev(400, ThreadEnded, DepthReset)});
    struct Case
    {
        std::int64_t t;
        std::optional<std::uint64_t> before, after;
    };
    // Both lookups are strict, and events that share a time are skipped together. At 200 the two
    // events with index 1 and 2 count neither as before nor as after, which gives 0 and 3; at 250
    // the later of them, 2, is the one before.
    const Case cases[] = {
        {100, std::nullopt, 1}, // the first event's own time has nothing before it
        {99, std::nullopt, 0},  {150, 0, 1}, {200, 0, 3}, {250, 2, 3}, {399, 3, 4},
        {400, 3, std::nullopt}, // at the end time nothing comes after
        {500, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.indexBefore(Timestamp(c.t)), c.before) << c.t;
        EXPECT_EQ(r.indexAfter(Timestamp(c.t)), c.after) << c.t;
    }

    using Range = ThreadRecord::Range;
    // An interval wholly before the first event or after the thread's end has no range, which
    // differs from a range without events.
    EXPECT_EQ(r.eventRange(Timestamp(0), Timestamp(50)), Range());
    EXPECT_EQ(r.eventRange(Timestamp(450), Timestamp(500)), Range());
    EXPECT_EQ(r.eventRange(Timestamp(0), Timestamp(1000)), Range(std::make_pair(0u, 5u)));
    // The event at or before 250 (index 2) to one past the first at or after 300 (index 3).
    EXPECT_EQ(r.eventRange(Timestamp(250), Timestamp(300)), Range(std::make_pair(2u, 4u)));
    // No event lies between 210 and 290, yet the neighbours on both sides, 2 and 3, are included.
    // The second number is one past the last index.
    EXPECT_EQ(r.eventRange(Timestamp(210), Timestamp(290)), Range(std::make_pair(2u, 4u)));
}

TEST(ThreadEventRecorder, FlushSortsPendingEventsIntoRecordsPerThread)
{
    std::unique_ptr<ThreadEventRecorder> rec = ThreadEventRecorder::createUnhooked();
    rec->recordThreadStarted(5, "loader");
    rec->recordSleep(5, 0.25);
    rec->recordMessage("hello", 9); // a thread that never said it started
    rec->recordSleepInterrupted(5);
    rec->recordJoining(5);
    rec->recordThreadName(9, "namedLater");
    // Recorded events stay pending until flush, which returns how many it moved; a second call
    // finds none left.
    EXPECT_TRUE(rec->threads()->empty());
    EXPECT_EQ(rec->flush(), 6u);
    EXPECT_EQ(rec->flush(), 0u);

    const ThreadMapPtr threads = rec->snapshot();
    ASSERT_EQ(threads->size(), 2u);
    const ThreadRecord& loader = threads->at(5);
    EXPECT_EQ(loader.name(), "unknown"); // only a naming event names a record
    EXPECT_EQ(loader.eventCount(), 4u);
    EXPECT_EQ(loader.eventAt(0).text, "loader");
    EXPECT_EQ(loader.eventAt(1).text, "sleeping 0.25");
    EXPECT_EQ(loader.eventAt(2).text, "sleep interrupted");
    // The interrupted sleep closes its level just as a finished one would, so the join opens at 1
    // again and not at 2.
    EXPECT_EQ(depthsOf(loader), (std::vector<std::int32_t>{0, 1, 0, 1}));
    const ThreadRecord& other = threads->at(9);
    EXPECT_EQ(other.name(), "namedLater");
    EXPECT_EQ(other.startTime(), other.eventAt(0).time);

    // The same events rebuild the same map; activeThreads picks by overlap.
    const std::vector<ThreadEvent> all = rec->events();
    // Flushing does not use the events up: all six can still be read back and rebuilt into
    // records.
    ASSERT_EQ(all.size(), 6u);
    const ThreadMapPtr rebuilt = ThreadEventRecorder::buildThreadMap(all);
    EXPECT_EQ(rebuilt->size(), 2u);
    EXPECT_EQ(rebuilt->at(5).eventCount(), 4u);
}

TEST(ThreadEventRecorder, ActiveThreadsOverlapTheInterval)
{
    const ThreadMapPtr map = ThreadEventRecorder::buildThreadMap({
        ev(100, ThreadStarted, DepthReset, "a", 1), ev(200, ThreadEnded, DepthReset, "", 1),
        ev(300, ThreadStarted, DepthReset, "b", 2), ev(400, ThreadEnded, DepthReset, "", 2),
        ev(500, ThreadStarted, DepthReset, "c", 3), // still running
    });
    // activeThreads returns pointers to records inside the map, so the map has to outlive them.
    const auto ids = [&](std::int64_t s, std::int64_t e) {
        std::vector<std::uint32_t> out;
        for (const ThreadRecord* r : ThreadEventRecorder::activeThreads(*map, Timestamp(s), Timestamp(e)))
            out.push_back(r->threadId());
        return out;
    };
    EXPECT_EQ(ids(0, 99), std::vector<std::uint32_t>{});
    EXPECT_EQ(ids(0, 100), std::vector<std::uint32_t>{1});
    // Both ends are inclusive: thread 1 ends exactly at 200 and thread 2 starts exactly at 300,
    // and touching is enough.
    EXPECT_EQ(ids(200, 300), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(ids(401, 499), std::vector<std::uint32_t>{});
    // Thread 3 has no end event, so it counts as running up to the current time and overlaps an
    // interval long after its only event.
    EXPECT_EQ(ids(1000, 2000), std::vector<std::uint32_t>{3});
}

} // namespace
} // namespace oru::guiext
