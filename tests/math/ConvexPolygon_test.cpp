/*
 * Checks convex polygon clipping, winding, per-vertex data and corner matching, along with outward
 * rounding of rectangles, on shapes small enough to verify by hand. Most cases build their input
 * from an axis-aligned square and turn its vertex order round where winding matters. Expected
 * vertex indices rest on the order in which a rectangle becomes a polygon: (xmin,ymin),
 * (xmin,ymax), (xmax,ymax), (xmax,ymin).
 */
#include "math/ConvexPolygon.h"
#include "math/RectOverlap.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oru;
using namespace oru::math;

namespace {

using P = GenVec<double, 2>;
using R = GenRect<double>;

ConvexPolygond square(double x0, double y0, double x1, double y1)
{
    return ConvexPolygond(R(P(x0, y0), P(x1, y1)));
}

ConvexPolygond reversed(const ConvexPolygond& p)
{
    ConvexPolygond out;
    // Testing before decrementing lets the unsigned index stop after 0, and an empty polygon skips
    // the loop.
    for (size_t i = p.size(); i-- > 0;)
        out.appendVertex(p, i);
    return out;
}

TEST(ConvexPolygon, IdenticalPolygonsIntersectToThemselves)
{
    const ConvexPolygond a = square(0, 0, 2, 2);
    ConvexPolygond result;
    EXPECT_TRUE(a.intersect(a, result));
    EXPECT_EQ(result.vertices(), a.vertices());
}

TEST(ConvexPolygon, OverlapOfTwoSquaresWhateverTheWinding)
{
    const ConvexPolygond a = square(0, 0, 2, 2);
    for (const ConvexPolygond& b : {square(1, 1, 3, 3), reversed(square(1, 1, 3, 3))}) {
        ConvexPolygond result;
        ASSERT_TRUE(a.intersect(b, result));
        ASSERT_EQ(result.size(), 4u);
        // The upper corner is given here, so the box proves only the lower one; the loop then
        // holds every coordinate to 1 or 2.
        const R box(minCorner(result.vertices()), P(2, 2));
        EXPECT_EQ(box, R(P(1, 1), P(2, 2)));
        for (const P& v : result.vertices())
            EXPECT_TRUE((v.x == 1 || v.x == 2) && (v.y == 1 || v.y == 2));
    }
}

TEST(ConvexPolygon, TouchingDisjointAndDegenerateGiveNothing)
{
    const ConvexPolygond a = square(0, 0, 1, 1);
    ConvexPolygond result;
    // The squares share the edge x = 1, which has no area and so counts as no overlap.
    EXPECT_FALSE(a.intersect(square(1, 0, 2, 1), result));
    EXPECT_FALSE(a.intersect(square(5, 5, 6, 6), result));
    EXPECT_TRUE(result.empty());

    // A two-vertex polygon breaks a precondition of intersect; the recorder lets the test confirm
    // the report by its condition text as well as the false result.
    test::AssertionRecorder asserts;
    ConvexPolygond line;
    line.appendVertex(a, 0);
    line.appendVertex(a, 1);
    EXPECT_FALSE(a.intersect(line, result));
    EXPECT_EQ(result.size(), 0u);
    EXPECT_TRUE(asserts.saw("second.size() >= 3"));
}

TEST(ConvexPolygon, WindingIsReadAtTheFirstCorner)
{
    EXPECT_FALSE(square(0, 0, 1, 1).isCounterClockwise());
    EXPECT_TRUE(reversed(square(0, 0, 1, 1)).isCounterClockwise());
    EXPECT_FALSE(ConvexPolygond().isCounterClockwise());
}

TEST(ConvexPolygon, DataIsInterpolatedAtTheCut)
{
    ColorPolygon p(R(P(0, 0), P(2, 2)));
    p.data() = {ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 1, 0, 1),
                ColorRGBAf(0, 1, 0, 0)};
    // Keep x >= 1: the half-plane through the middle of the bottom and top edges.
    ColorPolygon out;
    p.clipToHalfPlane(P(1, 0), 1.0, out);
    ASSERT_EQ(out.size(), 4u);
    ASSERT_EQ(out.data().size(), 4u);
    // Vertices (xmin,ymax)->(xmax,ymax) is edge 1, cut at its middle; (xmax,ymin)->(xmin,ymin) is edge 3.
    EXPECT_EQ(out.vertex(0), P(1, 2));
    // Halfway between vertex 1 (1,0,0,1) and vertex 2 (1,1,0,1).
    EXPECT_EQ(out.data()[0], ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(out.vertex(3), P(1, 0));
    // Halfway between vertex 3 (0,1,0,0) and vertex 0 (0,0,0,1), alpha included.
    EXPECT_EQ(out.data()[3], ColorRGBAf(0.0f, 0.5f, 0.0f, 0.5f));

    ColorPolygon clipped;
    EXPECT_TRUE(p.intersect(square(1, -5, 10, 5), clipped));
    EXPECT_EQ(clipped.size(), clipped.data().size());
}

TEST(ConvexPolygon, TransformedRectangleAndCoincidentCorners)
{
    struct Shift
    {
        P map(P p) const { return P(p.x + 10, p.y); }
    };
    const ConvexPolygond moved(R(P(0, 0), P(1, 1)), Shift());
    EXPECT_EQ(moved.vertex(2), P(11, 1));

    struct Record
    {
        ConvexPolygond polygon;
    };
    // The first three nearly meet at (1, 1); the fourth lies about 3 units above its nearest
    // neighbour and must join no group.
    const std::vector<Record> records = {{square(0, 0, 1, 1)},
                                         {square(1.0005, 0, 2, 1)},
                                         {square(1, 1.0002, 2, 2)},
                                         {square(1.0011, 5, 3, 6)}};
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> groups;
    findCoincidentVertices(records, groups, 1.0);
    // The shared corner (1, 1): vertex 2 of the first, vertex 1 of the second, vertex 0 of the third.
    ASSERT_FALSE(groups.empty());
    // Pairs are (record, vertex). The comparison fixes their order too, with record 0 last.
    EXPECT_EQ(groups[0], (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {2, 0}, {0, 2}}));
    for (const auto& g : groups)
        for (const auto& m : g)
            EXPECT_NE(m.first, 3);
    EXPECT_EQ(minCorner({}), P(0, 0));
}

TEST(RoundOutward, ForgivesTinyNoise)
{
    // Plain floor and ceil would give 1 and 3 in x; noise of 5e-8 must not widen the result, while
    // 1.5 still spreads to 1 and 2.
    EXPECT_EQ(roundOutward(R(P(1.99999995, 1.5), P(2.00000005, 1.5))),
              GenRect<std::int32_t>(GenVec<std::int32_t, 2>(2, 1), GenVec<std::int32_t, 2>(2, 2)));
    EXPECT_EQ(roundOutward(R(P(-3, 4), P(7, 8))).mins, (GenVec<std::int32_t, 2>(-3, 4)));
    // 1e12 does not fit in 32 bits, and the value expected is the lowest one, although the input
    // is positive.
    EXPECT_EQ(roundOutward(R(P(1e12, 0), P(1, 1))).mins.x, -2147483647 - 1);
}

} // namespace
