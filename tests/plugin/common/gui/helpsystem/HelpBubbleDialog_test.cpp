/*
 * Drives a help bubble that points at one registered widget in a fake window. The fixture
 * registers the widget as "Target", fills a tour bubble that names this id, and counts the
 * bubble's next and close signals. The placement tests pin the bubble's size and ask for positions
 * without showing it; the others mostly show it and then send keys, click, move widgets or
 * announce a window resize. A test that points "Target" at another widget has to hand the id back
 * before that widget dies.
 */
#include "plugin/common/gui/helpsystem/HelpBubbleDialog.h"

#include "gui/Button.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {

namespace help_bubble_dialog_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;
using text::FastString;

// The tests hold the result in a unique_ptr, so the caller owns the widget although the parent
// lists it as a child.
gui::Widget* placed(gui::Widget* parent, double x, double y, double w, double h)
{
    auto* widget = new gui::Widget(false, true);
    widget->resize(GuiVec2(w, h));
    widget->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(x, y)));
    parent->addChild(widget);
    return widget;
}

// A 1000 x 800 window with one widget to point at and a bubble of 200 x 100 without frame margins.
struct HelpBubbleTest : ::testing::Test
{
    HelpBubbleTest()
    {
        // The bubble reads its style when it joins the styled viewport, so the metrics have to be
        // filled in before setParentWidget.
        style.metrics["HelpBubble/FixedContentWidth"] = 200;
        style.metrics["HelpBubble/MinHeight"] = 50;
        style.metrics["HelpBubble/CounterWidth"] = 8;
        style.metrics["HelpBubble/CounterHeight"] = 8;
        style.strings["HelpBubble/CounterDrawPart"] = "Dot";
        viewport.setStyle(&style);
        bubble.setParentWidget(viewport.root());
        target.reset(placed(viewport.root(), 400, 300, 100, 40));
        registry().registerWidget(target.get(), FastString("Target"));
        tourBubble.caption = &caption;
        tourBubble.contentBody = &body;
        tourBubble.widgetId = FastString("Target");
        nexts = bubble.OnNext.connect([this] { ++nextCount; });
        closes = bubble.OnClose.connect([this] { ++closeCount; });
    }
    ~HelpBubbleTest() override
    {
        // Both slots capture this fixture, so they are cut before its members are destroyed.
        nexts.disconnect();
        closes.disconnect();
        registry().unregisterWidget(FastString("Target"));
        viewport.root()->removeChild(&bubble);
    }

    WidgetRegistry& registry() { return static_cast<WidgetRegistry&>(*controller->widgetRegistry); }
    // Automatic sizing and the minimum size are switched off so that the bubble measures exactly w
    // x h and positions can be worked out by hand.
    void fixSize(double w, double h)
    {
        bubble.setAutoSize(false);
        bubble.setMinimumSize(GuiVec2(0, 0));
        bubble.resize(GuiVec2(w, h));
    }
    void moveTarget(double x, double y, double w, double h)
    {
        target->resize(GuiVec2(w, h));
        target->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(x, y)));
    }

    test::HelpControllerScope controller;
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(1000, 800)};
    HelpBubbleDialog bubble{FastString("HelpBubble"), controller.controller};
    std::unique_ptr<gui::Widget> target;
    InfoTextContainer caption{FastString("Caption")}, body{FastString("Body")};
    HelpTourBubble tourBubble;
    util::Connection nexts, closes;
    int nextCount = 0;
    int closeCount = 0;
};

TEST_F(HelpBubbleTest, SidesFitAndPlaceAsTheRulesSay)
{
    // Sides are numbered 0 left, 1 right, 2 above and 3 below. The bubble touches the widget on
    // its side and is centred along it: for the first case x = 400 + 100 / 2 - 200 / 2 = 350 and y
    // = 300 + 40 = 340.
    fixSize(200, 100);
    struct Case
    {
        double x, y, w, h;
        int placement;
        GuiVec2 expected;
    };
    // In the third case centring gives y = 0 + 20 / 2 - 100 / 2 = -40, which is raised to 0. In
    // the fourth, the left side gives x = 400 - 200 = 200.
    const Case cases[] = {
        // Below, centred under the widget.
        {400, 300, 100, 40, 3, {350, 340}},
        // At the left edge placement 0 cannot fit; side 1 is the first that does.
        {0, 300, 50, 40, 0, {50, 270}},
        // Near the top the bubble is kept inside the window.
        {400, 0, 100, 20, 1, {500, 0}},
        // Not a side: the first that fits (left).
        {400, 300, 100, 40, 7, {200, 270}},
        // Above.
        {400, 300, 100, 40, 2, {350, 200}},
    };
    for (const Case& c : cases) {
        moveTarget(c.x, c.y, c.w, c.h);
        tourBubble.placement = c.placement;
        const GuiVec2 p = bubble.computePosition(tourBubble);
        EXPECT_EQ(p, c.expected) << "widget at " << c.x << "," << c.y << " placement " << c.placement;
    }
}

TEST_F(HelpBubbleTest, OnlyTheRightSideFitsWithNoRoomToSpare)
{
    fixSize(200, 100);
    // Right: 600 + 200 + 200 = 1000 equals the window width and still fits.
    moveTarget(600, 300, 200, 40);
    EXPECT_TRUE(bubble.fitsOnSide(1, target.get()));
    // Left: 200 - 200 = 0 would just touch the window's edge, which is refused on this side.
    moveTarget(200, 300, 100, 40);
    EXPECT_FALSE(bubble.fitsOnSide(0, target.get()));
    // Above: 100 - 100 = 0 is refused in the same way.
    moveTarget(400, 100, 100, 40);
    EXPECT_FALSE(bubble.fitsOnSide(2, target.get()));
    // Below: 660 + 40 + 100 = 800 equals the window height and is refused too, unlike the exact
    // fit on the right.
    moveTarget(400, 660, 100, 40);
    EXPECT_FALSE(bubble.fitsOnSide(3, target.get()));
    EXPECT_FALSE(bubble.fitsOnSide(4, target.get()));
}

TEST_F(HelpBubbleTest, NoFittingSideGivesTheOrigin)
{
    // The bubble is as large as the window, so no side has room for it and even a valid placement
    // such as 3 falls back to the origin.
    fixSize(1000, 800);
    tourBubble.placement = 3;
    EXPECT_EQ(bubble.computePosition(tourBubble), GuiVec2(0, 0));
}

TEST_F(HelpBubbleTest, ButtonCaptionAndCounterDots)
{
    // The arguments are a zero-based index and the number of bubbles. Index 1 of 3 is not the
    // last, so the button says "Next", and only the dot of the current bubble is enabled.
    ASSERT_TRUE(bubble.showBubble(tourBubble, 1, 3));
    EXPECT_TRUE(bubble.isShowing());
    EXPECT_EQ(bubble.continueButton()->caption(), FastString("Next"));
    ASSERT_EQ(bubble.counterWidgets().size(), 3u);
    EXPECT_FALSE(bubble.counterWidgets()[0]->isEnabled());
    EXPECT_TRUE(bubble.counterWidgets()[1]->isEnabled());
    EXPECT_EQ(bubble.counterWidgets()[1]->styleName(), FastString("Dot"));

    // Index 0 of 1 is the last bubble, hence "Close". Showing again replaces the three dots by one
    // instead of adding to them.
    ASSERT_TRUE(bubble.showBubble(tourBubble, 0, 1));
    EXPECT_EQ(bubble.continueButton()->caption(), FastString("Close"));
    EXPECT_EQ(bubble.counterWidgets().size(), 1u);
    bubble.continueButton()->OnClick.emit(1);
    // The button emits OnNext even when it reads "Close"; it also hides the bubble.
    EXPECT_EQ(nextCount, 1);
    EXPECT_FALSE(bubble.isShowing());
}

TEST_F(HelpBubbleTest, SpaceAdvancesOnceOnRelease)
{
    gui::KeyEvent press(32, 0, false), repeat(32, 0, true), release(32, 0);
    // Hidden: no keys taken.
    EXPECT_FALSE(bubble.keyDown(press));
    ASSERT_TRUE(bubble.showBubble(tourBubble, 0, 2));
    // A release without a press does nothing.
    EXPECT_TRUE(bubble.keyUp(release));
    EXPECT_EQ(nextCount, 0);
    // One press, two repeats and a release make a single step: the release advances, and only
    // after a press that the bubble itself received.
    EXPECT_TRUE(bubble.keyDown(press));
    bubble.keyDown(repeat);
    bubble.keyDown(repeat);
    bubble.keyUp(release);
    EXPECT_EQ(nextCount, 1);
    EXPECT_FALSE(bubble.isShowing());
}

TEST_F(HelpBubbleTest, UnregisteredOrInvisibleWidgetsAreRefused)
{
    test::TestLogWriter log;
    tourBubble.widgetId = FastString("Nobody");
    EXPECT_FALSE(bubble.showBubble(tourBubble, 2, 3));
    EXPECT_EQ(log.countContaining("Can not show help bubble at index 2: bubble has no connected widget. Bubble was "
                                  "meant to be connected to widget with id 'Nobody'."),
              1u);
    tourBubble.widgetId = FastString("Target");
    target->hide();
    tourBubble.requiredUiState->previewMode = 1;
    EXPECT_FALSE(bubble.showBubble(tourBubble, 0, 1));
    EXPECT_EQ(log.countContaining("connected widget with id 'Target' is not visible."), 1u);
    // The required state was applied before the test.
    EXPECT_EQ(controller->statesApplied, 1);
    EXPECT_EQ(controller->state.previewMode, 1);
}

TEST_F(HelpBubbleTest, ARequiredStateCanShowTheWidget)
{
    target->hide();
    tourBubble.requiredUiState->showHelpPanel = true;
    // The handler runs inside showBubble. The bubble is accepted because visibility is tested only
    // after the required state has been applied.
    controller->onApply = [this](const UiStateFlags& flags) {
        if (flags.showHelpPanel)
            target->show();
    };
    EXPECT_TRUE(bubble.showBubble(tourBubble, 0, 1));
}

TEST_F(HelpBubbleTest, FollowsItsWidgetAndItsAncestorsOnly)
{
    std::unique_ptr<gui::Widget> holder(placed(viewport.root(), 0, 0, 1000, 800));
    gui::Widget* inner = placed(holder.get(), 100, 100, 100, 40);
    // Declared after holder, so the inner widget is destroyed before its parent.
    std::unique_ptr<gui::Widget> innerOwner(inner);
    std::unique_ptr<gui::Widget> other(placed(viewport.root(), 900, 0, 20, 20));
    registry().unregisterWidget(FastString("Target"));
    registry().registerWidget(inner, FastString("Target"));
    ASSERT_TRUE(bubble.showBubble(tourBubble, 0, 1));
    const GuiVec2 before = bubble.targetState().transform.translation();
    // This widget is a sibling and not an ancestor of the target, so moving it must leave the
    // bubble where it is.
    other->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(800, 0)));
    EXPECT_EQ(bubble.targetState().transform.translation(), before);
    // The target keeps its place within holder but moves in the window, and the bubble has to
    // shift by the same 50 and 60. Reading targetState makes a viewport tick unnecessary.
    holder->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(50, 60)));
    EXPECT_EQ(bubble.targetState().transform.translation(), before + GuiVec2(50, 60));
    // The inner widget dies with this test, so the id returns to the fixture's widget first.
    registry().unregisterWidget(FastString("Target"));
    registry().registerWidget(target.get(), FastString("Target"));
}

TEST_F(HelpBubbleTest, AWindowResizeClosesTheBubbleAndEndsTheTour)
{
    ASSERT_TRUE(bubble.showBubble(tourBubble, 0, 1));
    viewport.tick(0.5);
    // Only the signal is sent and the viewport keeps its size, so the bubble closes on the
    // announcement alone.
    viewport.resizing.emit();
    EXPECT_FALSE(bubble.isShowing());
    EXPECT_EQ(closeCount, 1);
}

TEST_F(HelpBubbleTest, MaximumSizeFollowsTheWindowButNotBelowTheMinimum)
{
    // The width stays at the fixed content width of 200, however wide the window is. The height
    // follows the window down to MinHeight: 900 is taken as it is, while 10 becomes 50.
    bubble.setWindowSize(1200, 900);
    EXPECT_EQ(bubble.maximumSize(), GuiVec2(200, 900));
    bubble.setWindowSize(1200, 10);
    EXPECT_EQ(bubble.maximumSize().y, 50.0);
}

TEST(HelpBubbleStyleTest, MissingContentWidthIsLoggedAtEveryStyleRead)
{
    test::HelpControllerScope controller;
    test::TestLogWriter log;
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(400, 400)};
    viewport.setStyle(&style);
    HelpBubbleDialog bubble{FastString("HelpBubble"), controller.controller};
    // First style read: joining the viewport logs the missing metric once. The change to the
    // reloaded style, which lacks it too, logs it a second time.
    bubble.setParentWidget(viewport.root());
    gui::testkit::FakeStyle reloaded;
    viewport.setStyle(&reloaded);
    EXPECT_EQ(log.countContaining("No content width specified for help bubble dialog! Make sure theparameter "
                                  "'FixedContentWidth' is set in your style class widget"),
              2u);
    viewport.root()->removeChild(&bubble);
    // The reloaded style is declared after the viewport and destroyed before it, so the viewport
    // goes back to the style that outlives it.
    viewport.setStyle(&style);
}

} // namespace
} // namespace help_bubble_dialog_test

} // namespace oru::plugin_common
