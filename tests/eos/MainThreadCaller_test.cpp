/*
 * Checks how calls posted from worker threads reach the main thread and run there. postCall queues
 * a call and returns a handle, while postCallAndWait holds a worker until its call has run or was
 * refused. The queue is emptied when the main thread dispatches the hidden window's messages or
 * calls processPendingCalls itself. The thread running the test acts as the main thread, with
 * MainLoop as its message loop. The fixture destroys the shared caller after each test, so the
 * next one starts with a new queue.
 */
#include "assert/Assert.h"
#include "eos/MainThreadCaller.h"
#include "eos/MainThreadCallerLinux.h"
#include "eos/NativeMessageWindow.h"
#include "exception/Exception.h"
#include "filesystem/FSException.h"
#include "support/RefusedThreads.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::eos;

namespace {

// The main thread's loop: waits on the hidden window's descriptor and hands out its messages.
struct MainLoop
{
    // Counts dispatched messages, not calls: one message can stand for a whole queue of calls.
    int messages = 0;

    // Returns false when the limit passes first. The condition is looked at before the clock, so
    // work that is already done counts as success even after the limit.
    template <class Done>
    bool runUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            pollfd p{NativeMessageWindow::wakeFd(), POLLIN, 0};
            // The 10 ms timeout brings the loop back to the condition and the limit even when no
            // message comes.
            if (::poll(&p, 1, 10) > 0)
                messages += NativeMessageWindow::dispatchPending();
        }
        return true;
    }

    void runFor(std::chrono::milliseconds span)
    {
        // The condition is never met, so the loop always lasts the whole span and its false result
        // means nothing.
        runUntil([] { return false; }, span);
    }
};

class MainThreadCallerTest : public ::testing::Test
{
protected:
    MainThreadCaller& caller = MainThreadCaller::instance();
    void TearDown() override { MainThreadCaller::destroyInstance(); }
};

TEST_F(MainThreadCallerTest, CallsFromEightWorkersRunInOrderOnTheMainThreadOnly)
{
    constexpr int workers = 8, perWorker = 1250;
    std::vector<std::vector<int>> seen(workers);
    std::atomic<int> done{0};
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWorker; ++i)
                caller.postCall([&, w, i] {
                    if (!caller.isMainThread())
                        ++offMain;
                    // The list has no lock because the calls are meant to run on a single thread,
                    // which offMain verifies.
                    seen[w].push_back(i);
                    // Counted last, so that a full count means every number has been stored.
                    ++done;
                });
        });
    MainLoop loop;
    // An ASSERT here would leave the test with threads not yet joined, and destroying a joinable
    // std::thread terminates the process.
    EXPECT_TRUE(loop.runUntil([&] { return done == workers * perWorker; }));
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(offMain, 0);
    for (int w = 0; w < workers; ++w) {
        ASSERT_EQ(seen[w].size(), size_t(perWorker));
        for (int i = 0; i < perWorker; ++i)
            ASSERT_EQ(seen[w][i], i);
    }
}

// A process limit that refuses the caller's own thread: calls from workers still reach the main
// thread, each handed over at once.
TEST_F(MainThreadCallerTest, CallsArriveWhenTheSystemRefusedTheCallersThread)
{
    // The fixture has already created a caller, so that one must go before another can be created
    // under the refusal. The member caller refers to a destroyed object from here on, and the test
    // uses fresh instead.
    MainThreadCaller::destroyInstance();
    {
        oru::test::RefusedThreads refused(0);
        MainThreadCaller::instance();
        EXPECT_GE(refused.refused(), 1);
    }
    MainThreadCaller& fresh = MainThreadCaller::instance();
    std::atomic<int> ran{0};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            fresh.postCall([&] { ++ran; });
    });
    worker.join();
    MainLoop loop;
    EXPECT_TRUE(loop.runUntil([&] { return ran == 3; }));
}

TEST_F(MainThreadCallerTest, ABurstOfPostsWakesTheMainThreadOnceOrTwice)
{
    std::atomic<int> ran{0};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            caller.postCall([&] { ++ran; });
    });
    worker.join();
    MainLoop loop;
    // Runs for the whole span instead of stopping at 200 calls, so that a surplus wake-up arriving
    // late is counted too.
    loop.runFor(std::chrono::milliseconds(250));
    EXPECT_EQ(ran, 200);
    EXPECT_GE(loop.messages, 1);
    EXPECT_LE(loop.messages, 2);
}

TEST_F(MainThreadCallerTest, AWorkersExceptionComesBackWithItsTextAndType)
{
    std::string text;
    bool subclass = false;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            // The standard exception thrown on the main thread reaches the worker as an Exception
            // with the same text, whereas the FSException below keeps its own type.
            caller.postCallAndWait([] { throw std::runtime_error("disk full"); });
        } catch (const Exception& e) {
            text = e.what();
        }
        try {
            caller.postCallAndWait([] { throw filesystem::FSException("locked"); });
        } catch (const filesystem::FSException&) {
            subclass = true;
        } catch (...) {
        }
        finished = true;
    });
    // The worker is blocked until this loop runs its calls, so joining it first would deadlock.
    MainLoop loop;
    loop.runUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(text, "disk full");
    EXPECT_TRUE(subclass);
}

TEST_F(MainThreadCallerTest, CancelledWaitReturnsWithoutRunningAndSaysSo)
{
    // answer starts as true, so that a false at the end can only come from the cancelled call.
    std::atomic<bool> ran{false}, returned{false}, queued{false}, answer{true};
    auto connection = caller.OnCallsPending.connect([&] { queued = true; });
    std::thread worker([&] {
        answer = caller.postCallAndWait([&] { ran = true; });
        returned = true;
    });
    // A cancel issued before the call is queued would miss it, and the worker would wait for good,
    // as no loop runs in this test.
    while (!queued)
        std::this_thread::yield();
    caller.cancelPendingCalls();
    connection.disconnect();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(answer) << "a refused call reported that it ran";
}

// Once calls are refused (a session's end) nothing is queued for a main thread that no longer
// serves: a worker's wait returns at once with the refusal, and the main thread's own call still
// runs in place.
TEST_F(MainThreadCallerTest, RefusedCallsNeverQueueAndTheMainThreadStillRunsItsOwn)
{
    int pendingRan = 0;
    caller.postCall([&] { ++pendingRan; });
    // This also drops the call queued just before: pendingRan is still 0 after the queue is
    // processed at the end.
    caller.refuseCalls();
    bool workerAnswer = true, workerRan = false;
    std::thread worker([&] { workerAnswer = caller.postCallAndWait([&] { workerRan = true; }); });
    worker.join();
    EXPECT_FALSE(workerAnswer);
    EXPECT_FALSE(workerRan);
    auto handle = caller.postCall([&] { ++pendingRan; });
    EXPECT_TRUE(handle->isFinished());
    bool ownRan = false;
    EXPECT_TRUE(caller.postCallAndWait([&] { ownRan = true; }));
    EXPECT_TRUE(ownRan);
    caller.processPendingCalls();
    EXPECT_EQ(pendingRan, 0);
}

TEST_F(MainThreadCallerTest, QueueOrderOnTheMainThread)
{
    std::vector<int> order;
    caller.postCall([&] {
        order.push_back(1);
        caller.postCall([&] { order.push_back(3); });
    });
    caller.postCallAndWait([&] { order.push_back(0); }); // runs at once, ahead of the queue
    // One pass runs only what was queued when it began. The call posted from inside the first one,
    // which adds 3, waits for the next pass.
    caller.processPendingCalls();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    caller.processPendingCalls();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3}));
}

TEST_F(MainThreadCallerTest, HandleWaitRunsInPlaceAndCancelFinishes)
{
    int runs = 0;
    auto h = caller.postCall([&] { ++runs; });
    EXPECT_FALSE(h->isFinished());
    // On the main thread, waiting cannot rely on someone else to run the call, so it runs right
    // here and the later pass over the queue skips it.
    h->wait();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(h->isFinished());
    caller.processPendingCalls();
    EXPECT_EQ(runs, 1);

    auto c = caller.postCall([&] { ++runs; });
    c->cancel();
    EXPECT_TRUE(c->isFinished());
    caller.processPendingCalls();
    EXPECT_EQ(runs, 1);
}

TEST_F(MainThreadCallerTest, AThrowingCallRunInPlaceDoesNotRunAgain)
{
    int runs = 0;
    auto h = caller.postCall([&] {
        ++runs;
        throw std::runtime_error("once");
    });
    // Run in place, the exception reaches the caller with its own type, and the call still counts
    // as finished.
    EXPECT_THROW(h->wait(), std::runtime_error);
    caller.processPendingCalls();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(h->isFinished());
}

TEST_F(MainThreadCallerTest, ConnectedWakeUpReplacesTheWindowMessage)
{
    std::atomic<int> wakes{0};
    auto connection = caller.OnCallsPending.connect([&] { ++wakes; });
    int ran = 0;
    std::thread([&] { caller.postCall([&] { ++ran; }); }).join();
    EXPECT_EQ(wakes, 1);
    MainLoop loop;
    loop.runFor(std::chrono::milliseconds(60));
    // With a slot connected no window message is posted, so whoever connects must see to it that
    // processPendingCalls is called.
    EXPECT_EQ(loop.messages, 0);
    caller.processPendingCalls();
    EXPECT_EQ(ran, 1);
    connection.disconnect();
}

TEST_F(MainThreadCallerTest, ALongQueueIsReportedAndStillRuns)
{
    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to a plain function pointer. It is cleared because it outlives one run of the test.
    static std::vector<std::string> reports;
    reports.clear();
    setAssertionCallback([](const char* text, int, void*) { reports.emplace_back(text); }, nullptr);
    int ran = 0;
    for (int i = 0; i < 10001; ++i)
        caller.postCall([&] { ++ran; });
    setAssertionCallback(nullptr, nullptr);
    // The 10001st post finds 10000 calls waiting and is the only one to break the limit. The
    // report does not reject it: all 10001 run.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("_executionJobs.size() < 10000"), std::string::npos);
    caller.processPendingCalls();
    EXPECT_EQ(ran, 10001);
}

} // namespace
