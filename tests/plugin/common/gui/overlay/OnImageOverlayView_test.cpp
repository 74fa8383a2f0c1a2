/*
 * These tests call the free functions behind the overlay views directly: angle arithmetic, choice
 * of cursor, border hit tests, outline and knob drawing, arc subdivision and snapping. Angles are
 * in radians and y grows downwards, so a quarter turn points to the bottom. Drawing goes to a
 * canvas that records shapes and operations, and the checks read the record instead of pixels. An
 * assertion recorder catches the asserts expected for a bad direction and a null canvas.
 */
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace oru;
using namespace oru::plugin_common;
using gui::GuiVec2;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(OnImageOverlayView, AngleWrapping)
{
    // A full turn is kept as it is and not folded to 0, so the upper end belongs to the range.
    EXPECT_DOUBLE_EQ(wrapAngle(2 * kPi), 2 * kPi);
    EXPECT_DOUBLE_EQ(wrapAngle(-kPi / 2), 3 * kPi / 2);
    // The bounds count in units of pi: -1 and 1 mean -pi to pi. Taking two full turns off 5 pi
    // leaves pi, which is the upper bound and is kept.
    EXPECT_DOUBLE_EQ(wrapAngleInto(5 * kPi, -1, 1), kPi);
    EXPECT_DOUBLE_EQ(angleOf(GuiVec2(0, -1)), 3 * kPi / 2);
    // Both ends of the turn count as the same angle, in either order. The tolerance lies between
    // 1e-6 and 1e-4.
    EXPECT_TRUE(sameAngle(0, 2 * kPi));
    EXPECT_TRUE(sameAngle(2 * kPi, 0));
    EXPECT_TRUE(sameAngle(0, 1e-6));
    EXPECT_FALSE(sameAngle(0, 1e-4));
    // Non-finite angles come back as they are instead of looping for ever.
    EXPECT_TRUE(std::isnan(wrapAngle(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isinf(wrapAngleInto(std::numeric_limits<double>::infinity(), -1, 1)));
    // Neighbouring doubles near 1e12 are about 1.2e-4 apart, so the result is compared with a wide
    // tolerance.
    EXPECT_NEAR(wrapAngle(1e12), std::fmod(1e12, 2 * kPi), 1e-3);
}

TEST(OnImageOverlayView, DirectionsAndCursors)
{
    struct Case
    {
        double angle;
        OverlayDirection direction;
        std::uint32_t resize, rotate;
    };
    // Each direction owns an eighth of a turn centred on it. The limits pi/8 and 3 pi/8 go to the
    // sector with the larger angles: bottom right and bottom. Opposite directions share a resize
    // cursor, such as 17 for right and left, while each of the eight has its own rotate cursor.
    const Case cases[] = {
        {0, DirRight, 17, 26},           {kPi / 2, DirBottom, 16, 27},    {kPi, DirLeft, 17, 25},
        {3 * kPi / 2, DirTop, 16, 28},   {kPi / 4, DirBottomRight, 14, 32}, {5 * kPi / 4, DirTopLeft, 14, 29},
        {kPi / 8, DirBottomRight, 14, 32}, {3 * kPi / 8, DirBottom, 16, 27}, {7 * kPi / 4, DirTopRight, 15, 31},
        {3 * kPi / 4, DirBottomLeft, 15, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directionForAngle(c.angle), c.direction) << c.angle;
        EXPECT_EQ(resizeCursorForDirection(c.direction), c.resize) << c.angle;
        EXPECT_EQ(rotateCursorForDirection(c.direction), c.rotate) << c.angle;
    }
    test::AssertionRecorder asserts;
    // The value 8 stands for none of the directions, which gives cursor 0 and one assertion.
    EXPECT_EQ(resizeCursorForDirection(8), 0u);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(OnImageOverlayView, BorderHitTests)
{
    // The scale is reversed: a shape percentage of 0 means fully round, 1 means sharp corners.
    EXPECT_DOUBLE_EQ(roundnessFromShapePercent(0), 1);
    EXPECT_DOUBLE_EQ(roundnessFromShapePercent(1), 0);

    // The fields are centre x and y, half width, half height and roundness. The right end of this
    // ellipse is thus at x = 150 and its bottom at y = 125, so y = 125.5 is half a unit off and
    // within the tolerance of 3.
    const BoundaryShape ellipse{100, 100, 50, 25, 1};
    EXPECT_TRUE(isOnEllipseBorder(GuiVec2(150, 100), 3, ellipse));
    EXPECT_TRUE(isOnEllipseBorder(GuiVec2(100, 125.5), 3, ellipse));
    EXPECT_FALSE(isOnEllipseBorder(GuiVec2(100, 100), 3, ellipse));

    // Sharp corners: within the tolerance of an edge, but not diagonally outside a corner.
    const RoundedRect sharp = roundedRectOf(BoundaryShape{100, 100, 50, 50, 0});
    EXPECT_TRUE(isOnRoundedRectBorder(GuiVec2(52, 100), 4, sharp));
    EXPECT_TRUE(isOnRoundedRectBorder(GuiVec2(100, 148), 4, sharp));
    EXPECT_FALSE(isOnRoundedRectBorder(GuiVec2(100, 100), 4, sharp));
    // The point is 3 outside on both axes, which puts it about 4.24 from the corner (50, 50) and
    // beyond the tolerance of 4.
    EXPECT_FALSE(isOnRoundedRectBorder(GuiVec2(47, 47), 4, sharp));

    // Round corners: on the arc, not at the cut-off corner point.
    const RoundedRect round = roundedRectOf(BoundaryShape{100, 100, 50, 50, 0.4});
    // The radius is the roundness times the half size: 0.4 * 50 = 20.
    EXPECT_DOUBLE_EQ(round.radius, 20);
    // The corner arc is centred at (70, 70). Its point on the diagonal is 20 / sqrt(2), about
    // 14.14, away on each axis, so it lies about 5.86 in from the corner on both axes.
    const double d = 20 - 20 / std::sqrt(2.0);
    EXPECT_TRUE(isOnRoundedRectBorder(GuiVec2(50 + d, 50 + d), 2, round));
    EXPECT_FALSE(isOnRoundedRectBorder(GuiVec2(51, 51), 2, round));
}

TEST(OnImageOverlayView, BoundaryOutlinesAreDarkDarkLight)
{
    struct Case
    {
        BoundaryShape shape;
        size_t points;
    };
    // A circle comes through the rounded-rectangle routine (4 corner arcs), an ellipse through the
    // ellipse routine.
    gui::testkit::RecordingCanvas circle;
    drawBoundaryShape(&circle, BoundaryShape{50, 50, 20, 20, 1}, false);
    gui::testkit::RecordingCanvas ellipse;
    drawBoundaryShape(&ellipse, BoundaryShape{50, 50, 40, 20, 1}, true);
    ASSERT_EQ(circle.shapes.size(), 3u);
    ASSERT_EQ(ellipse.shapes.size(), 3u);
    // Four corner arcs with equal point counts make the total divisible by 4.
    EXPECT_EQ(circle.shapes[0].points.size() % 4, 0u);
    // The half sizes are 40 and 20, and the expected box has 41 and 21: the second outline runs
    // one unit outside the shape.
    EXPECT_EQ(ellipse.shapes[1].points.size(), gui::Canvas::ellipsePolygon(
                                                   gui::GuiRect(GuiVec2(9, 29), GuiVec2(91, 71)), 1.0)
                                                   .size());
    EXPECT_EQ(circle.shapes[2].colors.front(), gui::ColorRGBAf(1, 1, 1, 0.5f));
    EXPECT_EQ(ellipse.shapes[0].colors.front(), gui::ColorRGBAf(0, 0, 0, 0.7f));
    test::AssertionRecorder asserts;
    drawBoundaryShape(nullptr, BoundaryShape{}, false);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(OnImageOverlayView, KnobStateNamesAndSizes)
{
    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    // The part sizes follow from the recorded boxes around (100, 100): 28 for the large knob, 14
    // for the small one and 12 for the square. The state name is built from the flags, with
    // ".hover" appended to the base state.
    drawLargeKnob(&style, &canvas, GuiVec2(100, 100), true, true);
    drawSmallKnob(&style, &canvas, GuiVec2(100, 100), false, false);
    drawSquareHandle(&style, &canvas, GuiVec2(100, 100), true, false);
    const auto parts = canvas.opsStartingWith("drawPart");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(parts[0].find("OnImageControlLargeKnob activated.hover 86,86,114,114"), std::string::npos) << parts[0];
    EXPECT_NE(parts[1].find("OnImageControlSmallKnob normal 93,93,107,107"), std::string::npos) << parts[1];
    EXPECT_NE(parts[2].find("OnImageControlSmallSquare normal.hover 94,94,106,106"), std::string::npos) << parts[2];
}

TEST(OnImageOverlayView, ArrowHeadIsDrawnInARotatedFrame)
{
    gui::testkit::RecordingCanvas canvas;
    drawArrow(&canvas, GuiVec2(0, 0), GuiVec2(100, 0), kSolidPattern);
    // A transform left on the canvas would rotate whatever is drawn next, so the depth must be
    // back at 0.
    EXPECT_EQ(canvas.transformDepth(), 0u);
    const auto lines = canvas.opsStartingWith("drawLine");
    EXPECT_EQ(lines.size(), 6u); // shadowed shaft and three head lines
}

TEST(OnImageOverlayView, ArcPointCount)
{
    const ArcEllipse small{GuiVec2(0, 0), 10, 10};
    EXPECT_EQ(arcPointCount(0, 1, small, small, 1.0), 20);
    const ArcEllipse big{GuiVec2(0, 0), 500, 500};
    // The point count does not grow in step with the length. This circle is some 314 times as long
    // as the arc above, yet it gets only ten times the points.
    EXPECT_EQ(arcPointCount(0, 2 * kPi, big, big, 1.0), 200);
    // Both ends are included, so 20 segments need 21 points.
    EXPECT_EQ(arcPoints(small, small, 0, 1, 0, 20).size(), 21u);
}

TEST(OnImageOverlayView, Snapping)
{
    const auto preferred = preferredAngles();
    // Two degrees in radians. Being within this angle is not enough to snap: the position must
    // also be within 7 of where the preferred angle would put it, which is what the second case
    // fails.
    const double tol = 2 * kPi / 180;
    auto at = [](double r, double a) { return GuiVec2(r * std::cos(a), r * std::sin(a)); };
    // 1 degree off at radius 170: about 3 pixels from the exact position.
    const double a1 = kPi / 2 + kPi / 180;
    EXPECT_DOUBLE_EQ(snapAngle(a1, at(170, a1), 7, tol, preferred), kPi / 2);
    // 1.5 degrees off at radius 310: about 8 pixels away.
    const double a2 = kPi / 2 + 1.5 * kPi / 180;
    EXPECT_DOUBLE_EQ(snapAngle(a2, at(310, a2), 7, tol, preferred), a2);
    EXPECT_DOUBLE_EQ(snapAngle(0.001, at(100, 0.001), 7, tol, preferred), 0.0);
    // Just below a full turn the result is 2 pi and not 0, so the angle does not jump to the other
    // end of its range while snapping.
    EXPECT_DOUBLE_EQ(snapAngle(2 * kPi - 0.001, at(100, -0.001), 7, tol, preferred), 2 * kPi);
    EXPECT_DOUBLE_EQ(snapAngle(1.0, at(100, 1.0), 7, tol, {}), 1.0);
}

} // namespace
