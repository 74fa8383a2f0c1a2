/*
 * Turns a polygon into pieces that a canvas can draw with soft edges. fillAntialiased walks the
 * corners once and works out an inner point, two outer points and a colour for each; it then draws
 * the body from the inner points, a fringe quad along each smoothed edge and a small triangle at
 * each corner between two smoothed edges. A non-convex body first goes through mergeClosePoints
 * and then triangulate, which asks a PointGrid whether another point lies in a candidate ear.
 * Nothing is kept between calls.
 */
#include "gui/PolygonFill.h"

#include "assert/Assert.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace oru::gui {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int GridCells = 20;

// A zero-length vector comes back as (0, 0) instead of being divided by zero; fillAntialiased
// takes that result to mean that two neighbouring points coincide.
GuiVec2 normalized(GuiVec2 v)
{
    const double len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 0.0 ? GuiVec2(v.x / len, v.y / len) : GuiVec2(0.0, 0.0);
}

// Reads the first point unchecked, so the list must not be empty.
GuiVec2 minCornerOf(const CanvasPoints& points)
{
    GuiVec2 m = points.front();
    for (const GuiVec2& p : points) {
        m.x = std::min(m.x, p.x);
        m.y = std::min(m.y, p.y);
    }
    return m;
}

// Only alpha changes: the outer rim keeps the colour of its corner, so the fringe fades without
// drifting towards black.
ColorRGBAf transparent(ColorRGBAf c)
{
    c.a = 0.0f;
    return c;
}

// Positive when b is turned clockwise from a on a screen with y down: (1, 0) and (0, 1) give 1,
// the reverse order gives -1. The turn test in triangulate and the side tests in anyInside rest on
// this sign.
double cross(GuiVec2 a, GuiVec2 b)
{
    return a.x * b.y - a.y * b.x;
}

// Points in 20 x 20 cells over their bounding box, so that an ear's inside test looks only near it.
class PointGrid
{
public:
    // Needs at least one point. The grid keeps a reference to the list and stores indices into it,
    // so the list must outlive the grid and stay unchanged.
    explicit PointGrid(const CanvasPoints& points) : _points(points)
    {
        GuiVec2 lo = points.front(), hi = points.front();
        for (const GuiVec2& p : points) {
            lo = GuiVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = GuiVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
        }
        // Widened by half a cell on each side, which keeps every index below 20.
        const double w = (hi.x - lo.x) * (1.0 + 1.0 / GridCells), h = (hi.y - lo.y) * (1.0 + 1.0 / GridCells);
        // For x from 0 to 100 the origin is -2.5 and a cell is 5.25 wide: the point at 0 falls in
        // cell 0 (2.5 / 5.25) and the one at 100 in cell 19 (102.5 / 5.25 = 19.5).
        _origin = GuiVec2(lo.x - (hi.x - lo.x) / (2.0 * GridCells), lo.y - (hi.y - lo.y) / (2.0 * GridCells));
        _cellW = w / GridCells;
        _cellH = h / GridCells;
        _cells.resize(GridCells * GridCells);
        for (size_t i = 0; i < points.size(); ++i)
            _cells[size_t(cellX(points[i].x) + GridCells * cellY(points[i].y))].push_back(int(i));
    }

    // True when a point of the grid other than the corners lies strictly inside the triangle, whose
    // corners are in the order for which (b - a) x (c - a) >= 0.
    bool anyInside(GuiVec2 a, GuiVec2 b, GuiVec2 c) const
    {
        const GuiVec2 lo(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}));
        const GuiVec2 hi(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}));
        const std::array<GuiVec2, 3> corner{a, b, c};
        std::array<GuiVec2, 3> dir{}, unit{};
        for (int e = 0; e < 3; ++e) {
            dir[size_t(e)] = corner[size_t((e + 1) % 3)] - corner[size_t(e)];
            // With unit edges the cross product below is the distance from the edge, whatever the
            // edge's length. A zero-length edge gives 0 for any point, so a collapsed triangle
            // contains nothing.
            unit[size_t(e)] = normalized(dir[size_t(e)]);
        }
        for (int y = cellY(lo.y); y <= cellY(hi.y); ++y)
            for (int x = cellX(lo.x); x <= cellX(hi.x); ++x)
                for (int idx : _cells[size_t(x + GridCells * y)]) {
                    const GuiVec2 p = _points[size_t(idx)];
                    if (p.x < lo.x || p.x >= hi.x || p.y < lo.y || p.y >= hi.y)
                        continue;
                    // Compared by value, not by index: another point lying exactly on a corner
                    // must not block the ear.
                    if (p == a || p == b || p == c)
                        continue;
                    // The point must be on the inner side of all three edges. For (0, 0), (4, 0),
                    // (0, 4) the point (1, 1) gives 1, 1.41 and 1 and is inside; (2, 0) gives 0 on
                    // the first edge and is not.
                    bool inside = true;
                    for (int e = 0; e < 3 && inside; ++e)
                        inside = cross(unit[size_t(e)], p - corner[size_t(e)]) >= 1e-20;
                    if (inside)
                        return true;
                }
        return false;
    }

private:
    int cellX(double x) const { return cellIndex(x - _origin.x, _cellW); }
    int cellY(double y) const { return cellIndex(y - _origin.y, _cellH); }
    // A zero cell size, as when all points share one x or y, puts everything in cell 0 rather than
    // dividing by zero.
    static int cellIndex(double d, double cell)
    {
        if (!(d > 0.0) || !(cell > 0.0))
            return 0;
        return std::min(int(std::floor(d / cell)), GridCells - 1);
    }

    const CanvasPoints& _points;
    GuiVec2 _origin;
    double _cellW = 0.0, _cellH = 0.0;
    std::vector<std::vector<int>> _cells;
};

} // namespace

CanvasPoints mergeClosePoints(const CanvasPoints& points, const GuiVec2& scale)
{
    CanvasPoints out;
    if (points.empty())
        return out;
    GuiVec2 first = points.front(), sum = first;
    int count = 1;
    for (size_t i = 1; i < points.size(); ++i) {
        const GuiVec2 p = points[i];
        const double dx = (p.x - first.x) * scale.x, dy = (p.y - first.y) * scale.y;
        // Squared distance, so 0.25 stands for half a pixel. It is measured from the first point
        // of the run, not the previous one, so a long chain of tiny steps cannot shrink to one
        // point. At scale 2, x values 0, 0.2 and 0.5 lie 0, 0.4 and 1 pixels away and become 0.1
        // and 0.5.
        if (dx * dx + dy * dy > 0.25) {
            out.emplace_back(sum.x / count, sum.y / count);
            first = sum = p;
            count = 1;
        } else {
            sum = sum + p;
            ++count;
        }
    }
    // The last run is still open when the loop ends. It is not joined with the first run, even if
    // the outline closes there.
    out.emplace_back(sum.x / count, sum.y / count);
    return out;
}

std::vector<int> triangulate(const CanvasPoints& points)
{
    std::vector<int> out;
    const int n = int(points.size());
    if (n < 3)
        return out;
    // Each round cuts off one point and the last three form one triangle: 5 points give 3
    // triangles, 9 indices.
    out.reserve(size_t(3 * (n - 2)));
    const PointGrid grid(points);
    // Circular list of the remaining points.
    std::vector<int> next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        next[size_t(i)] = (i + 1) % n;
    int head = 0, remaining = n;
    while (remaining >= 3) {
        int a = head, b = next[size_t(a)], c = next[size_t(b)];
        if (remaining > 3) {
            // At most one full turn round the list. If no triple passes, head is back where it
            // began and that triple is cut anyway, so the outer loop always ends.
            for (int tried = 0; tried < remaining;) {
                const GuiVec2 pa = points[size_t(a)], pb = points[size_t(b)], pc = points[size_t(c)];
                if (cross(pb - pa, pc - pa) >= 0.0 && !grid.anyInside(pa, pb, pc))
                    break;
                // Not an ear: the next triple.
                head = next[size_t(head)];
                a = head, b = next[size_t(a)], c = next[size_t(b)];
                ++tried;
            }
        }
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
        // Drops b, the tip of the ear, from the list. head equals a here and stays in it, so the
        // next round starts from a valid point.
        next[size_t(a)] = c;
        --remaining;
    }
    return out;
}

void fillAntialiased(Canvas& canvas, const CanvasPolygon& polygon)
{
    const size_t sz = polygon.points.size();
    const bool hasTinting = !polygon.pointColors.empty();
    const CanvasColors& tintingColor = polygon.pointColors;
    const bool seperateAA = !polygon.linesAA.empty();
    const std::vector<bool>& linesAA = polygon.linesAA;
    // Colours and edge flags are optional, but when given there must be one per point, as they are
    // indexed by corner below.
    if (!ORU_VERIFY(sz >= 3) || !ORU_VERIFY(!hasTinting || tintingColor.size() == sz) ||
        !ORU_VERIFY(!seperateAA || linesAA.size() == sz))
        return;

    const CanvasPoints& pts = polygon.points;
    CanvasPoints inner(sz), outer(2 * sz);
    CanvasColors colors(sz);
    bool positive = false;
    for (size_t i = 0; i < sz; ++i) {
        const GuiVec2 v = pts[i];
        const GuiVec2 previous = pts[(i + sz - 1) % sz], following = pts[(i + 1) % sz];
        const GuiVec2 u = normalized(previous - v), w = normalized(following - v);
        if (i == 0) {
            // Which side the interior lies on, decided once at the first corner.
            const GuiVec2 d = previous - v;
            // For the square (0, 0), (10, 0), (10, 10), (0, 10) d is (0, 10) and w is (1, 0),
            // giving 10: positive, so the outer points below move by -0.5 times their normals, to
            // (-0.5, 0) and (0, -0.5).
            positive = d.x * -w.y + d.y * w.x >= 0.0;
        }
        const double s = positive ? -1.0 : 1.0;
        // Flag i belongs to the edge from point i to the next one, so the edge arriving here has
        // the flag of the previous point.
        const bool aaBefore = !seperateAA || linesAA[(i + sz - 1) % sz];
        const bool aaAfter = !seperateAA || linesAA[i];

        GuiVec2 in = v;
        const bool degenerate = (u.x == 0.0 && u.y == 0.0) || (w.x == 0.0 && w.y == 0.0);
        // Beside a hard edge, or where neighbours coincide, the inner point stays on the corner
        // itself.
        if (aaBefore && aaAfter && !degenerate) {
            // Rounding can push the dot product of two unit vectors just past 1, where acos would
            // return NaN.
            const double c = std::clamp(u.x * w.x + u.y * w.y, -1.0, 1.0);
            const double theta = w.y * u.x - w.x * u.y > 0.0 ? std::acos(c) : 2.0 * Pi - std::acos(c);
            const double half = theta / 2.0;
            GuiVec2 d = normalized(GuiVec2(u.x * std::cos(half) - u.y * std::sin(half),
                                           u.x * std::sin(half) + u.y * std::cos(half)));
            const double sine = std::fabs(u.x * d.y - u.y * d.x);
            // k never exceeds 1, so even a sharp spike moves its inner point by no more than half
            // a unit along the bisector.
            const double k = sine > 0.0 ? std::min(1.0 / sine, 1.0) : 1.0;
            if (positive)
                d = d * -1.0;
            in = v + d * (0.5 * k);
        }
        inner[i] = in;
        outer[2 * i] = aaBefore ? v + normalized(GuiVec2(u.y, -u.x)) * (0.5 * s) : v;
        outer[2 * i + 1] = aaAfter ? v + normalized(GuiVec2(-w.y, w.x)) * (0.5 * s) : v;

        ColorRGBAf c = hasTinting ? tintingColor[i] : polygon.image ? ColorRGBAf(1, 1, 1, 1) : polygon.color;
        colors[i] = c * canvas.colorFactor();
    }
    const GuiVec2 f = minCornerOf(pts);

    // The image stays where it lies on the whole polygon although each piece measures it from its own corner.
    const auto shifted = [&](const CanvasPoints& piece) {
        return GuiTransform::makeTranslation(f - minCornerOf(piece)) * polygon.imageTransform;
    };

    if (polygon.convex) {
        canvas.drawTexturedPolygon(inner, polygon.image, shifted(inner), polygon.fastFallback, colors);
    } else {
        ORU_ASSERT(!polygon.image);
        ORU_ASSERT(polygon.pointColors.empty());
        // Merging changes the number of points, so per-corner colours would no longer match; this
        // branch therefore takes one plain colour and no image.
        const CanvasPoints m = mergeClosePoints(inner, canvas.transform().scale());
        if (m.size() >= 3)
            canvas.drawTriangles(triangulate(m), m, polygon.color);
    }

    for (size_t i = 0; i < sz; ++i) {
        if (seperateAA && !linesAA[i])
            continue;
        const size_t j = (i + 1) % sz;
        // Runs round the edge from the transparent outer side to the opaque inner side; the
        // colours below must keep this order.
        const CanvasPoints quad{outer[2 * i + 1], outer[2 * j], inner[j], inner[i]};
        canvas.drawTexturedPolygon(quad, polygon.image, shifted(quad), polygon.fastFallback,
                                   {transparent(colors[i]), transparent(colors[j]), colors[j], colors[i]});
    }
    for (size_t i = 0; i < sz; ++i) {
        // Fills the wedge between two neighbouring fringe quads. Next to a hard edge the inner
        // point and one outer point coincide, so there is no wedge to fill.
        if (seperateAA && !(linesAA[i] && linesAA[(i + sz - 1) % sz]))
            continue;
        const CanvasPoints corner{outer[2 * i], outer[2 * i + 1], inner[i]};
        canvas.drawTexturedPolygon(corner, polygon.image, shifted(corner), polygon.fastFallback,
                                   {transparent(colors[i]), transparent(colors[i]), colors[i]});
    }
}

} // namespace oru::gui
