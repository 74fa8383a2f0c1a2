/*
 * Checks a lock table over paths in which locking a folder also covers what lies below it. lock()
 * and unlock() work on static state with a queue for requests that have to wait, while ScopedLock
 * and acquire() tie a lock to the life of an object. Tests put blocking requests on a thread of
 * their own and wait until the queue shows them before releasing anything, which fixes the order
 * of requests. After each test the fixture expects an empty queue and resets the table.
 */
#include "filesystem/FSLocker.h"

#include "filesystem/FSException.h"
#include "support/TestLogWriter.h"
#include "thread/Thread.h"
#include "thread/ThreadInterruptedException.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace oru::filesystem {
namespace {

using text::FastString;
constexpr int S = FSLocker::Shared;
constexpr int X = FSLocker::Exclusive;

// Returns once exactly n requests are waiting. This proves that the other thread has reached its
// wait, which merely starting the thread would not.
void waitForQueue(size_t n)
{
    while (FSLocker::waitingCount() != n)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs a blocking lock on another thread and tells when it got through.
class Locker
{
public:
    // Paths and modes are captured by value, because the thread goes on using them after the
    // constructor has returned.
    Locker(std::vector<FastString> paths, std::vector<int> modes)
        : _thread([this, paths, modes] {
              FSLocker::lock(paths, modes);
              _granted = true;
          })
    {
    }
    // Waits for the request to be granted, so a test must release whatever blocks it before the
    // Locker goes out of scope.
    ~Locker() { _thread.join(); }
    bool granted() const { return _granted; }
    // Puts an empty thread in place of the finished one, since the destructor joins again and
    // joining a thread twice throws.
    void join() { _thread.join(); _thread = std::thread([] {}); }

private:
    // Declared before the thread because members are initialised in this order, and the thread may
    // set the flag as soon as it starts.
    std::atomic<bool> _granted{false};
    std::thread _thread;
};

class FSLockerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(0u, FSLocker::waitingCount());
        FSLocker::reset();
    }
};

TEST_F(FSLockerTest, ExclusiveLocksExcludeEachOther)
{
    ASSERT_TRUE(FSLocker::lock("D/F", X));
    EXPECT_FALSE(FSLocker::lock("D/F", X, true));
    EXPECT_FALSE(FSLocker::lock("D/F", S, true));
    EXPECT_EQ(0u, FSLocker::waitingCount()) << "a no-wait request is never queued";
    Locker second({"D/F"}, {X});
    waitForQueue(1);
    EXPECT_FALSE(second.granted());
    FSLocker::unlock("D/F");
    second.join();
    EXPECT_TRUE(second.granted());
    // Taken on the Locker's thread and released from this one: a lock belongs to its path, not to
    // a thread.
    FSLocker::unlock("D/F");
}

TEST_F(FSLockerTest, FolderLocksCoverWhatIsBelow)
{
    ASSERT_TRUE(FSLocker::lock("D", S));                 // A
    ASSERT_TRUE(FSLocker::lock("D/F", X, true));         // B: D carries shared marks only
    Locker c({"D"}, {X});
    waitForQueue(1);
    FSLocker::unlock("D");
    // Gives c time to get through if it wrongly could. A slow machine can only hide such an error
    // here, not cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(c.granted()) << "B still holds D/F";
    FSLocker::unlock("D/F");
    c.join();
    EXPECT_TRUE(c.granted());
    // D/y was never locked itself; c's exclusive lock on D covers it.
    EXPECT_FALSE(FSLocker::lock("D/y", S, true));
    FSLocker::unlock("D");
}

TEST_F(FSLockerTest, SharedRequestQueuesBehindWaitingExclusive)
{
    ASSERT_TRUE(FSLocker::lock("D/x", S));               // A
    Locker b({"D"}, {X});
    waitForQueue(1);
    EXPECT_FALSE(FSLocker::lock("D/y", S, true)) << "the lock state alone would allow it";
    EXPECT_TRUE(FSLocker::lock("E/z", S, true)) << "unrelated paths pass the queue";
    FSLocker::unlock("E/z");
    Locker c({"D/y"}, {S});
    waitForQueue(2);
    FSLocker::unlock("D/x");
    b.join();
    EXPECT_TRUE(b.granted());
    // b has left the queue but c is still in it, now held back by the exclusive lock on D instead
    // of by b's place in the queue.
    waitForQueue(1);
    EXPECT_FALSE(c.granted());
    FSLocker::unlock("D");
    c.join();
    EXPECT_TRUE(c.granted());
    FSLocker::unlock("D/y");
}

TEST_F(FSLockerTest, SelfConflictingRequests)
{
    struct Case { const char* p1; int m1; const char* p2; int m2; bool valid; };
    // An exclusive path tolerates no other path of the same request on it or below it. Shared D
    // with exclusive D/F is valid, because the shared mark lies above the exclusive one.
    const Case cases[] = {
        {"D/F", X, "D/F", S, false}, {"D/F", S, "D/F", X, false}, {"D", X, "D/F", S, false},
        {"D/F", S, "D", X, false},   {"D", S, "D/F", X, true},    {"D/F", S, "D/F", S, true},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_TRUE(FSLocker::lock(c.p1, c.m1, c.p2, c.m2));
            FSLocker::unlock(c.p1, c.p2);
        } else {
            try {
                FSLocker::lock(c.p1, c.m1, c.p2, c.m2);
                ADD_FAILURE() << c.p1 << " " << c.p2;
            } catch (const FSException& e) {
                EXPECT_STREQ("Incorrect lock request", e.what());
            }
        }
        // An exclusive lock on D without waiting succeeds only if neither D nor anything below it
        // is held, so this finds marks left by a refused request too.
        EXPECT_TRUE(FSLocker::lock("D", X, true)) << "nothing left held after " << c.p1 << " " << c.p2;
        FSLocker::unlock("D");
    }
    // Two shared marks on one path need two unlocks.
    ASSERT_TRUE(FSLocker::lock("D/F", S, "D/F", S));
    FSLocker::unlock("D/F");
    // One of the two shared marks is still there and keeps an exclusive lock out.
    EXPECT_FALSE(FSLocker::lock("D/F", X, true));
    FSLocker::unlock("D/F");
    EXPECT_TRUE(FSLocker::lock("D/F", X, true));
    FSLocker::unlock("D/F");
}

TEST_F(FSLockerTest, PathsAreComparedBytewiseAfterSlashing)
{
    ASSERT_TRUE(FSLocker::lock("a\\b\\c", X));
    EXPECT_FALSE(FSLocker::lock("a/b/c", S, true));
    EXPECT_FALSE(FSLocker::lock("/a//b/c/", S, true)) << "empty components are skipped";
    // Differs from the held path only in the case of one letter, and counts as another path.
    EXPECT_TRUE(FSLocker::lock("a/B/c", X, true));
    FSLocker::unlock("a/B/c");
    // Releases the lock that was taken with backslashes, since both spellings lead to the same
    // node.
    FSLocker::unlock("a/b/c");
    EXPECT_EQ(FSLocker::getNode("x/y"), FSLocker::getNode("x\\y"));
}

TEST_F(FSLockerTest, ExcludedPathsHoldNothing)
{
    FSLocker::exclude("ex");
    EXPECT_TRUE(FSLocker::lock("ex/f", X));
    EXPECT_TRUE(FSLocker::lock("ex/f", X, true)) << "nothing was held";
    EXPECT_TRUE(FSLocker::getNode("ex/f").isNull());
    oru::test::AssertionRecorder rec;
    // For an ordinary path that isn't locked this would raise an assertion; for an excluded one it
    // stays silent.
    FSLocker::unlock("ex/f");
    EXPECT_EQ(0u, rec.count());
}

TEST_F(FSLockerTest, ListFormsCheckLengths)
{
    oru::test::AssertionRecorder rec;
    FSLocker::ScopedLockPtr p = FSLocker::acquire({"l/a", "l/b"}, {X}, true, FSLocker::ScopedLockPtr());
    // Two paths came with one mode. Either of two length checks may catch it, so both texts are
    // accepted.
    EXPECT_TRUE(rec.saw("paths.size() == modes.size()") || rec.saw("nodes.size() == modes.size()"));
}

TEST_F(FSLockerTest, UnlockOfUnlockedPathStillReleasesTheOthersAndWakes)
{
    ASSERT_TRUE(FSLocker::lock("u/held", X));
    Locker waiter({"u/held"}, {X});
    waitForQueue(1);
    oru::test::AssertionRecorder rec;
    oru::test::TestLogWriter log;
    // The path that was never locked comes first, so the test shows that the error doesn't stop
    // the loop before the held one is released and its waiter woken.
    FSLocker::unlock(std::vector<FastString>{"u/never", "u/held"});
    EXPECT_TRUE(rec.saw("0"));
    EXPECT_EQ(1u, log.countContaining("try to unlock non-locked path"));
    waiter.join();
    EXPECT_TRUE(waiter.granted());
    FSLocker::unlock("u/held");
}

TEST_F(FSLockerTest, ScopedLockAndAcquire)
{
    std::vector<std::string> events;
    {
        // The two names share a beginning but are separate paths, so one request may hold both
        // exclusively.
        FSLocker::ScopedLock lock("s/f", X, "s/f.tmp", X);
        lock.beforeRelease().connect([&] { events.push_back("before"); });
        lock.afterRelease().connect([&] {
            // Tries the lock from inside the signal: "released" shows that the path is already
            // free when afterRelease fires. The next line gives back what this attempt took.
            events.push_back(FSLocker::lock("s/f", X, true) ? "released" : "held");
            FSLocker::unlock("s/f");
        });
        EXPECT_FALSE(FSLocker::lock("s/f.tmp", S, true));
    }
    EXPECT_EQ((std::vector<std::string>{"before", "released"}), events);

    FSLocker::ScopedLockPtr first = FSLocker::acquire("s/g", X, true, FSLocker::ScopedLockPtr());
    ASSERT_TRUE(first);
    // Asking anew would fail, as the next check shows, so the pointer must have been passed
    // straight through.
    EXPECT_EQ(first, FSLocker::acquire("s/g", X, true, first)) << "an existing lock comes back unchanged";
    EXPECT_FALSE(FSLocker::acquire("s/g", X, true, FSLocker::ScopedLockPtr()));
    // Drops the last pointer to the lock, which releases the path for the next line.
    first.reset();
    EXPECT_TRUE(FSLocker::acquire("s/g", X, true, FSLocker::ScopedLockPtr()));

    // Two exclusive marks on one path exclude each other even within one request, unlike two
    // shared ones.
    EXPECT_THROW(FSLocker::ScopedLock("s/h", X, "s/h", X), FSException);
    EXPECT_TRUE(FSLocker::lock("s/h", X, true)) << "a refused request holds nothing";
    FSLocker::unlock("s/h");
}

TEST_F(FSLockerTest, InterruptedWaiterLeavesTheQueue)
{
    ASSERT_TRUE(FSLocker::lock("i/f", S));
    std::atomic<bool> interrupted{false};
    oru::thread::Thread waiter(oru::util::Function0<void>([&] {
        try {
            FSLocker::lock("i", X);
        } catch (const oru::thread::ThreadInterruptedException&) {
            interrupted = true;
        }
    }));
    waitForQueue(1);
    // Ends the blocked wait by an exception on the waiter's thread, although i/f is still held.
    waiter.interrupt();
    waiter.join();
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(0u, FSLocker::waitingCount());
    // A leftover exclusive request for "i" would hold back this shared one, as in the queueing
    // test above.
    EXPECT_TRUE(FSLocker::lock("i/g", S, true)) << "no stale entry blocks later requests";
    FSLocker::unlock("i/g");
    FSLocker::unlock("i/f");
    EXPECT_TRUE(FSLocker::lock("i", X, true));
    FSLocker::unlock("i");
}

TEST_F(FSLockerTest, ManyThreadsNeverOverlapOnOnePath)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Mixed shapes: the file, its folder, and the file with a twin.
                const FastString path = (i + t) % 3 == 0 ? FastString("m/dir") : FastString("m/dir/file");
                // Locking the folder covers the file, so both shapes exclude each other. The lock
                // is declared before the counter is touched and so is released only after the
                // count has gone down again.
                FSLocker::ScopedLock lock(path, X);
                // A value other than 0 means that another thread is between its add and its
                // subtract, so two threads held conflicting locks at once.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
}

} // namespace
} // namespace oru::filesystem
