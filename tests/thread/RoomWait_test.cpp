#include "thread/RoomWait.h"

#include "support/ChildUnderLimit.h"
#include "support/LimitedRun.h"
#include "thread/ClientThreadPool.h"
#include "thread/Task.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace oru::thread;
using std::chrono::milliseconds;

namespace RoomWait_test {
namespace {

using oru::test::kForkedChildrenStartThreads;
using oru::test::ownThreads;

using Clock = std::chrono::steady_clock;

// What the limit counts at a moment of the wait, in milliseconds since it began.
using Counted = std::function<RoomCount(long long at)>;

struct Ended
{
    long long at = -1; // when the wait gave up, in milliseconds since it began
    int givenBack = 0;
    bool givenBackFirst = false;
};

// A wait on a clock of its own, which only its pauses move.
Ended waitIn(const Counted& counted)
{
    Ended e;
    const Clock::time_point begin{};
    Clock::time_point now = begin;
    int pauses = 0;
    RoomWait::World world;
    world.now = [&] { return now; };
    world.pause = [&](milliseconds pause) {
        ++pauses;
        now += pause;
    };
    world.count = [&] { return counted(std::chrono::duration_cast<milliseconds>(now - begin).count()); };
    world.giveBack = [&] {
        ++e.givenBack;
        e.givenBackFirst = pauses == 0;
    };
    RoomWait wait(RoomWait::Bounds{}, world);
    // A wait that never ends fails the test rather than hanging it.
    for (int tries = 0; wait.again() && tries < 100000; ++tries) {
    }
    e.at = std::chrono::duration_cast<milliseconds>(now - begin).count();
    return e;
}

RoomCount limited(long long tasks, long long ticks)
{
    return RoomCount{0, tasks, ticks, "the process limit (ulimit -u) of 24"};
}

const long long kTicks = ::sysconf(_SC_CLK_TCK);

} // namespace

// A refused start is tried again while the tasks the limit counts change or the other processes it
// counts work, on whatever share of a processor the machine gives them; it gives up 4 s after the
// last such progress, and after 2 minutes whatever happens. Programs that only wait beside each
// other show no work (the counter leaves their waits out) and give up together. The program gives
// back its idle threads once, before any pause.
TEST(RoomWait, GoesOnWhileTheOthersProgressAndEndsWithinItsBounds)
{
    struct Case
    {
        const char* what;
        Counted counted;
        long long endsAt; // milliseconds: the idle time after the last progress, or the whole
    };
    const Case cases[] = {
        {"nothing moves", [](long long) { return limited(24, 500); }, 4000},
        {"the others work on a processor", [](long long at) { return limited(24, 500 + at * kTicks / 1000); },
         120000},
        {"threads end and start", [](long long at) { return limited(20 + (at / 1000) % 2, 500); }, 120000},
        // A batch beside busy loops on every processor.
        {"the others work on a fiftieth of a processor",
         [](long long at) { return limited(24, 500 + at * kTicks / 50000); }, 120000},
        {"the others work 10 s, then wait",
         [](long long at) { return limited(24, 500 + std::min(at, 10000LL) * kTicks / 1000); }, 14000},
        {"a program ends and its time leaves the count",
         [](long long at) { return at < 3000 ? limited(24, 900) : limited(24, 400); }, 4000},
        {"no limit in sight", [](long long) { return RoomCount{}; }, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ended e = waitIn(c.counted);
        // Its looks come a pause apart, of at most 250 ms.
        EXPECT_GE(e.at, c.endsAt);
        EXPECT_LE(e.at, c.endsAt + 1250);
        EXPECT_EQ(e.givenBack, 1);
        EXPECT_TRUE(e.givenBackFirst);
    }
}

namespace {

struct Seen
{
    int values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Runs `look` in a child that is a user of its own whose limit leaves `room` beside what the child
// runs; false when that could not be done.
bool lookInChild(int index, int room, Seen (*look)(), Seen& seen)
{
    return oru::test::lookInChild(
        [&] { return oru::test::becomeLimited(oru::test::limitedUid(index), rlim_t(room + ownThreads())); }, look,
        seen);
}


} // namespace

// An idle pool gives back to a wait for room every worker but its first (a thread waiting for the
// pool's work may not lend a hand), and starts its ordinary workers again as tasks come.
TEST(RoomWait, AnIdlePoolGivesBackItsWorkersButOneAndTakesThemAgainWithItsWork)
{
    if (!oru::test::canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    if (!kForkedChildrenStartThreads)
        GTEST_SKIP() << "a forked child starts no thread under ThreadSanitizer";
    Seen s;
    ASSERT_TRUE(lookInChild(0, 240, [] {
        Seen seen;
        ClientThreadPool pool(8, 0);
        seen.values[0] = pool.workerCount();
        seen.values[1] = pool.oobWorkerCount();
        const int before = ownThreads();
        giveBackIdleThreads();
        seen.values[2] = pool.workerCount() + pool.oobWorkerCount();
        // A joined thread leaves the process's count a moment after its join returns.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (before - ownThreads() < 8 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(milliseconds(1));
        seen.values[3] = before - ownThreads();
        std::vector<TaskPtr> tasks;
        for (int i = 0; i < 6; ++i)
            tasks.push_back(pool.submit([] {}, 0));
        tasks.push_back(pool.submit([] {}, Task::OOB));
        bool ran = true;
        for (const TaskPtr& t : tasks)
            ran = pool.wait(t, 60) && ran;
        seen.values[4] = int(ran);
        seen.values[5] = pool.workerCount();
        seen.values[6] = pool.oobWorkerCount();
        return seen;
    }, s));
    // A twenty-fourth of 240: 6 ordinary workers and 3 out-of-band ones.
    EXPECT_EQ(s.values[0], 6);
    EXPECT_EQ(s.values[1], 3);
    EXPECT_EQ(s.values[2], 1);
    EXPECT_EQ(s.values[3], 8) << "the given-back threads end";
    EXPECT_EQ(s.values[4], 1);
    EXPECT_EQ(s.values[5], 6);
    EXPECT_GE(s.values[6], 1);
}

// A pool whose first worker the limit refuses, in a program that holds the room with threads it can
// do without, gets that worker: the wait has them given back first.
TEST(RoomWait, ARefusedFirstWorkerTakesTheRoomItsProgramGivesBack)
{
    if (!oru::test::canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    if (!kForkedChildrenStartThreads)
        GTEST_SKIP() << "a forked child starts no thread under ThreadSanitizer";
    Seen s;
    ASSERT_TRUE(lookInChild(1, 6, [] {
        Seen seen;
        static oru::test::ParkedThreads parked;
        seen.values[0] = int(parked.fill());
        std::atomic<int> given{0};
        const int holder = addRoomHolder([&given] {
            ++given;
            parked.letGo();
        });
        {
            ClientThreadPool pool(8, 0);
            seen.values[1] = given.load();
            seen.values[2] = pool.workerCount();
            const TaskPtr task = pool.submit([] {}, 0);
            seen.values[3] = int(pool.wait(task, 60));
        }
        removeRoomHolder(holder);
        return seen;
    }, s));
    EXPECT_EQ(s.values[0], 6) << "the parked threads took the room";
    EXPECT_EQ(s.values[1], 1);
    EXPECT_GE(s.values[2], 1);
    EXPECT_EQ(s.values[3], 1);
}

} // namespace RoomWait_test
