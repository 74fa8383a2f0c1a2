#include "thread/ThreadRoom.h"

#include "support/ChildUnderLimit.h"
#include "support/LimitedRun.h"
#include "support/RefusedThreads.h"
#include "thread/ClientThreadPool.h"
#include "thread/Task.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
