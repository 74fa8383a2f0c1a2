/*
 * Checks how polygons are cut into pieces for filling, on a canvas that records the pieces. An
 * antialiased polygon gives its interior first, then a quad for each antialiased edge that fades
 * to alpha 0 outside, then a triangle for each corner between two such edges; the tests find
 * shapes by this order. Triangulations are judged by index count and total area, so the choice of
 * triangles may change.
 */
#include "gui/PolygonFill.h"

#include "gui/testkit/RecordingCanvas.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::gui;
using testkit::RecordingCanvas;

namespace {

// Sums the cross products of neighbouring points and halves the result. The absolute value makes
// the direction of the points irrelevant: Square sums to -200 and gives 100.
double area(const CanvasPoints& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // The modulo joins the last point to the first.
        const GuiVec2 u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

// Each triangle counts as positive, so overlapping triangles make the sum larger than the
// polygon's own area instead of cancelling out.
double trianglesArea(const std::vector<int>& idx, const CanvasPoints& p)
{
    double a = 0;
    // Written as t + 2 < size, since size - 2 would wrap around for an empty list.
    for (size_t t = 0; t + 2 < idx.size(); t += 3)
        a += area({p[size_t(idx[t])], p[size_t(idx[t + 1])], p[size_t(idx[t + 2])]});
    return a;
}

double distance(GuiVec2 a, GuiVec2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A square in the order the image fills use: down the left side first.
const CanvasPoints Square{GuiVec2(0, 0), GuiVec2(0, 10), GuiVec2(10, 10), GuiVec2(10, 0)};

} // namespace

TEST(PolygonFill, antialiasedSquareIsInsetInteriorFringesAndCorners)
{
    // Both directions are tried because the inset has to go inward whichever way the points run.
    for (bool reversed : {false, true}) {
        CanvasPoints pts = Square;
        if (reversed)
            std::reverse(pts.begin(), pts.end());
        RecordingCanvas c;
        CanvasPolygon p;
        p.points = pts;
        p.color = ColorRGBAf(1, 0, 0, 1);
        c.drawPolygon(p);
        // One interior, four fringes and four corners.
        ASSERT_EQ(c.shapes.size(), 9u) << reversed;

        // Interior: each corner half a unit inward along the diagonal.
        const auto& inner = c.shapes[0];
        ASSERT_EQ(inner.points.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            // The half unit is measured along the diagonal, so the corner (0, 0) moves to about
            // (0.354, 0.354). The bounds on x below rule out a move outward.
            EXPECT_NEAR(distance(inner.points[i], pts[i]), 0.5, 1e-12);
            EXPECT_GT(inner.points[i].x, 0.0);
            EXPECT_LT(inner.points[i].x, 10.0);
            EXPECT_EQ(inner.colors[i], ColorRGBAf(1, 0, 0, 1));
        }
        // Fringes: outer side half a unit outside the edge at alpha 0, inner side at full colour.
        for (size_t e = 1; e <= 4; ++e) {
            const auto& q = c.shapes[e];
            ASSERT_EQ(q.points.size(), 4u);
            // Points 0 and 1 of a quad are the outer side, 2 and 3 the inner one. Outer points
            // must lie on one of the lines at -0.5 or 10.5.
            for (int k : {0, 1}) {
                const GuiVec2 o = q.points[size_t(k)];
                EXPECT_TRUE(std::fabs(o.x + 0.5) < 1e-12 || std::fabs(o.x - 10.5) < 1e-12 ||
                            std::fabs(o.y + 0.5) < 1e-12 || std::fabs(o.y - 10.5) < 1e-12)
                    << o.x << "," << o.y;
                EXPECT_EQ(q.colors[size_t(k)].a, 0.0f);
                EXPECT_EQ(q.colors[size_t(k) + 2].a, 1.0f);
            }
        }
        // Corners: two outer points and the inner point.
        for (size_t v = 5; v < 9; ++v) {
            const auto& t = c.shapes[v];
            ASSERT_EQ(t.points.size(), 3u);
            // Corner triangles follow the order of the vertices, so shape 5 belongs to inner point
            // 0.
            EXPECT_EQ(t.points[2], inner.points[v - 5]);
            EXPECT_EQ(t.colors[0].a, 0.0f);
            EXPECT_EQ(t.colors[2].a, 1.0f);
        }
    }
}

TEST(PolygonFill, edgeBitsChooseFringesAndCorners)
{
    struct Case
    {
        std::vector<bool> bits;
        size_t fringes, corners;
    };
    // A corner needs both of its edges antialiased: one marked edge gives none, two neighbouring
    // ones give one, and all four give four because the last edge meets the first.
    for (const Case& k : {Case{{false, false, false, false}, 0, 0}, Case{{true, false, false, false}, 1, 0},
                          Case{{true, true, false, false}, 2, 1}, Case{{true, true, true, true}, 4, 4}}) {
        RecordingCanvas c;
        c.fillPolygonAntialiased(Square, nullptr, GuiTransform(), false, CanvasColors(4, ColorRGBAf(1, 1, 1, 1)),
                                 k.bits);
        ASSERT_EQ(c.shapes.size(), 1 + k.fringes + k.corners);
        size_t quads = 0;
        for (size_t i = 1; i < c.shapes.size(); ++i)
            quads += c.shapes[i].points.size() == 4;
        EXPECT_EQ(quads, k.fringes);
        // With no edge marked there is no fringe to make room for, so the interior is not inset.
        if (k.fringes == 0) {
            EXPECT_EQ(c.shapes[0].points, Square); // interior on the vertices
        }
    }
}

TEST(PolygonFill, colourFactorAndImageWhite)
{
    RecordingCanvas c;
    c.pushColorFactor(ColorRGBAf(1, 1, 1, 0.5f));
    CanvasPolygon p;
    p.points = Square;
    p.color = ColorRGBAf(0, 0, 1, 1);
    c.drawPolygon(p);
    // The factor is multiplied in: alpha 1 times 0.5, with blue unchanged.
    EXPECT_EQ(c.shapes[0].colors[0], ColorRGBAf(0, 0, 1, 0.5f));
    c.popColorFactor();
}

TEST(PolygonFill, imageStaysInPlaceOnEveryPiece)
{
    // The image maps each piece from its own minimum corner; shifted back, every piece sees the
    // same image point at the same canvas point.
    RecordingCanvas c;
    CanvasPolygon p;
    p.points = {GuiVec2(20, 30), GuiVec2(20, 70), GuiVec2(80, 70), GuiVec2(80, 30)};
    // Maps the unit square to 60 by 40, the size of the polygon, so the image covers it exactly
    // once.
    p.imageTransform = GuiTransform(60, 0, 0, 40, GuiVec2(0, 0));
    p.pointColors = CanvasColors(4, ColorRGBAf(1, 1, 1, 1));
    c.drawPolygon(p);
    for (const auto& s : c.shapes) {
        // Finds the minimum corner of the piece's bounding box, which need not be one of its
        // points.
        GuiVec2 m = s.points[0];
        for (const GuiVec2& q : s.points)
            m = GuiVec2(std::min(m.x, q.x), std::min(m.y, q.y));
        for (const GuiVec2& q : s.points) {
            // Goes from the canvas back to image units. The canvas point (50, 50), for instance,
            // has to give (0.5, 0.5) in whichever piece it lies.
            const GuiVec2 img = s.imageTransform.mapInverse(q - m);
            const GuiVec2 expected((q.x - 20) / 60, (q.y - 30) / 40);
            EXPECT_NEAR(img.x, expected.x, 1e-12);
            EXPECT_NEAR(img.y, expected.y, 1e-12);
        }
    }
}

TEST(PolygonFill, mergeClosePointsUsesDevicePixels)
{
    const CanvasPoints pts{GuiVec2(0, 0), GuiVec2(0.25, 0), GuiVec2(0.5, 0), GuiVec2(5, 0), GuiVec2(5, 0.125)};
    // The first three points form one chain of close steps and become their mean, 0.25; the last
    // two meet at 0.0625. At scale 4 the 0.25 steps measure a whole pixel and stay, while the
    // 0.125 step is half a pixel and still merges, which leaves four points.
    EXPECT_EQ(mergeClosePoints(pts, GuiVec2(1, 1)), (CanvasPoints{GuiVec2(0.25, 0), GuiVec2(5, 0.0625)}));
    // At scale 4 the same steps are device pixels apart.
    EXPECT_EQ(mergeClosePoints(pts, GuiVec2(4, 4)).size(), 4u);
    EXPECT_EQ(mergeClosePoints({GuiVec2(1, 1)}, GuiVec2(1, 1)).size(), 1u);

    RecordingCanvas c;
    // The three points lie so close together that fewer than three remain after merging, so
    // nothing is drawn.
    c.fillPolygon({GuiVec2(0, 0), GuiVec2(0.1, 0.1), GuiVec2(0.2, 0)}, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(c.ops.empty());
}

TEST(PolygonFill, concavePolygonsTriangulateWithoutOverlap)
{
    // L shape in clockwise screen order (y down), then in the other order, then a comb.
    const CanvasPoints L{GuiVec2(0, 0),   GuiVec2(20, 0),  GuiVec2(20, 10),
                         GuiVec2(10, 10), GuiVec2(10, 30), GuiVec2(0, 30)};
    CanvasPoints reversed = L;
    std::reverse(reversed.begin(), reversed.end());
    // Six teeth give 1 + 12 + 2 = 15 points, and so 13 triangles.
    CanvasPoints comb{GuiVec2(0, 0)};
    for (int t = 0; t < 6; ++t) {
        comb.emplace_back(10 * t + 5, 20);
        comb.emplace_back(10 * t + 10, 0);
    }
    comb.emplace_back(60, 30);
    comb.emplace_back(0, 30);

    // The cast gives both list elements the same pointer type, since comb is not const.
    for (const CanvasPoints* pts : {&L, static_cast<const CanvasPoints*>(&comb)}) {
        const std::vector<int> idx = triangulate(*pts);
        // A simple polygon with n points splits into n - 2 triangles: the L has 6 points, 4
        // triangles and 12 indices. Together with the matching area this rules out gaps and
        // overlaps.
        ASSERT_EQ(idx.size(), 3 * (pts->size() - 2));
        EXPECT_NEAR(trianglesArea(idx, *pts), area(*pts), 1e-9);
    }
    EXPECT_EQ(triangulate(reversed).size(), 3 * (reversed.size() - 2));

    RecordingCanvas c;
    c.fillPolygon(L, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(c.ops, (std::vector<std::string>{"drawTriangles 4 0,1,0,1"}));
}

TEST(PolygonFill, nonConvexAntialiasedFillsInnerTriangles)
{
    RecordingCanvas c;
    CanvasPolygon p;
    p.points = {GuiVec2(0, 0),   GuiVec2(20, 0),  GuiVec2(20, 10),
                GuiVec2(10, 10), GuiVec2(10, 30), GuiVec2(0, 30)};
    p.convex = false;
    p.color = ColorRGBAf(1, 1, 0, 1);
    c.drawPolygon(p);
    ASSERT_FALSE(c.shapes.empty());
    EXPECT_EQ(c.shapes[0].kind, "triangles");
    EXPECT_EQ(c.shapes[0].indices.size(), 12u);
    // One triangle list for the interior, six fringes and six corners; the corner that points
    // inward gets its piece too.
    EXPECT_EQ(c.shapes.size(), 1u + 6 + 6);
}

TEST(PolygonFill, badInputIsReported)
{
    test::AssertionRecorder asserts;
    RecordingCanvas c;
    CanvasPolygon p;
    p.points = {GuiVec2(0, 0), GuiVec2(1, 1)};
    c.drawPolygon(p);
    // The recorder matches the text of the asserted expression, so rewording that expression means
    // changing the string here as well.
    EXPECT_TRUE(asserts.saw("sz >= 3"));
    p.points = Square;
    p.pointColors = CanvasColors(3);
    c.drawPolygon(p);
    EXPECT_TRUE(asserts.saw("!hasTinting || tintingColor.size() == sz"));
    // Cleared so that the next call has just one thing wrong with it.
    p.pointColors.clear();
    p.linesAA = {true};
    c.drawPolygon(p);
    EXPECT_TRUE(asserts.saw("!seperateAA || linesAA.size() == sz"));
    // None of the three reported calls may have drawn anything.
    EXPECT_TRUE(c.shapes.empty());

    p.linesAA.clear();
    p.convex = false;
    c.drawPolygon(p); // plain colour is fine
    EXPECT_FALSE(asserts.saw("!polygon.image"));
    // An image is accepted on convex polygons only; the plain colour just before passed with the
    // same points.
    p.image = imaging::Image::fromImageData(imaging::ImageData<std::uint8_t, 4>::createShared(2, 2));
    c.drawPolygon(p);
    EXPECT_TRUE(asserts.saw("!polygon.image"));
    p.image = nullptr;

    // Two equal points in a row leave that corner's inner point on the vertex.
    p.convex = true;
    p.points = {GuiVec2(0, 0), GuiVec2(0, 10), GuiVec2(0, 10), GuiVec2(10, 10), GuiVec2(10, 0)};
    // Drops what the plain colour call recorded, so that index 0 is the new interior.
    c.shapes.clear();
    c.drawPolygon(p);
    ASSERT_FALSE(c.shapes.empty());
    // The edge between the equal points has length zero, and dividing by it would give values that
    // are not finite.
    for (const GuiVec2& q : c.shapes[0].points)
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}
