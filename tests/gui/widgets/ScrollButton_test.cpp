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
        button.repeat.connect([this](const ScrollStep& s) { amounts.push_back(s.amount); });
    }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(100, 100)};
    ScrollButton button{FastString("VScrollBarButtonDown"), 7};
    std::vector<double> amounts;
};

} // namespace

TEST_F(ScrollButtonTest, ShortClickStepsOnceWithTheValueTargetFirst)
{
    Target target;
    button.setRepeatTarget(&target);
    std::vector<std::size_t> targetCountAtSignal;
    button.repeat.connect([&](const ScrollStep& s) {
        EXPECT_EQ(s.value, 7);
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
