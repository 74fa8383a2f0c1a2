#pragma once
// Clipping one convex polygon by another (Sutherland-Hodgman, one half-plane per edge of the
// clipping polygon), with an extended kind that carries one value per vertex and interpolates it
// where edges are cut. The drawing layer clips every drawn quad and tile with it.

#include "assert/Assert.h"
#include "math/Color.h"
#include "math/Rect.h"
#include "math/Vec.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace oru::math {

template <class S> class ConvexPolygon
{
public:
    using Point = GenVec<S, 2>;
    static constexpr S Epsilon = S(2.220446049250313e-16); // 2^-52

    ConvexPolygon() = default;
    // The corners (xmin, ymin), (xmin, ymax), (xmax, ymax), (xmax, ymin).
    explicit ConvexPolygon(const GenRect<S>& r)
        : _vertices{r.mins, Point(r.mins.x, r.maxs.y), r.maxs, Point(r.maxs.x, r.mins.y)}
    {
    }
    // The same corners, each mapped through the transform (anything with map(point)).
    template <class Transform> ConvexPolygon(const GenRect<S>& r, const Transform& t) : ConvexPolygon(r)
    {
        for (Point& p : _vertices)
            p = t.map(p);
    }
    ConvexPolygon(const ConvexPolygon&) = default;
    ConvexPolygon& operator=(const ConvexPolygon&) = default;
    virtual ~ConvexPolygon() = default;

    virtual size_t size() const { return _vertices.size(); }
    // Fewer than three vertices.
    virtual bool empty() const { return size() < 3; }
    virtual void clear() { _vertices.clear(); }
    // result becomes this polygon clipped by second; false when no proper polygon is left.
    virtual bool intersect(const ConvexPolygon& second, ConvexPolygon& result) const
    {
        if (&result != this)
            result._vertices = _vertices;
        ConvexPolygon intermediate;
        return intersect(second, intermediate, result);
    }
    virtual void swap(ConvexPolygon& other)
    {
        if (&other != this)
            _vertices.swap(other._vertices);
    }
    virtual void appendVertex(const ConvexPolygon& source, size_t index)
    {
        _vertices.push_back(source._vertices[index]);
    }
    virtual void appendEdgePoint(const ConvexPolygon& source, size_t index, double t)
    {
        const Point a = source._vertices[index];
        const Point b = source._vertices[(index + 1) % source._vertices.size()];
        _vertices.push_back(Point(S(a.x + t * (b.x - a.x)), S(a.y + t * (b.y - a.y))));
    }

    // Clips result (a copy of this polygon) by second, with intermediate as scratch of the same kind.
    bool intersect(const ConvexPolygon& second, ConvexPolygon& intermediate, ConvexPolygon& result) const
    {
        ORU_ASSERT(this != &result);
        ORU_ASSERT(second.size() >= 3);
        ORU_ASSERT(intermediate.empty());
        ORU_ASSERT(result.size() == this->size());
        if (second.size() < 3) {
            result.clear();
            return false;
        }
        const bool ccw = second.isCounterClockwise();
        const size_t n = second.size();
        for (size_t i = 0; i < n; ++i) {
            const Point a = second._vertices[i];
            const Point b = second._vertices[(i + 1) % n];
            Point normal = perpendicular(b - a);
            S c = dot(normal, a);
            if (!ccw) {
                normal = Point(-normal.x, -normal.y);
                c = -c;
            }
            result.clipToHalfPlane(normal, c, intermediate);
            result.swap(intermediate);
            intermediate.clear();
        }
        return !result.empty();
    }

    // Appends to result the part on the inner side of normal . p = offset (points on it count).
    void clipToHalfPlane(Point normal, S offset, ConvexPolygon& result) const
    {
        ORU_ASSERT(result.empty());
        const size_t n = size();
        for (size_t i = 0; i < n; ++i) {
            const Point a = _vertices[i];
            const Point b = _vertices[(i + 1) % n];
            const S da = dot(normal, a) - offset;
            const S db = dot(normal, b) - offset;
            const bool aIn = inside(da), bIn = inside(db);
            if (aIn && bIn) {
                result.appendVertex(*this, i);
            } else if (aIn) {
                result.appendVertex(*this, i);
                const double t = crossing(normal, offset, a, b);
                if (std::fabs(t) >= Epsilon)
                    result.appendEdgePoint(*this, i, t);
            } else if (bIn) {
                const double t = crossing(normal, offset, a, b);
                if (std::fabs(t - 1.0) >= Epsilon)
                    result.appendEdgePoint(*this, i, t);
            }
        }
    }

    // Decided by the first corner alone; a straight first corner counts as counter-clockwise.
    bool isCounterClockwise() const
    {
        const size_t n = _vertices.size();
        if (n == 0)
            return false;
        const Point a = _vertices[0], b = _vertices[1 % n], c = _vertices[2 % n];
        const Point normal = perpendicular(b - a);
        return dot(normal, c) - dot(normal, a) >= 0;
    }

    const std::vector<Point>& vertices() const { return _vertices; }
    const Point& vertex(size_t i) const { return _vertices[i]; }

protected:
    static S dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
    // (-d.y, d.x), of unit length unless d has none.
    static Point perpendicular(Point d)
    {
        Point n(-d.y, d.x);
        const S len = std::sqrt(n.x * n.x + n.y * n.y);
        if (len != 0 && len == len)
            n = Point(n.x / len, n.y / len);
        return n;
    }
    // A NaN counts as inside.
    static bool inside(S v) { return !(v <= 0) || std::fabs(v) < Epsilon; }
    static double crossing(Point normal, S offset, Point a, Point b)
    {
        const S denom = dot(normal, b - a);
        if (std::fabs(denom) < Epsilon)
            return 0.0;
        const double t = double((offset - dot(normal, a)) / denom);
        if (!(t >= 0.0))
            return 0.0;
        return t < 1.0 ? t : 1.0;
    }

    std::vector<Point> _vertices;
};

// A convex polygon with one value per vertex (or none), interpolated in F where edges are cut.
template <class S, class D, class F> class ConvexPolygonExt : public ConvexPolygon<S>
{
    using Base = ConvexPolygon<S>;

public:
    using Base::Base;
    using Base::intersect;

    size_t size() const override
    {
        ORU_ASSERT(_data.size() == 0 || _data.size() == ConvexPolygon<S>::size());
        return Base::size();
    }
    bool empty() const override
    {
        if (!_data.empty())
            ORU_ASSERT(_data.size() == 0 || (_data.size() < 3) == ConvexPolygon<S>::empty());
        return size() < 3;
    }
    void clear() override
    {
        Base::clear();
        _data.clear();
    }
    void swap(Base& other) override
    {
        Base::swap(other);
        if (&other == this)
            return;
        auto* ext = dynamic_cast<ConvexPolygonExt*>(&other);
        if (!ORU_VERIFY(ext))
            return;
        _data.swap(ext->_data);
    }
    void appendVertex(const Base& source, size_t index) override
    {
        Base::appendVertex(source, index);
        const auto* ext = dynamic_cast<const ConvexPolygonExt*>(&source);
        if (!ORU_VERIFY(ext) || ext->_data.empty())
            return;
        const size_t idx = index;
        ORU_ASSERT(ext->_data.size() > idx);
        _data.push_back(ext->_data[idx]);
    }
    void appendEdgePoint(const Base& source, size_t index, double t) override
    {
        Base::appendEdgePoint(source, index, t);
        const auto* ext = dynamic_cast<const ConvexPolygonExt*>(&source);
        if (!ORU_VERIFY(ext) || ext->_data.empty())
            return;
        const size_t idx = index;
        ORU_ASSERT(ext->_data.size() > idx);
        _data.push_back(interpolate(ext->_data[idx], ext->_data[(idx + 1) % ext->_data.size()], F(t)));
    }

    // result becomes this polygon, with its data, clipped by second.
    bool intersect(const ConvexPolygon<S>& second, ConvexPolygonExt& result) const
    {
        if (&result != this) {
            result._vertices = this->_vertices;
            result._data = _data;
        }
        ConvexPolygonExt intermediate;
        return Base::intersect(second, intermediate, result);
    }

    std::vector<D>& data() { return _data; }
    const std::vector<D>& data() const { return _data; }

private:
    static D interpolate(const D& a, const D& b, F t);

    std::vector<D> _data;
};

template <class S, class D, class F> D ConvexPolygonExt<S, D, F>::interpolate(const D& a, const D& b, F t)
{
    if constexpr (std::is_same_v<D, GenColorRGBA<float>>)
        return D((b.r - a.r) * t + a.r, (b.g - a.g) * t + a.g, (b.b - a.b) * t + a.b, (b.a - a.a) * t + a.a);
    else
        return (b - a) * t + a;
}

using ConvexPolygond = ConvexPolygon<double>;
using ColorPolygon = ConvexPolygonExt<double, GenColorRGBA<float>, float>;

// The component-wise minimum of the points; (0, 0) for none.
inline GenVec<double, 2> minCorner(const std::vector<GenVec<double, 2>>& points)
{
    if (points.empty())
        return {};
    GenVec<double, 2> m = points.front();
    for (const auto& p : points) {
        m.x = p.x < m.x ? p.x : m.x;
        m.y = p.y < m.y ? p.y : m.y;
    }
    return m;
}

// Groups of nearly coincident vertices (within 0.001 / scale on both axes) of the polygons of the
// records (anything with a `polygon` member), as (record, vertex) pairs: the vertices of later
// records that match a vertex, then that vertex itself.
template <class Record>
void findCoincidentVertices(const std::vector<Record>& records,
                            std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>>& groups,
                            double scale)
{
    const double tolerance = 0.001 / scale;
    std::set<std::pair<std::int32_t, std::int32_t>> placed;
    for (size_t n = 0; n + 1 < records.size(); ++n) {
        const ConvexPolygon<double>& poly = records[n].polygon;
        for (size_t j = 0; j < poly.size(); ++j) {
            const GenVec<double, 2> v = poly.vertex(j);
            std::vector<std::pair<std::int32_t, std::int32_t>> group;
            for (size_t k = n + 1; k < records.size(); ++k) {
                const ConvexPolygon<double>& other = records[k].polygon;
                for (size_t i = 0; i < other.size(); ++i) {
                    const GenVec<double, 2> w = other.vertex(i);
                    const std::pair<std::int32_t, std::int32_t> key{std::int32_t(k), std::int32_t(i)};
                    if (std::fabs(w.x - v.x) < tolerance && std::fabs(w.y - v.y) < tolerance &&
                        !placed.count(key)) {
                        placed.insert(key);
                        group.push_back(key);
                    }
                }
            }
            if (!group.empty()) {
                const std::pair<std::int32_t, std::int32_t> self{std::int32_t(n), std::int32_t(j)};
                placed.insert(self);
                group.push_back(self);
                groups.push_back(std::move(group));
            }
        }
    }
}

} // namespace oru::math
