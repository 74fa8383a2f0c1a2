#include "thread/ThreadRoom.h"

#include "support/ChildUnderLimit.h"
#include "support/LimitedRun.h"
#include "support/RefusedThreads.h"
#include "thread/ClientThreadPool.h"
#include "thread/Task.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace oru::thread;

namespace ThreadRoom_test {
namespace {

using oru::test::kForkedChildrenStartThreads;
using oru::test::ownThreads;

struct Seen
{
    int own = -1; // the child's own threads (a sanitizer may run one of its own)
    int room = -1;
    int workers = -1;
    int oob = -1;
    int ran = -1;
    int poolThreads = -1;  // the pool's threads once it ran both kinds of task
    int startedAfter = -1; // threads the child could still start beside the pool
    char limit[200] = {};
    char refusal[300] = {};
};

// In the child: what the room is, what a pool of 8 takes of it, that it runs both kinds of task,
// and how many threads still start beside it.
Seen look()
{
    Seen s;
    s.own = ownThreads();
    s.room = threadRoom();
    std::snprintf(s.limit, sizeof s.limit, "%s", threadRoomLimit().c_str());
    ClientThreadPool pool(8, 0);
    s.workers = pool.workerCount();
    s.oob = pool.oobWorkerCount();
    std::snprintf(s.refusal, sizeof s.refusal, "%s", pool.refusal().c_str());
    TaskPtr ordinary = pool.submit([] {}, 0);
    TaskPtr oob = pool.submit([] {}, Task::OOB);
    s.ran = int(pool.wait(ordinary, 60) && pool.wait(oob, 60));
    // Without an out-of-band worker of its own the pool starts one for the task, where room is.
    s.poolThreads = pool.workerCount() + pool.oobWorkerCount();
    std::vector<std::thread> more;
    for (;;) {
        try {
            more.emplace_back([] { ::pause(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    s.startedAfter = int(more.size());
    for (std::thread& t : more)
        t.detach();
    return s;
}

// Runs look() in a child that `enter` puts under its limit; false when that could not be done.
template <class Enter, class Look = Seen (*)()>
bool lookInChild(Enter enter, Seen& seen, Look lookThere = look)
{
    return oru::test::lookInChild(enter, lookThere, seen);
}

} // namespace

// The pool takes a small share of the room the user's process limit leaves (other programs of the
// user may start beside it), two thirds of it ordinary workers, and the rest of the room stays
// free for the program's other threads.
TEST(ThreadRoom, ThePoolTakesASmallShareOfTheRoomOfTheUsersLimit)
{
    if (!oru::test::canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    if (!kForkedChildrenStartThreads)
        GTEST_SKIP() << "a forked child starts no thread under ThreadSanitizer";
    // The room a limit leaves: the child's limit is that much above what it runs itself.
    struct Case
    {
        int room, workers, oob;
    };
    int index = 0;
    for (const Case c : {Case{3, 1, 0}, Case{48, 1, 1}, Case{99, 2, 2}, Case{240, 6, 3}, Case{400, 8, 3}}) {
        SCOPED_TRACE("room " + std::to_string(c.room));
        Seen s;
        const uid_t uid = oru::test::limitedUid(index++);
        ASSERT_TRUE(lookInChild([&] { return oru::test::becomeLimited(uid, rlim_t(c.room + ownThreads())); }, s));
        // The child is all its user runs.
        EXPECT_EQ(s.room, c.room);
        EXPECT_EQ(std::string(s.limit), "the process limit (ulimit -u) of " + std::to_string(c.room + s.own));
        EXPECT_EQ(s.workers, c.workers);
        EXPECT_EQ(s.oob, c.oob);
        EXPECT_EQ(s.ran, 1);
        EXPECT_EQ(s.poolThreads, c.workers + std::max(c.oob, 1));
        EXPECT_EQ(s.startedAfter, s.room - s.poolThreads);
        const bool full = c.workers == 8 && c.oob == 3;
        EXPECT_EQ(std::string(s.refusal).empty(), full) << s.refusal;
        if (!full) {
            EXPECT_NE(std::string(s.refusal).find("ulimit -u"), std::string::npos) << s.refusal;
        }
    }
}

// Under a limit a refused first worker is asked for again (another program of the user may end a
// thread the next moment): here the system refuses it twice and then grants threads again. The
// pool has its workers, and says nothing of a refusal it got over.
TEST(ThreadRoom, UnderALimitThePoolAsksForItsFirstWorkerAgain)
{
    if (!oru::test::canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    if (!kForkedChildrenStartThreads)
        GTEST_SKIP() << "a forked child starts no thread under ThreadSanitizer";
    Seen s;
    const uid_t uid = oru::test::limitedUid(40);
    ASSERT_TRUE(lookInChild(
        [&] { return oru::test::becomeLimited(uid, rlim_t(240 + ownThreads())); }, s,
        [] {
            Seen seen;
            oru::test::RefusedThreads refused(0, oru::test::RefusedThreads::Kind::ProductThreads, 2);
            ClientThreadPool pool(8, 0);
            seen.ran = refused.refused();
            seen.workers = pool.workerCount();
            seen.oob = pool.oobWorkerCount();
            std::snprintf(seen.refusal, sizeof seen.refusal, "%s", pool.refusal().c_str());
            return seen;
        }));
    EXPECT_EQ(s.ran, 2);
    EXPECT_EQ(s.workers, 6);
    EXPECT_EQ(s.oob, 3);
    EXPECT_EQ(std::string(s.refusal).find("refused"), std::string::npos) << s.refusal;
}

namespace {

// In the child: another process of the user works 200 ms of processor time while its main thread
// goes by the name of a wait for room, then 200 ms once it no longer does. What the counter of a
// wait saw of the others' time before, between and after, in clock ticks.
struct SeenWork
{
    long long ticks[3] = {-1, -1, -1};
};

void workFor(std::chrono::milliseconds cpu)
{
    const auto used = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    for (volatile unsigned spin = 0; used() < cpu; ++spin) {
    }
}

SeenWork countWork()
{
    SeenWork seen;
    int done[2], go[2];
    if (::pipe(done) != 0 || ::pipe(go) != 0)
        return seen;
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(go[1]);
        ::close(done[0]);
        char byte = 0;
        ::prctl(PR_SET_NAME, kRoomWaitThreadName, 0, 0, 0);
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(1);
        // A waiting program's other threads (its timers, its watchers) work too.
        std::thread(workFor, std::chrono::milliseconds(200)).join();
        if (::write(done[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1)
            ::_exit(1);
        ::prctl(PR_SET_NAME, "worker", 0, 0, 0);
        std::thread(workFor, std::chrono::milliseconds(200)).join();
        if (::write(done[1], &byte, 1) != 1)
            ::_exit(1);
        // Until the child has counted.
        const bool counted = ::read(go[0], &byte, 1) >= 0;
        ::_exit(counted ? 0 : 1);
    }
    ::close(go[0]);
    ::close(done[1]);
    RoomCounter counter;
    const auto step = [&](int i) {
        char byte = 1;
        seen.ticks[i] = counter().othersTicks;
        pollfd p{done[0], POLLIN, 0};
        return i == 2 || (::write(go[1], &byte, 1) == 1 && ::poll(&p, 1, 120000) == 1 && ::read(done[0], &byte, 1) == 1);
    };
    for (int i = 0; other > 0 && i < 3 && step(i); ++i) {
    }
    ::close(go[1]);
    ::close(done[0]);
    if (other > 0)
        ::waitpid(other, nullptr, 0);
    return seen;
}

} // namespace

// A wait for room counts the others' work as progress, however little processor time the machine
// gives them, and not their waits: the time of a program that waits for room is left out while it
// waits, and counts again once it works.
TEST(ThreadRoom, TheCounterOfAWaitLeavesOutTheTimeOfProgramsThatWaitForRoom)
{
    if (!oru::test::canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    if (!kForkedChildrenStartThreads)
        GTEST_SKIP() << "a forked child starts no thread under ThreadSanitizer";
    SeenWork s;
    ASSERT_TRUE(oru::test::lookInChild(
        [] { return oru::test::becomeLimited(oru::test::limitedUid(5), rlim_t(64)); }, countWork, s));
    ASSERT_GE(s.ticks[0], 0) << "no count of the others' time";
    const long long perSecond = ::sysconf(_SC_CLK_TCK);
    // A tick or so of rounding between a process's time and its threads'.
    EXPECT_LE(s.ticks[1], s.ticks[0]) << "a waiting program's time counted as work";
    EXPECT_GE(s.ticks[2] - s.ticks[1], perSecond / 5) << "400 ms of work not counted";
}

// A container's limit is its control group's pids.max, which counts threads too, root's as well.
TEST(ThreadRoom, FollowsTheControlGroupsLimit)
{
    const std::string controller = "/sys/fs/cgroup/pids";
    struct stat st{};
    if (::stat(controller.c_str(), &st) != 0 || ::access(controller.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable pids controller of cgroup v1 here";
    if (!kForkedChildrenStartThreads)
        GTEST_SKIP() << "a forked child starts no thread under ThreadSanitizer";
    const std::string group = controller + "/oru_thread_room_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(group.c_str(), 0755), 0) << std::strerror(errno);
    std::ofstream(group + "/pids.max") << 30;
    Seen s;
    const bool seen = lookInChild(
        [&] {
            std::ofstream procs(group + "/cgroup.procs");
            procs << ::getpid();
            procs.close();
            return bool(procs);
        },
        s);
    ::rmdir(group.c_str());
    ASSERT_TRUE(seen);
    EXPECT_EQ(s.room, 30 - s.own);
    EXPECT_EQ(std::string(s.limit), "the control group's limit (pids.max) of 30");
    EXPECT_EQ(s.workers + s.oob, std::max(1, s.room / 24));
    EXPECT_EQ(s.ran, 1);
    EXPECT_EQ(s.startedAfter, s.room - s.poolThreads);
}

} // namespace ThreadRoom_test
