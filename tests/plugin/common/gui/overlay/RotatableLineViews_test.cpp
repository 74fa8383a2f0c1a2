/*
 * Checks views that turn or shift a line by mouse, comparing what they store in shared parameters
 * with the pointer's path. The helpers build a centre and a rotation, two fixtures place a view on
 * them and switch it on, and the tests send a press before any drag. AbstractRotatableLineView
 * keeps a remembered angle outside its instances, so the dashed line fixture resets it before and
 * after a test; otherwise one test could influence the next.
 */
#include "plugin/common/gui/overlay/AbstractRotatableLineView.h"
#include "plugin/common/gui/overlay/GradientLineView.h"

#include "FakeOicContainer.h"
#include "gui/Widget.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rotatable_line_views_test {

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

util::SharedPtr<OnImageParameter<2>> centreAt(float x, float y)
{
    auto p = util::makeShared<OnImageParameter<2>>();
    p->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(1000, 1000));
    p->SetAbsoluteValue(OverlayVector<2>(x, y));
    return p;
}

// A full turn is stored as 1, so pi / 2 becomes 0.25.
util::SharedPtr<OnImageParameter<1>> angle(double radians)
{
    auto p = util::makeShared<OnImageParameter<1>>();
    p->SetPercentage(float(radians / (2 * kPi)));
    return p;
}

TEST(RotatableView, ReversedRotationRoundTrips)
{
    RotatableDashedLineView line(centreAt(100, 100), angle(0));
    // When reversed, the stored fraction counts the other way: a quarter turn is kept as 1 - 0.25
    // and read back as pi / 2. A NaN is dropped and the stored value stays.
    line.setReversed(true);
    line.setRotation(kPi / 2);
    EXPECT_FLOAT_EQ(line.rotationParameter()->GetPercentage().x, 0.75f);
    EXPECT_NEAR(line.rotation(), kPi / 2, 1e-6);
    line.setRotation(std::nan(""));
    EXPECT_FLOAT_EQ(line.rotationParameter()->GetPercentage().x, 0.75f);
}

struct GradientLineTest : ::testing::Test
{
    GradientLineTest()
    {
        offset->SetAbsoluteRange(0.0f, 500.0f);
        offset->SetAbsoluteValue(100.0f);
        placeView(line, 0.5); // centre at control (100, 100), line 50 pixels below
        line.setActive(true);
    }
    // Declared before the line, because members are built in this order and the line takes both
    // parameters.
    util::SharedPtr<OnImageParameter<1>> offset = util::makeShared<OnImageParameter<1>>();
    util::SharedPtr<OnImageParameter<1>> rotation = angle(0);
    GradientLineView line{centreAt(200, 200), offset, rotation};
    gui::Widget widget{false, true};
};

TEST_F(GradientLineTest, DraggingAcrossSetsTheDistanceButNeverPastTheCentre)
{
    BracketCounter<OnImageParameter<1>> bracket(*offset);
    EXPECT_TRUE(line.hitTest(gui::GuiVec2(400, 158)));
    EXPECT_FALSE(line.hitTest(gui::GuiVec2(400, 161)));
    // The grip offset is kept: with the pointer at 185 the line is at 180, 80 control pixels from
    // the centre, which is 160 at zoom 0.5. With the pointer at 20 it would pass the centre, so
    // the distance stops at 0.
    line.mousePressed(pressAt(400, 155)); // 5 pixels below the line
    line.mouseDragged(dragTo(400, 185));
    EXPECT_FLOAT_EQ(offset->GetAbsoluteValue().x, 160.0f);
    line.mouseDragged(dragTo(400, 20));
    EXPECT_FLOAT_EQ(offset->GetAbsoluteValue().x, 0.0f);
    line.mouseReleased(dragTo(400, 20));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST_F(GradientLineTest, CursorRunsAcrossTheTurnedLine)
{
    rotation->SetPercentage(0.125f); // 45 degrees: across is 135, bottom-left
    // viewTransform turns the point 50 below the centre along with the line, to about (64.6,
    // 135.4), so the probe stays on it.
    const gui::GuiVec2 onLine = line.viewTransform().map(gui::GuiVec2(100, 150));
    EXPECT_TRUE(line.updateCursor(moveTo(onLine.x, onLine.y), &widget));
    EXPECT_EQ(widget.cursorId(), 15u);
}

TEST_F(GradientLineTest, InactiveLineNeitherDrawsNorHits)
{
    line.setActive(false);
    EXPECT_FALSE(line.hitTest(gui::GuiVec2(400, 150)));
    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    line.paint(&style, &canvas, false);
    EXPECT_TRUE(canvas.opsStartingWith("drawLine").empty());
}

struct DashedLineTest : ::testing::Test
{
    DashedLineTest()
    {
        AbstractRotatableLineView::resetRememberedAngle();
        rotation->SetDefaultPercentage(0.25f);
        placeView(line, 1.0);
        line.setActive(true);
    }
    ~DashedLineTest() override { AbstractRotatableLineView::resetRememberedAngle(); }

    void turnTo(double radius, double degrees)
    {
        const double a = degrees * kPi / 180;
        line.mouseDragged(dragTo(500 + radius * std::cos(a), 500 + radius * std::sin(a)));
    }

    util::SharedPtr<OnImageParameter<1>> rotation = angle(0);
    RotatableDashedLineView line{centreAt(500, 500), rotation};
};

TEST_F(DashedLineTest, SnapsOnlyWhenTheEndsAreClose)
{
    line.mousePressed(pressAt(600, 500));
    turnTo(100, 30);
    EXPECT_NEAR(line.rotation(), kPi / 6, 1e-5);
    turnTo(300, 1.5); // about 7.9 pixels off: no snap
    EXPECT_NEAR(line.rotation(), 1.5 * kPi / 180, 1e-5);
    // At radius 100 the same angle is about 2.6 pixels off and snaps to 0: closeness is measured
    // in pixels, not degrees.
    turnTo(100, 1.5);
    EXPECT_NEAR(line.rotation(), 0.0, 1e-6);
    line.mouseReleased(dragTo(0, 0));
}

TEST_F(DashedLineTest, GrabbedOnTheFarSideTheGripStaysUnderThePointer)
{
    // The press is at 180 degrees, so moving to 240 is a turn of 60, not a jump to 240.
    line.mousePressed(pressAt(400, 500)); // left of the centre, line points right
    turnTo(100, 180 + 60);
    EXPECT_NEAR(line.rotation(), kPi / 3, 1e-5);
    line.mouseReleased(dragTo(0, 0));
}

TEST_F(DashedLineTest, DoubleClickResetsInOneBracket)
{
    BracketCounter<OnImageParameter<1>> bracket(*rotation);
    // No release follows: a press with click count 2 both opens and closes the edit.
    line.mousePressed(pressAt(600, 500, 2));
    EXPECT_NEAR(line.rotation(), kPi / 2, 1e-6);
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

} // namespace

} // namespace rotatable_line_views_test
