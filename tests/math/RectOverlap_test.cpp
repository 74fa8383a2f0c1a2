/*
 * Covers an area step by step with RectOverlap and compares what it reports as still uncovered. A
 * test builds its own area, adds rectangles, then reads the hole list, the largest hole or the
 * grid size, so no state passes between tests.
 */
#include "math/RectOverlap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oru::math;

namespace {

using P = GenVec<double, 2>;
using R = GenRect<double>;

R rect(double x0, double y0, double x1, double y1)
{
    return R(P(x0, y0), P(x1, y1));
}

TEST(RectOverlap, FreshAreaIsOneHole)
{
    RectOverlap o(rect(0, 0, 100, 50));
    EXPECT_FALSE(o.isFullyOverlapped());
    EXPECT_EQ(o.getLargestUncoveredRect(), rect(0, 0, 100, 50));
    o.addRect(rect(0, 0, 100, 50));
    EXPECT_TRUE(o.isFullyOverlapped());
    // With no hole left, the answer is the zero rectangle rather than the area.
    EXPECT_EQ(o.getLargestUncoveredRect(), rect(0, 0, 0, 0));
}

TEST(RectOverlap, CoverageSplitsRowsAndColumns)
{
    RectOverlap o(rect(0, 0, 100, 50));
    o.addRect(rect(0, 0, 60, 50));
    EXPECT_EQ(o.getLargestUncoveredRect(), rect(60, 0, 100, 50));
    // The remaining hole is x 60 to 100, y 0 to 50; this strip takes y 0 to 10 from it.
    o.addRect(rect(60, 0, 100, 10));
    EXPECT_EQ(o.getLargestUncoveredRect(), rect(60, 10, 100, 50));
    std::vector<R> holes;
    o.getUncoveredRects(holes);
    EXPECT_EQ(holes, (std::vector<R>{rect(60, 10, 100, 50)}));
}

TEST(RectOverlap, EmptyAndOutsideRectanglesAddNoBoundary)
{
    RectOverlap o(rect(0, 0, 100, 50));
    // Zero width here and zero height next: neither may cut the grid, which stays a single cell.
    o.addRect(rect(10, 10, 10, 40));
    o.addRect(rect(20, 10, 30, 10));
    EXPECT_EQ(o.gridWidth(), 1u);
    EXPECT_EQ(o.gridHeight(), 1u);
    // Clipped to the area this is x 0 to 30 over the full height, so the one new boundary is the
    // column at 30.
    o.addRect(rect(-50, -50, 30, 200));
    EXPECT_EQ(o.gridWidth(), 2u);
    EXPECT_EQ(o.gridHeight(), 1u);
    EXPECT_EQ(o.getLargestUncoveredRect(), rect(30, 0, 100, 50));
}

TEST(RectOverlap, HoleAroundACentreInSweepOrder)
{
    RectOverlap o(rect(0, 0, 100, 100));
    o.addRect(rect(40, 40, 60, 60));
    std::vector<R> holes;
    o.getUncoveredRects(holes);
    // Holes may overlap: the second and the fourth share x 0 to 40, y 60 to 100.
    EXPECT_EQ(holes, (std::vector<R>{rect(0, 0, 100, 40), rect(0, 40, 40, 100), rect(60, 40, 100, 100),
                                     rect(0, 60, 100, 100)}));
    // The first and fourth holes both measure 4000, and the earlier one is expected.
    EXPECT_EQ(o.getLargestUncoveredRect(), rect(0, 0, 100, 40));
}

TEST(RectOverlap, FillingTheLargestHoleRepeatedlyCoversEverything)
{
    RectOverlap o(rect(0, 0, 300, 200));
    o.addRect(rect(10, 20, 50, 70));
    o.addRect(rect(120, 0, 180, 200));
    o.addRect(rect(250, 150, 400, 400));
    int steps = 0;
    while (!o.isFullyOverlapped() && steps < 100) {
        const R hole = o.getLargestUncoveredRect();
        // An empty hole would add no coverage, and the loop would run on to its step cap.
        ASSERT_FALSE(hole.empty());
        o.addRect(hole);
        ++steps;
    }
    EXPECT_TRUE(o.isFullyOverlapped());
    EXPECT_LT(steps, 20);
}

} // namespace
