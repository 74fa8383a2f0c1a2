#include "thread/Thread.h"

#include "assert/Assert.h"
#include "support/SchedulingOf.h"
#include "sync/Mutex.h"
#include "thread/Condition.h"
#include "thread/ThreadInterruptedException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace oru::thread;

TEST(Thread, RunsFunctionAndReportsItsId)
{
    std::atomic<uint32_t> seen{0};
    Thread t([&seen]() { seen = oru::sync::currentThreadId(); });
    t.join();
    EXPECT_NE(seen.load(), 0u);
    EXPECT_EQ(t.threadId(), static_cast<int32_t>(seen.load()));
    EXPECT_NE(seen.load(), oru::sync::currentThreadId());
}

TEST(Thread, InterruptedWaitThrowsAndKeepsTheMutex)
{
    oru::sync::Mutex mutex;
    Condition cond;
    std::atomic<bool> waiting{false};
    std::atomic<bool> interrupted{false};
    std::atomic<bool> heldAfter{false};
    Thread t([&]() {
        oru::sync::ScopedLock lock(mutex);
        waiting = true;
        try {
            for (;;) {
                cond.wait(lock);
            }
        } catch (const ThreadInterruptedException& e) {
            interrupted = true;
            heldAfter = !mutex.tryLock() && lock.locked();
        }
    });
    while (!waiting) {
        std::this_thread::yield();
    }
    {
        oru::sync::ScopedLock sync(mutex); // the waiter is inside wait once we get the mutex
    }
    t.interrupt();
    t.join();
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(heldAfter);
    EXPECT_TRUE(mutex.tryLock()); // the guard released it
    mutex.unlock();
}

TEST(Thread, InterruptedSleepThrows)
{
    std::atomic<bool> interrupted{false};
    Thread t([&]() {
        try {
            oru::thread::sleep(30.0);
        } catch (const ThreadInterruptedException&) {
            interrupted = true;
        }
    });
    t.interrupt();
    t.join();
    EXPECT_TRUE(interrupted);
}

TEST(Thread, TimedWaitTruncatesToMilliseconds)
{
    oru::sync::Mutex mutex;
    Condition cond;
    oru::sync::ScopedLock lock(mutex);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cond.timedWait(lock, 0.0005));
    EXPECT_FALSE(cond.timedWait(lock, 0.02));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_TRUE(lock.locked());
}

TEST(Thread, NamesKeepFullTextAndCutForTheSystem)
{
    std::string full;
    char system[64] = {};
    Thread t([&]() {
        setCurrentThreadName("ClientThreadPool # 9 id 5120 oob");
        full = currentThreadName();
        pthread_getname_np(pthread_self(), system, sizeof system);
    });
    t.join();
    EXPECT_EQ(full, "ClientThreadPool # 9 id 5120 oob");
    EXPECT_EQ(std::string(system), "ClientThreadPoo");
}

TEST(Thread, PriorityAndProcessorCount)
{
    EXPECT_GE(processorCount(), 1);
    Thread t([]() {
        setCurrentThreadPriority(-2);
        setCurrentThreadPriority(2); // refused without privileges: no failure
    });
    t.join();
}

// Below normal is the normal policy at the normal weight (a fair share of a busy machine) with the
// shortest slice, where the system keeps one per thread; normal keeps the system's own slice.
TEST(Thread, PriorityLevelsMapToPolicyNiceAndSlice)
{
    struct Case
    {
        int level, policy, nice;
        bool shortSlice;
    };
    oru::test::Scheduling normal;
    for (const Case c :
         {Case{0, SCHED_OTHER, 0, false}, Case{-2, SCHED_OTHER, 0, true}, Case{-1, SCHED_OTHER, 0, true}}) {
        oru::test::Scheduling seen;
        Thread t([&] {
            setCurrentThreadPriority(c.level);
            seen = oru::test::schedulingOfThisThread();
        });
        t.join();
        EXPECT_EQ(seen.policy, c.policy) << "level " << c.level;
        EXPECT_EQ(seen.nice, c.nice) << "level " << c.level;
        if (c.level == 0) {
            normal = seen;
        } else if (normal.sliceNanoseconds != 0) {
            EXPECT_EQ(seen.sliceNanoseconds, 100000u) << "level " << c.level;
        }
    }
    EXPECT_NE(normal.sliceNanoseconds, 100000u);
    oru::test::Scheduling idle;
    Thread t([&] {
        setCurrentThreadPriority(-15);
        idle = oru::test::schedulingOfThisThread();
    });
    t.join();
    EXPECT_EQ(idle.policy, SCHED_IDLE);
}

// The slice changes alone: a thread's policy and nice value stay, and policies without a slice
// refuse it.
TEST(Thread, ASliceKeepsThePolicyAndNiceValue)
{
    struct Case
    {
        int policy, nice;
        bool granted;
    };
    for (const Case c : {Case{SCHED_OTHER, 4, true}, Case{SCHED_BATCH, 2, true}, Case{SCHED_IDLE, 0, false}}) {
        oru::test::Scheduling before, after;
        bool answer = !c.granted;
        Thread t([&] {
            sched_param param{};
            ASSERT_EQ(sched_setscheduler(0, c.policy, &param), 0);
            ASSERT_EQ(setpriority(PRIO_PROCESS, 0, c.nice), 0);
            before = oru::test::schedulingOfThisThread();
            answer = setCurrentThreadSlice(kShortSliceNanoseconds);
            after = oru::test::schedulingOfThisThread();
        });
        t.join();
        EXPECT_EQ(answer, c.granted) << "policy " << c.policy;
        EXPECT_EQ(after.policy, c.policy);
        EXPECT_EQ(after.nice, c.nice);
        if (c.granted && before.sliceNanoseconds != 0) {
            EXPECT_EQ(after.sliceNanoseconds, kShortSliceNanoseconds) << "policy " << c.policy;
        }
    }
}

namespace {
std::atomic<int> g_threadAssertions{0};
void countThreadAssertion(const char*, int, void*)
{
    ++g_threadAssertions;
}
} // namespace

TEST(Thread, EmptyFunctionAssertsTwiceAndStillRuns)
{
    oru::setAssertionCallback(&countThreadAssertion, nullptr);
    g_threadAssertions = 0;
    {
        Thread t{oru::util::Function0<void>()};
        t.join();
        EXPECT_NE(t.threadId(), -1); // the body started, found nothing to call
    }
    EXPECT_EQ(g_threadAssertions.load(), 2);
    oru::setAssertionCallback(nullptr, nullptr);
}

namespace {

// Exits 0 when `sig`, sent to the process while the main thread blocks it, waits for the main thread
// though another thread of the program runs, which would take it otherwise.
[[noreturn]] void sentWhileMainBlocksIt(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    Thread t([&]() {
        started = true;
        while (!done)
            ::sched_yield();
    });
    while (!started)
        ::sched_yield();
    ::pthread_sigmask(SIG_BLOCK, &just, nullptr);
    ::kill(::getpid(), sig);
    sigset_t pending;
    sigemptyset(&pending);
    const bool waits = ::sigpending(&pending) == 0 && sigismember(&pending, sig) == 1;
    done = true;
    t.join();
    ::_exit(waits ? 0 : 1);
}

} // namespace

// A thread the program starts leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT to the main thread, where
// the program's end handles them, never to a thread that the end outruns.
TEST(ThreadDeathTest, TheEndingSignalsAreLeftToTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(sentWhileMainBlocksIt(sig), ::testing::ExitedWithCode(0), "");
    }
}
