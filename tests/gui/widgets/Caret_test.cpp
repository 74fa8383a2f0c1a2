/*
 * Puts a caret under a fake viewport's root and checks when it shows, what it paints and when it
 * blinks. The tests move time by hand with advanceTime, so they can look just before and exactly
 * at a blink.
 */
#include "gui/Caret.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// Members are destroyed in reverse order, so the caret goes while the viewport and the application
// it was used with still exist.
struct CaretTest : ::testing::Test
{
    CaretTest()
    {
        viewport.root()->addChild(&caret);
        caret.resize(2, 16);
    }

    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(100, 100)};
    Caret caret{ColorRGBAf(1, 0, 0, 1)};
};

} // namespace

TEST_F(CaretTest, StartsHiddenAndShowsAtOnceWhenActivated)
{
    EXPECT_FALSE(caret.targetState().visible);
    EXPECT_FALSE(caret.isFocusable());
    caret.setActive(true);
    EXPECT_TRUE(caret.currentState().visible);
    caret.setActive(false);
    EXPECT_FALSE(caret.currentState().visible);
    EXPECT_FALSE(caret.isBlinkPending());
}

TEST(CaretDetached, OnlyStoresTheFlag)
{
    testkit::ScopedTestApplication app;
    Caret caret(ColorRGBAf(1, 1, 1, 1));
    // Without a viewport, activation is remembered but neither shows the caret nor schedules a
    // blink.
    caret.setActive(true);
    EXPECT_TRUE(caret.isActive());
    EXPECT_FALSE(caret.targetState().visible);
    EXPECT_FALSE(caret.isBlinkPending());
}

TEST_F(CaretTest, PaintsAVerticalLineAsWideAsItself)
{
    testkit::RecordingCanvas canvas;
    caret.paint(canvas);
    ASSERT_EQ(canvas.shapes.size(), 1u);
    const auto& line = canvas.shapes[0];
    EXPECT_EQ(line.kind, "line");
    ASSERT_EQ(line.points.size(), 2u);
    // x = 1 is the middle of the 2-wide caret, so a stroke of width 2 covers 0 to 2.
    EXPECT_EQ(line.points[0], GuiVec2(1, 0));
    EXPECT_EQ(line.points[1], GuiVec2(1, 16));
    EXPECT_NE(canvas.ops.back().find(" width 2"), std::string::npos) << canvas.ops.back();
}

TEST_F(CaretTest, BlinksEverySixTenthsOfASecond)
{
    caret.setActive(true);
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        // Each pass samples just before and exactly at a 0.6 s toggle: hidden from 0.6, visible
        // from 1.2, hidden from 1.8, visible from 2.4.
        viewport.advanceTime(0.599);
        shown.push_back(caret.currentState().visible);
        viewport.advanceTime(0.001);
        shown.push_back(caret.currentState().visible);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true, true, false, false, true}));
    EXPECT_TRUE(caret.isBlinkPending());

    caret.setActive(false);
    EXPECT_FALSE(caret.currentState().visible);
    EXPECT_FALSE(caret.isBlinkPending());
    // Spans three blink periods, so a toggle left running would have shown the caret again.
    viewport.advanceTime(2.0);
    EXPECT_FALSE(caret.currentState().visible);
}

TEST_F(CaretTest, ReactivationRestartsTheCycleVisible)
{
    caret.setActive(true);
    viewport.advanceTime(0.6);
    ASSERT_FALSE(caret.currentState().visible);
    // Activating an already active caret shows it at once and starts a full new period.
    caret.setActive(true);
    EXPECT_TRUE(caret.currentState().visible);
    viewport.advanceTime(0.599);
    EXPECT_TRUE(caret.currentState().visible);
}

TEST(CaretLifetime, DestroyedCaretLeavesNoBlinkBehind)
{
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(100, 100)};
    auto* caret = new Caret(ColorRGBAf(1, 1, 1, 1));
    viewport.root()->addChild(caret);
    caret->setActive(true);
    delete caret;
    // The span is longer than one blink period, so a blink left by the deleted caret would have
    // come due.
    EXPECT_EQ(viewport.advanceTime(1.0), 0);
}
