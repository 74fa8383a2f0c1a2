/*
 * Pins down on which thread, and when, an AutoSignal runs its slots. The test thread plays the GUI
 * thread while short-lived workers emit from outside it. Deferred emissions wait in a main-thread
 * queue until runPendingMainThreadCalls() drains it, so an expectation before a drain shows what
 * ran at once and one after it shows what had been queued.
 */
#include "gui/AutoSignal.h"

#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace oru;
using namespace oru::gui;
using testkit::ScopedTestApplication;

namespace {

class AutoSignalTest : public ::testing::Test
{
protected:
    void SetUp() override { testkit::claimMainThread(); }
    // Signals local to the test body are already destroyed here; draining keeps their leftover
    // calls out of the next test.
    void TearDown() override { testkit::runPendingMainThreadCalls(); }

    ScopedTestApplication app;
};

} // namespace

TEST_F(AutoSignalTest, DirectModeCallsAtOnceOnTheGuiThreadAndQueuesFromWorkers)
{
    AutoSignal<int> signal(AutoSignal<int>::DirectOrQueued);
    std::vector<int> received;
    signal.connect(util::Function1<void, const int&>([&](const int& v) {
        EXPECT_TRUE(app->isGuiThread());
        received.push_back(v);
    }));

    signal.emit(1);
    EXPECT_EQ(received, std::vector<int>{1});

    // After join() emit has returned, so the unchanged vector proves queuing and not a slow
    // worker.
    std::thread([&] { signal.emit(2); }).join();
    EXPECT_EQ(received, std::vector<int>{1});
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
}

TEST_F(AutoSignalTest, QueuedModeReturnsBeforeTheSlotsRunEvenOnTheGuiThread)
{
    AutoSignal<> signal(AutoSignal<>::Queued);
    int calls = 0;
    signal.connect(util::Function0<void>([&] { ++calls; }));
    signal.emit();
    EXPECT_EQ(calls, 0);
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(calls, 1);
}

TEST_F(AutoSignalTest, WaitingModeBlocksTheWorkerUntilTheGuiThreadRanTheSlots)
{
    AutoSignal<int> signal(AutoSignal<int>::DirectOrWait);
    // Atomic because the GUI thread writes it while the worker reads it.
    std::atomic<int> received{0};
    std::atomic<bool> returned{false};
    signal.connect(util::Function1<void, const int&>([&](const int& v) {
        EXPECT_TRUE(app->isGuiThread());
        received = v;
    }));
    std::thread worker([&] {
        signal.emit(7);
        // The slot ran before emit returned.
        EXPECT_EQ(received.load(), 7);
        returned = true;
    });
    // Pump before joining: the worker stays inside emit until this thread runs the slot, so an
    // earlier join() would deadlock.
    EXPECT_TRUE(testkit::pumpMainThreadUntil([&] { return returned.load(); }));
    worker.join();

    // On the GUI thread it calls at once.
    signal.emit(9);
    EXPECT_EQ(received.load(), 9);
}

TEST_F(AutoSignalTest, AnEmissionQueuedBeforeTheSignalDiedCallsNothing)
{
    int calls = 0;
    auto signal = std::make_unique<AutoSignal<>>(AutoSignal<>::Queued);
    signal->connect(util::Function0<void>([&] { ++calls; }));
    signal->emit();
    // Queues a second emission from a worker, so both origins are covered when the signal dies.
    std::thread([&] { signal->emit(); }).join();
    signal.reset();
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(calls, 0);
}

TEST_F(AutoSignalTest, DestructionOffTheGuiThreadIsReported)
{
    test::AssertionRecorder recorder;
    auto signal = std::make_unique<AutoSignal<>>();
    std::thread([&] { signal.reset(); }).join();
    EXPECT_EQ(recorder.countOf("\"AutoSignal_Detail_::destructorCheck()\""), 1u);
}

TEST_F(AutoSignalTest, CoalescingSignalQueuesOneEmissionAtATime)
{
    CoalescingAutoSignal<int> signal;
    std::vector<int> received;
    bool emitFromSlot = true;
    signal.connectCoalesced(util::Function1<void, const int&>([&](const int& v) {
        received.push_back(v);
        // The flag allows one nested emission; without it each run would queue another 100.
        if (emitFromSlot) {
            emitFromSlot = false;
            signal.emitCoalesced(100);
        }
    }));
    // The 0 takes the single pending place; 1 to 9 and the worker's 50 are dropped while it waits.
    for (int i = 0; i < 10; ++i)
        signal.emitCoalesced(i);
    std::thread([&] { signal.emitCoalesced(50); }).join();
    EXPECT_TRUE(received.empty());

    testkit::runPendingMainThreadCalls();
    // The first emission only; the one made inside the slot waits for the next run.
    EXPECT_EQ(received, std::vector<int>{0});
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(received, (std::vector<int>{0, 100}));
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(received.size(), 2u);

    // A forwarder from another signal coalesces the same way, from any thread.
    util::Function0<void> forward = signal.coalescedEmitter(5);
    std::thread([&] {
        forward();
        forward();
    }).join();
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(received, (std::vector<int>{0, 100, 5}));
}
