/*
 * Stores the settings of a tone curve and turns them into output values. Setters ignore unchanged
 * values and otherwise go through notifyChanged, which either emits the change signal or records a
 * pending change. Evaluation has three stages: mapToCurve normalises x between the low and high
 * node and applies gamma, a spline through the nodes reshapes the result, and that is scaled
 * between the two nodes' y values and clamped to 0..1. createLookupTable samples this path at even
 * steps. evaluate sorts its own copy of the nodes, so the stored order stays as it is.
 */
#include "filtering/LevelsAndCurvesData.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::filtering {

namespace {

constexpr float OneSixth = 0.16666667f;

// The product g * |g| keeps the sign of g, so 0 gives the exponent 1, 1 gives 10 and -1 gives 0.1.
// Negating g gives the reciprocal exponent, which lets mapFromCurve undo the gamma of mapToCurve.
float gammaExponent(float g)
{
    return std::pow(10.0f, g * std::fabs(g));
}

} // namespace

LevelsAndCurvesData::LevelsAndCurvesData(const LevelsAndCurvesData& other)
{
    copyValues(other);
}

LevelsAndCurvesData::LevelsAndCurvesData(const Point& lowNode, const Point& highNode, float gamma,
                                         const Point* points, size_t num_points)
    : _lowNode(lowNode), _highNode(highNode), _gamma(gamma)
{
    ORU_ASSERT(num_points <= MAXIMAL_NODECOUNT);
    // Only ten slots exist: a larger count would make every later operation read past them.
    _nrcps = std::min(num_points, MAXIMAL_NODECOUNT);
    for (size_t i = 0; i < _nrcps; ++i)
        _nodes[i] = points[i];
}

LevelsAndCurvesData& LevelsAndCurvesData::operator=(const LevelsAndCurvesData& other)
{
    if (this != &other)
        copyValues(other);
    return *this;
}

// The two signals are left out, so an object keeps its own subscribers when it is assigned to. The
// notify switch and the pending flag do come along.
void LevelsAndCurvesData::copyValues(const LevelsAndCurvesData& other)
{
    _notify = other._notify;
    _changePending = other._changePending;
    _nrcps = other._nrcps;
    std::copy(other._nodes, other._nodes + MAXIMAL_NODECOUNT, _nodes);
    _lowNode = other._lowNode;
    _highNode = other._highNode;
    _gamma = other._gamma;
}

bool LevelsAndCurvesData::operator==(const LevelsAndCurvesData& o) const
{
    if (_changePending != o._changePending || _notify != o._notify || _nrcps != o._nrcps)
        return false;
    if (!(_lowNode == o._lowNode) || !(_highNode == o._highNode) || _gamma != o._gamma)
        return false;
    // All ten slots are compared, not just the first _nrcps, so freed slots must go back to zero
    // as in removeNode and clearNodes; a stale point would make equal curves differ.
    for (size_t i = 0; i < MAXIMAL_NODECOUNT; ++i)
        if (!(_nodes[i] == o._nodes[i]))
            return false;
    return true;
}

void LevelsAndCurvesData::notifyChanged()
{
    if (_notify) {
        // Cleared before the emit, so a handler that asks changePending() already sees false.
        _changePending = false;
        _changed.emit();
    } else {
        _changePending = true;
    }
}

void LevelsAndCurvesData::reset()
{
    _notify = true;
    _changePending = false;
    _nrcps = 0;
    std::fill(_nodes, _nodes + MAXIMAL_NODECOUNT, Point(0.0f, 0.0f));
    _lowNode = Point(0.0f, 0.0f);
    _highNode = Point(1.0f, 1.0f);
    _gamma = 0.0f;
    notifyChanged();
}

void LevelsAndCurvesData::assignAndNotify(const LevelsAndCurvesData& other)
{
    copyValues(other);
    // Must follow copyValues, which has just overwritten the switch with the other object's.
    _notify = true;
    if (_changePending) {
        _changePending = false;
        _changed.emit();
    }
    _changed.emit();
    _dataChanged.emit(*this);
}

void LevelsAndCurvesData::setLowNode(const Point& p)
{
    if (p == _lowNode)
        return;
    _lowNode = p;
    notifyChanged();
}

void LevelsAndCurvesData::setHighNode(const Point& p)
{
    if (p == _highNode)
        return;
    _highNode = p;
    notifyChanged();
}

void LevelsAndCurvesData::setGamma(float g)
{
    if (g == _gamma)
        return;
    _gamma = g;
    notifyChanged();
}

bool LevelsAndCurvesData::doesXCoordinateExist(float x, size_t idx) const
{
    // 0 and 1, where evaluate places its end knots, and NaN are reported as taken whatever the
    // nodes hold. The search below skips idx; addNode passes MAXIMAL_NODECOUNT, which matches no
    // slot.
    if (!(x != 0.0f && x != 1.0f) || std::isnan(x))
        return true;
    for (size_t i = 0; i < _nrcps; ++i)
        if (i != idx && _nodes[i].x == x)
            return true;
    return false;
}

LevelsAndCurvesData::Point LevelsAndCurvesData::getNode(size_t idx) const
{
    if (!ORU_VERIFY(idx < _nrcps))
        return Point(0.0f, 0.0f);
    return _nodes[idx];
}

bool LevelsAndCurvesData::addNode(const Point& n)
{
    if (_nrcps >= MAXIMAL_NODECOUNT)
        return false;
    ORU_ASSERT(!doesXCoordinateExist(n.x, MAXIMAL_NODECOUNT));
    _nodes[_nrcps++] = n;
    notifyChanged();
    return true;
}

void LevelsAndCurvesData::setNode(size_t idx, const Point& n)
{
    if (!ORU_VERIFY(idx < _nrcps))
        return;
    if (n == _nodes[idx])
        return;
    ORU_ASSERT(!doesXCoordinateExist(n.x, idx));
    _nodes[idx] = n;
    notifyChanged();
}

bool LevelsAndCurvesData::removeNode(size_t idx)
{
    if (!ORU_VERIFY(idx < _nrcps) || _nrcps > MAXIMAL_NODECOUNT)
        return false;
    --_nrcps;
    // The last node fills the gap, so indices are not stable: removing node 1 of 4 moves node 3 to
    // index 1.
    _nodes[idx] = _nodes[_nrcps];
    _nodes[_nrcps] = Point(0.0f, 0.0f);
    notifyChanged();
    return true;
}

void LevelsAndCurvesData::clearNodes()
{
    if (_nrcps == 0)
        return;
    std::fill(_nodes, _nodes + MAXIMAL_NODECOUNT, Point(0.0f, 0.0f));
    _nrcps = 0;
    notifyChanged();
}

LevelsAndCurvesData::Point LevelsAndCurvesData::mapToCurve(const Point& p) const
{
    const float lx = _lowNode.x, ly = _lowNode.y, hx = _highNode.x, hy = _highNode.y;
    float u;
    if (!(hx != lx) || std::isnan(hx) || std::isnan(lx)) {
        u = 0.5f;
    } else {
        u = (p.x - lx) / (hx - lx);
        if (!(u >= 0.0f))
            u = 0.0f;
        else if (u > 1.0f)
            u = 1.0f;
    }
    // u lies within 0..1 here, so the power is defined and stays in that range. With low x 0.2 and
    // high x 0.8, x = 0.35 gives 0.25, which gamma 0 leaves alone.
    u = std::pow(u, gammaExponent(_gamma));
    float v;
    if (!(hy != ly) || std::isnan(hy) || std::isnan(ly))
        v = 0.5f;
    else
        v = (p.y - ly) / (hy - ly);
    return Point(u, v);
}

LevelsAndCurvesData::Point LevelsAndCurvesData::mapFromCurve(const Point& q) const
{
    const float lx = _lowNode.x, ly = _lowNode.y, hx = _highNode.x, hy = _highNode.y;
    const float x = std::pow(q.x, gammaExponent(-_gamma)) * (hx - lx) + lx;
    const float y = (hy - ly) * q.y + ly;
    return Point(x, y);
}

void LevelsAndCurvesData::evaluate(std::vector<Point>& points) const
{
    Point knots[MAXIMAL_NODECOUNT + 2];
    size_t n = 0;
    if (_nrcps == 0 || !(_nodes[0].x <= 0.0f))
        knots[n++] = Point(0.0f, 0.0f);
    for (size_t i = 0; i < _nrcps; ++i)
        knots[n++] = _nodes[i];
    knots[n++] = Point(1.0f, 1.0f);
    // At most twelve knots: a plain insertion sort by x, then y.
    for (size_t i = 1; i < n; ++i) {
        const Point k = knots[i];
        size_t j = i;
        for (; j > 0 && (k.x < knots[j - 1].x || (k.x == knots[j - 1].x && k.y < knots[j - 1].y)); --j)
            knots[j] = knots[j - 1];
        knots[j] = k;
    }

    float h[MAXIMAL_NODECOUNT + 1];
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = knots[i + 1].x - knots[i].x;

    // Second derivatives at the knots. The first and last stay zero, which makes the spline
    // natural; with only two knots the curve is a straight line.
    float M[MAXIMAL_NODECOUNT + 2] = {};
    if (n > 2) {
        const size_t m = n - 2;
        float d[MAXIMAL_NODECOUNT], a[MAXIMAL_NODECOUNT], b[MAXIMAL_NODECOUNT], r[MAXIMAL_NODECOUNT];
        // Row k belongs to the interior knot k + 1, and the rows form a tridiagonal system: this
        // loop builds it, the next eliminates the lower diagonal, and the last solves from the
        // bottom row upward.
        for (size_t k = 0; k < m; ++k) {
            d[k] = 2.0f * h[k + 1] + 2.0f * h[k];
            a[k] = k == m - 1 ? 0.0f : h[k + 1];
            b[k] = k == 0 ? 0.0f : h[k];
            r[k] = 6.0f * ((knots[k + 2].y - knots[k + 1].y) / h[k + 1] - (knots[k + 1].y - knots[k].y) / h[k]);
        }
        for (size_t k = 1; k < m; ++k) {
            const float f = b[k] / d[k - 1];
            d[k] -= f * a[k - 1];
            r[k] -= f * r[k - 1];
        }
        for (size_t k = m - 1; k-- > 0;) {
            M[k + 2] = r[k + 1] / d[k + 1];
            r[k] -= M[k + 2] * a[k];
        }
        M[1] = r[0] / d[0];
    }

    const float ly = _lowNode.y, hy = _highNode.y;
    size_t j = 0;
    for (Point& p : points) {
        const float u = mapToCurve(p).x;
        // Forward only; the bound keeps j on the last segment whatever the input.
        while (j + 2 < n && u > knots[j + 1].x)
            ++j;
        const float hj = h[j];
        const float c1 = (knots[j + 1].y - knots[j].y) / hj - (2.0f * M[j] + M[j + 1]) * hj * OneSixth;
        const float c2 = M[j] * 0.5f;
        const float c3 = (M[j + 1] - M[j]) * (OneSixth / hj);
        const float t = u - knots[j].x;
        const float s = ((c3 * t + c2) * t + c1) * t + knots[j].y;
        float y = (hy - ly) * s + ly;
        // A cubic can overshoot its knots, hence the clamp. A NaN passes this test but is turned
        // into 1 by the negated one below.
        if (y < 0.0f)
            y = 0.0f;
        else if (!(y <= 1.0f))
            y = 1.0f;
        p.y = y;
    }
}

void LevelsAndCurvesData::createLookupTable(float* table, size_t count) const
{
    std::vector<Point> points(count);
    // count must be at least 2. For 256 entries the step is 1/255, so entry 0 samples x = 0 and
    // entry 255 samples x = 1, up to rounding.
    const float step = 1.0f / static_cast<float>(count - 1);
    for (size_t i = 0; i < count; ++i)
        points[i] = Point(static_cast<float>(i) * step, 0.0f);
    evaluate(points);
    for (size_t i = 0; i < count; ++i)
        table[i] = points[i].y;
}

} // namespace oru::filtering
