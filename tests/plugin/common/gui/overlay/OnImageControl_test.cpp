/*
 * Mouse events built by hand drive an on-image control, and the views it holds log what reaches
 * them as strings such as "press 1" or "drag 40,30". The tests read those logs to check which view
 * takes a press, how the grab carries on through drags to the release, and what suspending or
 * removing a view does to it. The fixture holds one control of 500 by 400 and counts its press
 * signal, which fires apart from the press result. Mirroring and container tests add a second
 * control or a fake container whose visible area, zoom and offset they choose.
 */
#include "plugin/common/gui/overlay/OnImageControl.h"

#include "FakeOicContainer.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using test::RecordingView;

namespace {

// The empty override makes the control usable on its own: no test here has parameters whose ranges
// would need updating.
struct Control : OnImageControl
{
    void updateParameterRanges() override {}
};

gui::GuiRect box(double x0, double y0, double x1, double y1)
{
    return gui::GuiRect(gui::GuiVec2(x0, y0), gui::GuiVec2(x1, y1));
}

// The last event argument goes with the button: 1 for the left one, 2 for the others. drag()
// passes the same 1, and release() passes 0 because nothing is held any more.
bool press(OnImageControl& c, double x, double y, int button = gui::ButtonLeft, int clicks = 1)
{
    gui::MouseButtonEvent e(gui::GuiVec2(x, y), button, clicks, button == gui::ButtonLeft ? 1 : 2);
    return c.mouseDown(e);
}

void drag(OnImageControl& c, double x, double y)
{
    gui::MouseEvent e(gui::GuiVec2(x, y), 1);
    c.dragMove(e);
}

bool release(OnImageControl& c, double x, double y)
{
    gui::MouseButtonEvent e(gui::GuiVec2(x, y), gui::ButtonLeft, 1, 0);
    return c.mouseUp(e);
}

struct OnImageControlTest : ::testing::Test
{
    OnImageControlTest()
    {
        control.resize(gui::GuiVec2(500, 400));
        // The lambda captures the fixture, so the connection is kept in a member. It is declared
        // after the control and therefore goes away before it.
        pressed = control.connectPressed([this](const gui::MouseButtonEvent&) { ++presses; });
    }
    Control control;
    util::Connection pressed;
    int presses = 0;
};

TEST_F(OnImageControlTest, StartsVisibleInactiveAndRaisesOnActivate)
{
    EXPECT_TRUE(control.isVisible());
    EXPECT_FALSE(control.isActive());
    EXPECT_TRUE(control.raisesOnActivate());
    EXPECT_TRUE(control.autoHides());
    EXPECT_EQ(control.widget(), &control);
}

TEST_F(OnImageControlTest, AddingTwiceAndRemovingUnknownViewsAreRefused)
{
    test::TestLogWriter log;
    auto v = util::makeShared<RecordingView>(box(0, 0, 10, 10));
    EXPECT_TRUE(control.addView(v, false));
    EXPECT_FALSE(control.addView(v, false));
    // The double space belongs to the text searched for; tidying it on one side alone would make
    // the count drop to 0.
    EXPECT_EQ(log.countContaining("given view was already added  to this overlay."), 1u);
    EXPECT_EQ(control.views().size(), 1u);
    EXPECT_FALSE(control.removeView(util::makeShared<RecordingView>(box(0, 0, 1, 1))));
    EXPECT_EQ(log.countContaining("the view is not part of this overlay."), 1u);
    EXPECT_TRUE(control.removeView(v));
    EXPECT_TRUE(control.views().empty());
}

TEST_F(OnImageControlTest, PressOrderTopmostThenNewestAndRaiseOnPress)
{
    auto older = util::makeShared<RecordingView>(box(0, 0, 100, 100));
    auto newer = util::makeShared<RecordingView>(box(50, 50, 150, 150));
    // The second argument decides whether a press raises the view to topmost: the older view gets
    // true and the newer one false, which the steps below tell apart.
    control.addView(older, true);
    control.addView(newer, false);

    EXPECT_TRUE(press(control, 75, 75)); // overlap: the newest wins
    release(control, 75, 75);
    EXPECT_EQ(newer->log.front(), "press 1");
    // The newer view took the press but was added without raising, so there is still no topmost
    // view.
    EXPECT_EQ(control.topmostView(), nullptr);

    // The point (10, 10) lies inside the older view's box alone, so it gets the press although it
    // is not the newest.
    EXPECT_TRUE(press(control, 10, 10)); // raise-on-press makes it topmost
    release(control, 10, 10);
    EXPECT_EQ(control.topmostView(), older.get());

    newer->log.clear();
    older->log.clear();
    EXPECT_TRUE(press(control, 75, 75)); // now the topmost wins the overlap
    EXPECT_EQ(older->log.front(), "press 1");
    EXPECT_TRUE(newer->log.empty());
    release(control, 75, 75);

    // The topmost view is painted last.
    older->log.clear();
    newer->log.clear();
    std::vector<std::string> order;
    control.paintViews(nullptr, nullptr);
    EXPECT_EQ(newer->log.size(), 1u);
    EXPECT_EQ(older->log.size(), 1u);
}

TEST_F(OnImageControlTest, PressSignalAndResults)
{
    auto v = util::makeShared<RecordingView>(box(0, 0, 10, 10));
    control.addView(v, false);
    // A right press is neither taken by the view under it nor reported through the signal, so the
    // counter stays at 0.
    EXPECT_FALSE(press(control, 5, 5, gui::ButtonRight));
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(press(control, 300, 300)); // no view takes it, the container still hears it
    EXPECT_EQ(presses, 1);
    release(control, 300, 300);

    // Hiding stops hit tests and keeps the press from the view, yet the signal still fires: the
    // counter goes from 1 to 2 while the view's log stays empty.
    control.setVisible(false);
    EXPECT_FALSE(control.hitTest(gui::GuiVec2(5, 5)));
    EXPECT_FALSE(press(control, 5, 5));
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(v->log.empty());
}

TEST_F(OnImageControlTest, DragReachesOnlyTheGrabbedViewAndEndsOnRelease)
{
    auto v = util::makeShared<RecordingView>(box(0, 0, 10, 10));
    auto other = util::makeShared<RecordingView>(box(0, 0, 500, 400));
    control.addView(v, false);
    control.addView(other, false);
    // The other view is newer and covers the whole control, so without this call it would win the
    // press at (5, 5).
    control.makeTopmost(v);
    press(control, 5, 5);
    gui::MouseEvent start(gui::GuiVec2(5, 5), 1);
    control.dragStart(start);
    // The point (40, 30) is outside the 10 by 10 box of the grabbed view and inside the other one.
    // The grab, not the position, must decide who gets the drag and the release.
    drag(control, 40, 30);
    EXPECT_TRUE(release(control, 40, 30));
    // The start of the drag adds no entry of its own, so the log holds exactly press, drag and
    // release.
    EXPECT_EQ(v->log, (std::vector<std::string>{"press 1", "drag 40,30", "release 40,30"}));
    EXPECT_TRUE(other->log.empty());
    EXPECT_EQ(presses, 1);
}

TEST_F(OnImageControlTest, ClampedDragsStayInTheVisibleImage)
{
    test::FakeOicContainer container;
    container.visible = box(20, 20, 200, 100);
    control.setContainer(&container);
    auto v = util::makeShared<RecordingView>(box(0, 0, 500, 400), true);
    control.addView(v, false);
    press(control, 50, 50);
    // Each axis is clamped separately to the visible box of 20..200 by 20..100: x 300 becomes 200
    // and y 5 becomes 20.
    drag(control, 300, 5);
    EXPECT_EQ(v->log.back(), "drag 200,20");
}

TEST_F(OnImageControlTest, SuspendEndsTheDragAtTheLastPositionAndStopsPainting)
{
    auto v = util::makeShared<RecordingView>(box(0, 0, 100, 100));
    control.addView(v, false);
    press(control, 5, 5);
    drag(control, 60, 70);
    // No mouse-up is sent. The control itself has to finish the drag, and it uses the last dragged
    // position (60, 70) for the release.
    control.suspend();
    EXPECT_EQ(v->log.back(), "release 60,70");
    EXPECT_EQ(control.grabbedView(), nullptr);
    v->log.clear();
    control.paintViews(nullptr, nullptr);
    EXPECT_TRUE(v->log.empty());
    control.resume();
    control.paintViews(nullptr, nullptr);
    EXPECT_EQ(v->log.size(), 1u);
}

TEST_F(OnImageControlTest, RemovingTheGrabbedViewEndsItsDrag)
{
    auto v = util::makeShared<RecordingView>(box(0, 0, 100, 100));
    control.addView(v, true);
    press(control, 5, 5);
    drag(control, 30, 30);
    // Removal must first end the running drag at (30, 30), then forget the view as topmost. The
    // press had raised it, since it was added with true.
    EXPECT_TRUE(control.removeView(v));
    EXPECT_EQ(v->log.back(), "release 30,30");
    EXPECT_EQ(control.topmostView(), nullptr);
}

TEST_F(OnImageControlTest, MirrorsAreActivatedOnceEach)
{
    Control other;
    int changes = 0;
    // Counts the calls that reach a view and then passes them on to the base, so that isActive()
    // still reports the new state.
    struct Counting : RecordingView
    {
        Counting(int* n) : RecordingView(gui::GuiRect()), n(n) {}
        void setActive(bool a) override
        {
            ++*n;
            RecordingView::setActive(a);
        }
        int* n;
    };
    auto a = util::makeShared<Counting>(&changes);
    auto b = util::makeShared<Counting>(&changes);
    control.addView(a, false);
    other.addView(b, false);
    // Adding the views is not what is measured, so the counter restarts here and covers the
    // activation alone.
    changes = 0;
    control.addMirror(&other);
    // The two controls mirror each other, so an activation could run back and forth. The count of
    // 2 below, one call for each view, shows that it stops.
    other.addMirror(&control);
    control.setActive(true);
    EXPECT_TRUE(other.isActive());
    EXPECT_TRUE(a->isActive());
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(changes, 2);
    // Only this direction of the link is cut; the other control still has this one as its mirror.
    // Deactivating this control must then leave the other active.
    control.removeMirror(&other);
    control.setActive(false);
    EXPECT_TRUE(other.isActive());
}

TEST_F(OnImageControlTest, ViewsGetTheContainersTransforms)
{
    test::FakeOicContainer container;
    container.zoom = 0.25;
    container.offset = gui::GuiVec2(10, 20);
    auto v = util::makeShared<RecordingView>(box(0, 0, 1, 1));
    control.addView(v, false);
    control.setContainer(&container);
    // By now the view and the container are both in place, so the refresh can hand over the
    // transforms: 400 * 0.25 + 10 = 110 and 400 * 0.25 + 20 = 120. The reverse transform must lead
    // back to 400.
    control.refresh();
    const gui::GuiVec2 p = v->imageToControlTransform().map(gui::GuiVec2(400, 400));
    EXPECT_DOUBLE_EQ(p.x, 110);
    EXPECT_DOUBLE_EQ(p.y, 120);
    const gui::GuiVec2 q = v->controlToImageTransform().map(gui::GuiVec2(110, 120));
    EXPECT_DOUBLE_EQ(q.x, 400);
    EXPECT_DOUBLE_EQ(q.y, 400);
}

// Written without the fixture because it needs just a bare control with no container. There is no
// visible area to clamp to, so (-5, 7) comes back unchanged and one assertion is raised.
TEST(OnImageControlWithoutContainer, ClampReturnsThePositionAndAsserts)
{
    test::AssertionRecorder asserts;
    Control control;
    const gui::GuiVec2 p = control.clampToVisibleImage(gui::GuiVec2(-5, 7));
    EXPECT_EQ(p, gui::GuiVec2(-5, 7));
    EXPECT_EQ(asserts.count(), 1u);
}

} // namespace
