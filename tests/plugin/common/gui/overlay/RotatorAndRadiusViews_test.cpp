/*
 * Turns a rotator knob and pulls radius knobs with simulated mouse events, then checks the
 * parameters behind them. vec() makes two-component parameters for centres, offsets and radii, and
 * the views share them with the test. A rotator adds up its turn from one drag to the next, so the
 * tests press first and then move in small steps. Radius views are probed for the reach of their
 * knobs and for changing one axis without touching the other.
 */
#include "plugin/common/gui/overlay/RadiusXYView.h"
#include "plugin/common/gui/overlay/RotatorView.h"

#include "FakeOicContainer.h"
#include "gui/Widget.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rotator_and_radius_views_test {

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

util::SharedPtr<OnImageParameter<2>> vec(float x, float y)
{
    auto p = util::makeShared<OnImageParameter<2>>();
    p->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(1000, 1000));
    p->SetAbsoluteValue(OverlayVector<2>(x, y));
    return p;
}

struct RotatorTest : ::testing::Test
{
    RotatorTest()
    {
        angle->SetPercentage(0.5f); // rotation angle 0
        placeView(rotator, 1.0);
        rotator.setActive(true);
    }
    // Turns the pointer (kept on the knob circle of radius 100) to an absolute angle in degrees.
    void pointerAt(double degrees)
    {
        const double a = degrees * kPi / 180;
        rotator.mouseDragged(dragTo(500 + 100 * std::cos(a), 500 + 100 * std::sin(a)));
    }
    util::SharedPtr<OnImageParameter<1>> angle = util::makeShared<OnImageParameter<1>>();
    RotatorView rotator{vec(500, 500), vec(50, 50), vec(100, 100), angle, util::makeShared<OnImageParameter<1>>(),
                        util::makeShared<OnImageParameter<1>>()};
};

TEST_F(RotatorTest, AFullTurnStopsAtTwoPi)
{
    BracketCounter<OnImageParameter<1>> bracket(*angle);
    // The knob sits at (600, 500) and reaches 7 pixels but not 8.
    EXPECT_TRUE(rotator.hitTest(gui::GuiVec2(607, 500)));
    EXPECT_FALSE(rotator.hitTest(gui::GuiVec2(608, 500)));
    rotator.mousePressed(pressAt(600, 500));
    // 0 and 360 degrees are the same direction, so it takes the steps in between to tell a full
    // turn from none. Going on to 370 and 380 stays at the limit instead of wrapping to 10 and 20.
    for (double d = 10; d <= 360; d += 10)
        pointerAt(d);
    EXPECT_NEAR(rotator.rotationAngle(), 2 * kPi, 1e-5);
    pointerAt(370);
    pointerAt(380);
    EXPECT_NEAR(rotator.rotationAngle(), 2 * kPi, 1e-5);
    rotator.mouseReleased(dragTo(0, 0));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST_F(RotatorTest, BackNearTheOffsetDirectionSnapsToExactlyZero)
{
    rotator.mousePressed(pressAt(600, 500));
    pointerAt(30);
    // At radius 100 one degree is under 2 pixels. The snap stores the exact value, hence the
    // strict comparison.
    pointerAt(1);
    EXPECT_DOUBLE_EQ(rotator.rotationAngle(), 0.0);
    rotator.mouseReleased(dragTo(0, 0));
}

TEST(Rotator, RememberedAngleIsPerView)
{
    // A rotator left at a full turn must not drag another one that snaps to 0 up to a full turn.
    auto full = util::makeShared<OnImageParameter<1>>();
    full->SetPercentage(0.5f);
    RotatorView first(vec(500, 500), vec(50, 50), vec(100, 100), full, util::makeShared<OnImageParameter<1>>(),
                      util::makeShared<OnImageParameter<1>>());
    // Neither rotator in this test is switched on: presses and drags work without it.
    placeView(first, 1.0);
    first.mousePressed(pressAt(600, 500));
    for (double d = 10; d <= 360; d += 10)
        first.mouseDragged(dragTo(500 + 100 * std::cos(d * kPi / 180), 500 + 100 * std::sin(d * kPi / 180)));
    first.mouseReleased(dragTo(0, 0));
    EXPECT_NEAR(first.rotationAngle(), 2 * kPi, 1e-5);

    auto zero = util::makeShared<OnImageParameter<1>>();
    zero->SetPercentage(0.5f);
    RotatorView second(vec(500, 500), vec(50, 50), vec(100, 100), zero, util::makeShared<OnImageParameter<1>>(),
                       util::makeShared<OnImageParameter<1>>());
    placeView(second, 1.0);
    second.mousePressed(pressAt(600, 500));
    // One pixel off the start direction is close enough to snap. 0 and 2 * pi point the same way,
    // so the view's own last angle has to decide between them.
    second.mouseDragged(dragTo(600, 501));
    EXPECT_DOUBLE_EQ(second.rotationAngle(), 0.0);
}

TEST_F(RotatorTest, InactiveDrawsNothingButStillHits)
{
    rotator.setActive(false);
    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    rotator.paint(&style, &canvas, false);
    EXPECT_TRUE(canvas.shapes.empty());
    // Unlike drawing and the cursor, hit testing does not depend on the active state.
    EXPECT_TRUE(rotator.hitTest(gui::GuiVec2(600, 500)));
    gui::Widget widget(false, true);
    EXPECT_FALSE(rotator.updateCursor(moveTo(600, 500), &widget));
}

TEST(RadiusXYView, KnobReach)
{
    auto radii = vec(100, 50);
    RadiusXYRoundView round(vec(500, 500), radii, util::makeShared<OnImageParameter<1>>());
    RadiusXYRectView square(vec(500, 500), radii, util::makeShared<OnImageParameter<1>>());
    for (OverlayView* v : {static_cast<OverlayView*>(&round), static_cast<OverlayView*>(&square)}) {
        placeView(*v, 1.0);
        v->setActive(true);
    }
    struct Case
    {
        RadiusXYView* view;
        double x, y;
        bool hit;
    };
    // With radii 100 and 50 the knobs sit at (600, 500) and (500, 450). The round one reaches 17
    // pixels; the square one reaches 15 along either axis, so its corner (615, 515) hits at about
    // 21 pixels.
    const Case cases[] = {
        {&round, 617, 500, true},       {&round, 618, 500, false},      {&square, 585, 485, true},
        {&square, 615, 515, true},      {&square, 616, 500, false},     {&round, 500, 433, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.view->hitTest(gui::GuiVec2(c.x, c.y)), c.hit) << c.x << "," << c.y;
}

TEST(RadiusXYView, TopKnobChangesOnlyTheVerticalRadius)
{
    auto radii = vec(100, 50);
    RadiusXYRoundView view(vec(500, 500), radii, util::makeShared<OnImageParameter<1>>());
    placeView(view, 0.5); // centre at (250, 250); top knob at (250, 225)
    view.setActive(true);
    BracketCounter<OnImageParameter<2>> bracket(*radii);
    // The grip is off by (2, -1) and stays so. The 45 control pixels become 90 at zoom 0.5, and
    // the sideways part of the move is ignored.
    view.mousePressed(pressAt(252, 224));
    view.mouseDragged(dragTo(300, 204)); // knob would be at (298, 205): 45 control pixels up
    EXPECT_EQ(radii->GetAbsoluteValue(), OverlayVector<2>(100, 90));
    // The knob would be at y 305, 55 below the centre. The distance counts without its sign,
    // giving 110.
    view.mouseDragged(dragTo(260, 304)); // across the centre: same radius on the other side
    EXPECT_EQ(radii->GetAbsoluteValue(), OverlayVector<2>(100, 110));
    view.mouseReleased(dragTo(0, 0));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

} // namespace

} // namespace rotator_and_radius_views_test
