/*
 * Checks how a held ScrollButton repeats: when the steps come, how large each one is and what ends
 * them. The fixture notes the amount and the viewport's time of each step side by side. Time moves
 * only through the fake viewport, so hold() presses the button and drives the clock, and
 * intervals() turns the recorded times into delays. hold() leaves the button down; a test that
 * wants another press has to release it first.
 */
#include "gui/ScrollButton.h"

#include "CaptionTestStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// Stands in for the object that gets each step by a direct call, next to the listeners of the
// signal.
struct Target : IScrollRepeatTarget
{
    void scrollRepeat(std::int32_t value, double amount) override { steps.push_back({value, amount}); }
    std::vector<ScrollStep> steps;
};

struct ScrollButtonTest : ::testing::Test
{
    ScrollButtonTest()
    {
        viewport.setStyle(&style);
        viewport.root()->addChild(&button);
        button.resize(14, 14);
        button.repeat.connect([this](const ScrollStep& s) {
            amounts.push_back(s.amount);
            times.push_back(viewport.now());
        });
    }

    // Holds the button for the given time, moving the clock a millisecond at a time.
    void hold(double seconds)
    {
        viewport.mouseDown(GuiVec2(5, 5));
        // Adding 0.5 before the cut rounds to whole milliseconds, so a product just under 1200
        // still runs 1200 times.
        for (int i = 0; i < int(seconds * 1000 + 0.5); ++i)
            viewport.advanceTime(0.001);
    }

    // Seconds between consecutive steps.
    std::vector<double> intervals() const
    {
        std::vector<double> out;
        // Starts at 1 because n steps have n - 1 gaps; with no step or one the result is empty.
        for (std::size_t i = 1; i < times.size(); ++i)
            out.push_back(times[i] - times[i - 1]);
        return out;
    }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(100, 100)};
    // 7 is the value that each step carries along.
    ScrollButton button{FastString("VScrollBarButtonDown"), 7};
    std::vector<double> amounts;
    std::vector<double> times;
};

} // namespace

TEST_F(ScrollButtonTest, ShortClickStepsOnceWithTheValueTargetFirst)
{
    Target target;
    button.setRepeatTarget(&target);
    std::vector<std::size_t> targetCountAtSignal;
    button.repeat.connect([&](const ScrollStep& s) {
        EXPECT_EQ(s.value, 7);
        // The list holds 1 at the time of the signal only if the target was called before the
        // listeners.
        targetCountAtSignal.push_back(target.steps.size());
    });
    viewport.mouseDown(GuiVec2(5, 5));
    viewport.mouseUp(GuiVec2(5, 5));
    EXPECT_EQ(amounts, (std::vector<double>{1.0}));
    ASSERT_EQ(target.steps.size(), 1u);
    EXPECT_EQ(target.steps[0].value, 7);
    EXPECT_EQ(targetCountAtSignal, (std::vector<std::size_t>{1}));
    EXPECT_EQ(button.metricsName(), "Button");
    EXPECT_FALSE(button.isFocusable());
}

TEST_F(ScrollButtonTest, NewInitialDelayTakesEffectAtTheNextPressOnly)
{
    button.setInitialDelay(0.25);
    button.setAmountFactor(4.0);
    viewport.mouseDown(GuiVec2(5, 5));
    viewport.mouseUp(GuiVec2(5, 5));
    // One step per press: the connection made for the old delay is gone.
    EXPECT_EQ(amounts, (std::vector<double>{1.0}));
}

// Timer delays are whole milliseconds; the amounts come from the exact delays.
TEST_F(ScrollButtonTest, HeldButtonRepeatsFasterDownToTheMinimumInterval)
{
    hold(1.2);
    // Each delay is two thirds of the one before. The sixth would be 32/729, about 0.044, so the
    // minimum of 0.05 takes over. The eight add up to about 1.02 seconds and fit into the 1.2
    // held.
    const std::vector<double> delays = {1.0 / 3, 2.0 / 9, 4.0 / 27, 8.0 / 81, 16.0 / 243, 0.05, 0.05, 0.05};
    const std::vector<double> got = intervals();
    ASSERT_GE(got.size(), delays.size());
    for (std::size_t i = 0; i < delays.size(); ++i)
        EXPECT_NEAR(got[i], delays[i], 0.0021) << i;
    ASSERT_GE(amounts.size(), 8u);
    EXPECT_DOUBLE_EQ(amounts[0], 1.0);
    // After the first step, which is 1, an amount is twice the delay waited for it: 1/3 gives 2/3,
    // 2/9 gives 4/9, and the minimum of 0.05 gives 0.1.
    EXPECT_DOUBLE_EQ(amounts[1], 2.0 / 3);
    EXPECT_DOUBLE_EQ(amounts[2], 4.0 / 9);
    EXPECT_DOUBLE_EQ(amounts.back(), 0.1);

    // Released: the step already scheduled finds the button up and the repetition ends.
    viewport.mouseUp(GuiVec2(5, 5));
    const std::size_t count = amounts.size();
    // 0.2 seconds in all is well past the pending 0.05, so a step that was still to come would
    // show.
    viewport.advanceTime(0.1);
    viewport.advanceTime(0.1);
    EXPECT_EQ(amounts.size(), count);
    EXPECT_FALSE(button.isRepeatPending());
}

TEST_F(ScrollButtonTest, AccelerationDivisorThreeStepsAtASixthThenAnEighteenth)
{
    button.setAccelerationDivisor(3.0);
    hold(0.4);
    const std::vector<double> got = intervals();
    ASSERT_GE(got.size(), 4u);
    EXPECT_NEAR(got[0], 1.0 / 6, 0.0021);
    EXPECT_NEAR(got[1], 1.0 / 18, 0.0021);
    // The third delay would be 1/54, about 0.019, and is raised to the minimum. The four together
    // take about 0.32 of the 0.4 seconds.
    EXPECT_NEAR(got[2], 0.05, 0.0021);
    EXPECT_NEAR(got[3], 0.05, 0.0021);
}

TEST_F(ScrollButtonTest, StopRepeatInsideAStepSchedulesNoNextOne)
{
    int seen = 0;
    // The counter goes on over both presses and equals 2 just once, so this listener does not stop
    // the second hold.
    button.repeat.connect([this, &seen](const ScrollStep&) {
        if (++seen == 2)
            button.stopRepeat();
    });
    hold(1.0);
    EXPECT_EQ(amounts.size(), 2u);
    EXPECT_FALSE(button.isRepeatPending());
    // Without the release the next hold would not begin with a new press.
    viewport.mouseUp(GuiVec2(5, 5));

    // The next press repeats again.
    amounts.clear();
    times.clear();
    // The first repeat comes after 1/3 second, so 0.4 seconds are enough for two steps.
    hold(0.4);
    EXPECT_GE(amounts.size(), 2u);
    viewport.mouseUp(GuiVec2(5, 5));
}
