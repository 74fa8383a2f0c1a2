// Viewport timers: the timer thread hands due functions to the GUI thread through the
// main-thread caller; the fake viewport runs them by its manual clock.

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/MainThreadPump.h"
#include "support/RefusedThreads.h"
#include "sync/ThreadId.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace oru;
using namespace oru::gui;
using oru::gui::test::TestViewport;

namespace {

class ViewportTimers : public ::testing::Test
{
protected:
    void SetUp() override { testkit::claimMainThread(); }

    static std::int64_t steadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

TEST_F(ViewportTimers, AShortTimerFiresOnTheGuiThreadAfterItsDelay)
{
    TestViewport vp;
    vp.manualTime = false;
    const std::uint32_t gui = sync::currentThreadId();
    std::uint32_t ranOn = 0;
    std::int64_t ranAt = 0;
    const std::int64_t start = steadyMs();
    TimerHandle h = vp.addTimer(0.0015, [&] {
        ranOn = sync::currentThreadId();
        ranAt = steadyMs();
    });
    EXPECT_TRUE(vp.isTimerPending(h));
    EXPECT_EQ(h->slotId(), 0);
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return ranOn != 0; }, 10000));
    EXPECT_EQ(ranOn, gui);
    EXPECT_GE(ranAt - start, 1);
    EXPECT_FALSE(vp.isTimerPending(h));
    EXPECT_EQ(h->slotId(), -1);
    EXPECT_FALSE(h->connected());
    // Cancelling a finished handle does nothing.
    vp.cancelTimer(h);
    vp.cancelTimer(TimerHandle());
    EXPECT_FALSE(vp.isTimerPending(TimerHandle()));
}

// A timer thread the system refuses: the timer waits and fires once a later timer gets the thread.
TEST_F(ViewportTimers, ATimerWaitsOutARefusedThread)
{
    TestViewport vp;
    vp.manualTime = false;
    bool first = false, second = false;
    {
        oru::test::RefusedThreads refused(0);
        vp.addTimer(0.0, [&] { first = true; });
        EXPECT_GE(refused.refused(), 1);
    }
    vp.addTimer(0.0, [&] { second = true; });
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return first && second; }, 10000));
}

TEST_F(ViewportTimers, ZeroDelayRunsOnTheNextPassNotAtOnce)
{
    TestViewport vp;
    vp.manualTime = false;
    bool ran = false;
    TimerHandle h = vp.addTimer(0.0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return ran; }, 10000));
    EXPECT_FALSE(vp.isTimerPending(h));
}

TEST_F(ViewportTimers, CancelledAndDisconnectedTimersNeverRunButDroppedHandlesDo)
{
    TestViewport vp;
    vp.manualTime = false;
    int cancelled = 0, disconnected = 0, dropped = 0, marker = 0;
    TimerHandle a = vp.addTimer(0.02, [&] { ++cancelled; });
    TimerHandle b = vp.addTimer(0.02, [&] { ++disconnected; });
    vp.addTimer(0.02, [&] { ++dropped; });
    TimerHandle last = vp.addTimer(0.05, [&] { ++marker; });
    vp.cancelTimer(a);
    EXPECT_FALSE(vp.isTimerPending(a));
    b->disconnect();
    EXPECT_FALSE(vp.isTimerPending(b));
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return marker == 1; }, 10000));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(disconnected, 0);
    EXPECT_EQ(dropped, 1);
}

TEST_F(ViewportTimers, TimersDueTogetherRunInCreationOrderAndOneCanCancelTheNext)
{
    testkit::FakeViewport vp;
    std::vector<int> order;
    TimerHandle second;
    vp.callLater(0.5, [&] {
        order.push_back(1);
        vp.cancel(second);
    });
    second = vp.callLater(0.5, [&] { order.push_back(2); });
    vp.callLater(0.5, [&] { order.push_back(3); });
    EXPECT_EQ(vp.advanceTime(0.499), 0);
    EXPECT_TRUE(order.empty());
    vp.advanceTime(0.001);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_FALSE(vp.isTimerPending(second));
}

TEST_F(ViewportTimers, TheFakeViewportRunsTimersByItsManualClock)
{
    testkit::FakeViewport vp;
    int runs = 0;
    TimerHandle h = vp.callLater(0.0015, [&] { ++runs; });
    EXPECT_TRUE(vp.isTimerPending(h));
    vp.advanceTime(0.0009);
    EXPECT_EQ(runs, 0);
    vp.advanceTime(0.0001);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(vp.isTimerPending(h));
    // A timer added from a timer's function waits for the next pass.
    vp.callLater(0.0, [&] { vp.callLater(0.0, [&] { ++runs; }); });
    vp.advanceTime(0.0);
    EXPECT_EQ(runs, 1);
    vp.advanceTime(0.0);
    EXPECT_EQ(runs, 2);
}

TEST_F(ViewportTimers, ACallPostedBeforeTheViewportWentDoesNothingLater)
{
    bool ran = false;
    {
        TestViewport vp;
        vp.manualTime = false;
        vp.addTimer(0.0, [&] { ran = true; });
        // Let the timer thread hand it over, then destroy the viewport before the GUI thread runs it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testkit::pumpMainThreadFor(50);
    EXPECT_FALSE(ran);
}

TEST_F(ViewportTimers, ALongWaitIsCutShortByANewerEarlierTimer)
{
    TestViewport vp;
    vp.manualTime = false;
    bool late = false, early = false;
    vp.addTimer(5.0, [&] { late = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    vp.addTimer(0.01, [&] { early = true; });
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return early; }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(late);
}

} // namespace

// The same through the product's message loop: ApplicationWin32 pumps the main-thread caller
// (its wake-up descriptor is one of the loop's watches), under the test's X server.
#include "gui/x11/ApplicationWin32.h"
#include "platform/x11/X11Display.h"

#include <cstdlib>
#include <unistd.h>

namespace {

TEST(ViewportTimersInTheMessageLoop, AShortTimerFiresOnTheGuiThreadThroughTheApplicationsPump)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !platform::x11::display())
        GTEST_SKIP() << "no X display";
    if (hasApplication())
        destroyApplication();
    auto* app = static_cast<ApplicationWin32*>(createDefaultApplication());
    ASSERT_TRUE(app->startup(false));
    {
        TestViewport vp;
        vp.manualTime = false;
        const std::uint32_t gui = sync::currentThreadId();
        std::uint32_t ranOn = 0;
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point ranAt;
        // Due two ticks of the millisecond clock on (whole milliseconds), so more than 1 ms after the
        // start wherever in its millisecond the clock stands.
        TimerHandle h = vp.addTimer(0.0025, [&] {
            ranOn = sync::currentThreadId();
            ranAt = std::chrono::steady_clock::now();
        });
        EXPECT_TRUE(vp.isTimerPending(h));
        const auto deadline = start + std::chrono::seconds(20);
        while (!ranOn && std::chrono::steady_clock::now() < deadline) {
            app->processMessages(0);
            ::usleep(1000);
        }
        ASSERT_NE(ranOn, 0u);
        EXPECT_EQ(ranOn, gui);
        EXPECT_GE(ranAt - start, std::chrono::milliseconds(1));
        EXPECT_FALSE(vp.isTimerPending(h));
    }
    app->shutdown();
    destroyApplication();
}

} // namespace
