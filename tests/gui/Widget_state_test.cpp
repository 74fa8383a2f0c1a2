// State changes at once or through animations, the animation queue and the notifications of
// applying a state.

#include "gui/Widget.h"

#include "gui/WidgetAnimation.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using testkit::ProbeWidget;

namespace {

// Counts how many of its kind are alive, so a test sees when the widget lets one go.
struct CountedFade : LinearFadeAnimation
{
    // The counter is held by pointer and written again on destruction, so it has to outlive the
    // animation.
    explicit CountedFade(double d, int* alive) : LinearFadeAnimation(d), _alive(alive) { ++*_alive; }
    ~CountedFade() override { --*_alive; }
    int* _alive;
};

// The log and the event list are declared before the widget and so outlive it, as its callbacks
// write to both.
struct WidgetStateChange : ::testing::Test
{
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    std::vector<std::string> log;
    // Events carry plain pointers to animations that the widget may already have destroyed, so
    // tests compare the addresses and never follow them.
    std::vector<WidgetAnimationEvent> events;
    std::unique_ptr<ProbeWidget> w;
    int alive = 0;

    WidgetStateChange()
    {
        w = std::make_unique<ProbeWidget>("w", &log);
        w->setGeometry(GuiRect(0, 0, 100, 100));
        viewport.root()->addChild(w.get());
        w->OnAnimation.connect([this](const WidgetAnimationEvent& e) { events.push_back(e); });
        // Drops what creating and attaching the widget logged, so each test starts with an empty
        // log.
        log.clear();
    }
    std::vector<std::string> only(const std::string& piece) const
    {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.find(piece) != std::string::npos)
                out.push_back(l);
        return out;
    }
};

// The new fade starts from the current alpha, not from 0: half of the way from 0.5 to 1 is 0.75.
// The widget stays visible throughout the fade-out, so its shown state never changes and no
// notification is due.
TEST_F(WidgetStateChange, ShowDuringFadeOutReplacesItFromTheHalfFadedState)
{
    auto* out = new LinearFadeAnimation(1.0);
    w->hide(out);
    viewport.tick(0.5);
    EXPECT_FLOAT_EQ(w->currentState().colorFactor.a, 0.5f);
    EXPECT_TRUE(w->currentState().visible);
    auto* in = new LinearFadeAnimation(1.0);
    w->show(in);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].animation, out);
    EXPECT_EQ(events[0].replacement, in);
    EXPECT_FLOAT_EQ(w->startState().colorFactor.a, 0.5f);
    viewport.tick(0.5);
    EXPECT_FLOAT_EQ(w->currentState().colorFactor.a, 0.75f);
    EXPECT_TRUE(only("shownChanged").empty());
}

TEST_F(WidgetStateChange, EnqueuedShowWaitsForTheFadeOut)
{
    w->hide(new LinearFadeAnimation(1.0));
    w->show(new LinearFadeAnimation(1.0), WamEnqueue);
    EXPECT_EQ(w->queuedAnimationCount(), 1u);
    // The target is still that of the running fade-out; the queued show has no effect on it yet.
    EXPECT_FALSE(w->targetState().visible);
    viewport.tick(0.6);
    log.clear();
    EXPECT_FALSE(viewport.tick(0.6)); // the fade-out ends; the show begins and counts from the next tick
    EXPECT_EQ(only("shownChanged"), (std::vector<std::string>{"w.shownChanged(false)"}));
    EXPECT_TRUE(w->isAnimating());
    EXPECT_FALSE(w->startState().visible);
    EXPECT_EQ(viewport.animationsStarted, 2);
    viewport.tick(0.5);
    // The first two ticks add up to 1.2 seconds, but the extra 0.2 is not carried over: alpha is
    // 0.5, not 0.7.
    EXPECT_FLOAT_EQ(w->currentState().colorFactor.a, 0.5f);
    EXPECT_EQ(only("shownChanged"),
              (std::vector<std::string>{"w.shownChanged(false)", "w.shownChanged(true)"}));
    viewport.tick(0.5);
    EXPECT_FALSE(w->isAnimating());
    // With nothing left to animate, the viewport's clock stops.
    EXPECT_FALSE(viewport.tick(0.1));
    EXPECT_FALSE(viewport.isAnimationClockRunning());
}

// A queued show must change visibility alone. If it brought back the full state from the time of
// queueing, the size would return to 100 by 100 and the position to the origin.
TEST_F(WidgetStateChange, QueuedShowKeepsChangesMadeWhileItWaited)
{
    w->hide(new LinearFadeAnimation(1.0));
    w->show(new LinearFadeAnimation(1.0), WamEnqueue);
    // A layout resizes and moves the widget while the fade-out runs.
    w->resize(40, 30);
    w->setTransform(GuiTransform::makeTranslation(GuiVec2(5, 6)));
    viewport.tick(1.0);
    viewport.tick(1.0);
    EXPECT_TRUE(w->currentState().visible);
    EXPECT_EQ(w->size(), GuiVec2(40, 30));
    EXPECT_EQ(w->position(), GuiVec2(5, 6));
}

// The widget takes ownership of the animation even when there is nothing to change: it is
// destroyed at once, with no log entry and no event.
TEST_F(WidgetStateChange, NoChangeLetsTheAnimationGo)
{
    w->show(new CountedFade(1.0, &alive));
    EXPECT_EQ(alive, 0);
    w->resize(100, 100, new CountedFade(1.0, &alive));
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(w->isAnimating());

    w->setMinimumSize(GuiVec2(20, 20));
    w->resize(5, 50, new LinearFadeAnimation(1.0));
    // The width of 5 is raised to the minimum of 20 before the animation starts, so halfway it is
    // (100 + 20) / 2 = 60.
    EXPECT_EQ(w->targetState().size, GuiVec2(20, 50));
    viewport.tick(0.5);
    EXPECT_EQ(w->size(), GuiVec2(60, 75));
}

TEST_F(WidgetStateChange, AnimationObjectIsReleasedWhenItEnds)
{
    w->setColorFactor(ColorRGBAf(0, 0, 0, 1), new CountedFade(1.0, &alive));
    EXPECT_EQ(alive, 1);
    // Runs well past the one-second duration; the state must land on the target and not overshoot
    // it.
    viewport.tick(2.0);
    EXPECT_EQ(alive, 0);
    ASSERT_EQ(events.size(), 1u);
    // A null replacement means that the animation ended without another taking its place.
    EXPECT_EQ(events[0].replacement, nullptr);
    EXPECT_EQ(w->currentState().colorFactor, ColorRGBAf(0, 0, 0, 1));
}

// A transform with zero scale has no inverse. The strings are matched against the text of the
// asserted conditions, so rewording those assertions means changing them here.
TEST_F(WidgetStateChange, DegenerateTransformIsReported)
{
    test::AssertionRecorder asserts;
    w->setTransform(GuiTransform(0, 0, 0, 0, GuiVec2(1, 1)));
    EXPECT_TRUE(asserts.saw("trans.scale().length() > 0"));
    w->resize(10, 10, nullptr, WamEnqueue);
    EXPECT_TRUE(asserts.saw("mode != WamEnqueue"));
}

// With animations off the change applies inside the call, yet the event is still sent, so a
// listener waiting for the end of the animation is not left hanging.
TEST_F(WidgetStateChange, WithoutAnimationsChangesApplyAtOnce)
{
    viewport.animationsOn = false;
    auto* fade = new LinearFadeAnimation(1.0);
    w->hide(fade);
    EXPECT_FALSE(w->currentState().visible);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].animation, fade);
    EXPECT_EQ(events[0].replacement, nullptr);
    EXPECT_EQ(only("shownChanged"), (std::vector<std::string>{"w.shownChanged(false)"}));
    EXPECT_EQ(viewport.animationsStarted, 0);
}

// A change without an animation joins the running one. The new colour appears in full at the next
// tick, not mixed by elapsed time, and the move goes on undisturbed from 25 to 50.
TEST_F(WidgetStateChange, ColourChangeDuringAMoveShowsAtTheNextTick)
{
    w->setTransform(GuiTransform::makeTranslation(GuiVec2(100, 0)), new LinearFadeAnimation(1.0));
    viewport.tick(0.25);
    EXPECT_EQ(w->position(), GuiVec2(25, 0));
    w->setColorFactor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(w->currentState().colorFactor, ColorRGBAf(1, 1, 1, 1));
    viewport.tick(0.25);
    EXPECT_EQ(w->currentState().colorFactor, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(w->position(), GuiVec2(50, 0));
    EXPECT_TRUE(w->isAnimating());
}

// Even a zero duration waits for a tick, and a tick of 0 seconds is enough. Dividing the time by
// the duration would be 0/0 here.
TEST_F(WidgetStateChange, ZeroDurationEndsOnTheFirstTick)
{
    w->resize(10, 10, new LinearFadeAnimation(0.0));
    EXPECT_EQ(w->size(), GuiVec2(100, 100));
    EXPECT_FALSE(viewport.tick(0.0));
    EXPECT_EQ(w->size(), GuiVec2(10, 10));
    EXPECT_EQ(events.size(), 1u);
}

// The counted fade is still waiting, never started, when the resize discards it along with the
// running fade-out.
TEST_F(WidgetStateChange, ReplaceAllEmptiesTheQueue)
{
    w->hide(new LinearFadeAnimation(1.0));
    w->show(new CountedFade(1.0, &alive), WamEnqueue);
    EXPECT_EQ(alive, 1);
    w->resize(10, 10, new LinearFadeAnimation(1.0), WamReplaceAll);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(w->queuedAnimationCount(), 0u);
}

// Hiding the parent changes whether the child is really shown, so both are notified, the parent
// first. Hiding the child afterwards makes no difference to that; just the parent hears that the
// child's own flag changed.
TEST_F(WidgetStateChange, ChildOfAHiddenParentIsNotShownOrHidden)
{
    auto parent = std::make_unique<ProbeWidget>("parent", &log);
    auto child = std::make_unique<ProbeWidget>("child", &log);
    parent->setGeometry(GuiRect(0, 0, 50, 50));
    child->setGeometry(GuiRect(0, 0, 10, 10));
    viewport.root()->addChild(parent.get());
    parent->addChild(child.get());
    parent->hide();
    EXPECT_EQ(only("shownChanged"),
              (std::vector<std::string>{"parent.shownChanged(false)", "child.shownChanged(false)"}));
    log.clear();
    child->hide();
    EXPECT_TRUE(only("shownChanged").empty());
    EXPECT_EQ(only("childVisibilityChanged"),
              (std::vector<std::string>{"parent.childVisibilityChanged child"}));
}

// Moving is reported before resizing, and for each the parent is told before the widget itself.
TEST_F(WidgetStateChange, AppliedStateNotifiesInOrder)
{
    auto parent = std::make_unique<ProbeWidget>("parent", &log);
    parent->setGeometry(GuiRect(0, 0, 500, 500));
    viewport.root()->addChild(parent.get());
    parent->addChild(w.get());
    log.clear();
    viewport.moved.clear();
    int movedSignals = 0;
    w->OnMoved.connect([&movedSignals] { ++movedSignals; });
    // Starting from a copy of the current state keeps visibility and colour equal, so just the
    // move and the resize are reported.
    WidgetState s = w->currentState();
    s.transform = GuiTransform::makeTranslation(GuiVec2(7, 8));
    s.size = GuiVec2(30, 40);
    w->applyState(s);
    EXPECT_EQ(log, (std::vector<std::string>{"parent.childMoved w", "w.onMoved", "parent.childResized w",
                                             "w.onResized"}));
    EXPECT_EQ(movedSignals, 1);
    EXPECT_EQ(viewport.moved, (std::vector<Widget*>{w.get()}));
    EXPECT_EQ(w->inverseTransform().translation(), GuiVec2(-7, -8));
    // The parent is a local and is destroyed before the fixture's widget, so the widget is
    // detached first.
    parent->removeChild(w.get());
}

} // namespace
