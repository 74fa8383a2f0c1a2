#pragma once
// Which parts of a rectangular area are covered by rectangles laid on it, and which is the largest
// part still uncovered: the area is cut into a grid at every rectangle edge, one byte per cell.

#include "assert/Assert.h"
#include "container/SortedArraySet.h"
#include "math/Rect.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace oru::math {

namespace detail {
// Within 1e-7 of an integer counts as that integer; outside the 32-bit range gives its minimum.
inline std::int32_t roundWithTolerance(double v, bool up)
{
    const double near = up ? std::floor(v) : std::ceil(v);
    double r = std::fabs(v - near) <= 1e-7 ? near : (up ? std::ceil(v) : std::floor(v));
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}
} // namespace detail

// The smallest integer rectangle that holds r, forgiving 1e-7 of rounding noise.
inline GenRect<std::int32_t> roundOutward(const GenRect<double>& r)
{
    return GenRect<std::int32_t>(GenVec<std::int32_t, 2>(detail::roundWithTolerance(r.mins.x, false),
                                                         detail::roundWithTolerance(r.mins.y, false)),
                                 GenVec<std::int32_t, 2>(detail::roundWithTolerance(r.maxs.x, true),
                                                         detail::roundWithTolerance(r.maxs.y, true)));
}

class RectOverlap
{
public:
    // Cells xmin..xmax-1 by ymin..ymax-1.
    using CellRect = GenRect<std::uint32_t>;

    explicit RectOverlap(const GenRect<double>& bounds) : _bounds(bounds) { resizeGrid(1, 1); }
    RectOverlap(const RectOverlap&) = delete;
    RectOverlap& operator=(const RectOverlap&) = delete;

    // The boundary index of x, adding a boundary when x lies inside and is not one yet.
    size_t columnIndex(double x) { return boundaryIndex(x, true); }
    size_t rowIndex(double y) { return boundaryIndex(y, false); }

    void addRect(const GenRect<double>& rect)
    {
        if (!(rect.xmax() > rect.xmin() && rect.ymin() < rect.ymax()))
            return;
        const size_t r0 = rowIndex(rect.ymin()), r1 = rowIndex(rect.ymax());
        const size_t c0 = columnIndex(rect.xmin()), c1 = columnIndex(rect.xmax());
        if (r0 < r1 && c0 < c1)
            for (size_t i = r0; i < r1; ++i)
                std::memset(_cells.data() + i * _width + c0, 1, c1 - c0);
    }

    bool isFullyOverlapped() const
    {
        for (size_t i = 0; i < _width * _height; ++i)
            if (!_cells[i])
                return false;
        return true;
    }

    size_t getOverlappingCellArea(const CellRect& cr) const
    {
        const size_t xmax = std::min<size_t>(cr.maxs.x, _width), ymax = std::min<size_t>(cr.maxs.y, _height);
        if (cr.mins.x >= xmax || cr.mins.y >= ymax)
            return 0;
        size_t n = 0;
        for (size_t i = cr.mins.y; i < ymax; ++i)
            for (size_t j = cr.mins.x; j < xmax; ++j)
                n += _cells[i * _width + j] != 0;
        return n;
    }

    // Rectangles of cells that together hold every uncovered cell and no covered one.
    void getUncoveredCellRects(std::vector<CellRect>& rects) const
    {
        rects.clear();
        std::vector<CellRect> open;
        for (std::uint32_t i = 0; i < _height; ++i) {
            for (size_t q = 0; q < open.size();) {
                CellRect grown = open[q];
                grown.maxs.y += 1;
                if (getOverlappingCellArea(grown) != 0) {
                    rects.push_back(open[q]);
                    open.erase(open.begin() + std::ptrdiff_t(q));
                } else {
                    open[q] = grown;
                    ++q;
                }
            }
            for (std::uint32_t j = 0; j < _width;) {
                if (_cells[i * _width + j]) {
                    ++j;
                    continue;
                }
                std::uint32_t k = j + 1;
                while (k < _width && !_cells[i * _width + k])
                    ++k;
                bool held = false;
                for (const CellRect& q : open)
                    if (q.mins.x <= j && q.maxs.x >= k && q.mins.y <= i && q.maxs.y >= i + 1) {
                        held = true;
                        break;
                    }
                if (!held)
                    open.push_back(
                        CellRect(GenVec<std::uint32_t, 2>(j, i), GenVec<std::uint32_t, 2>(k, i + 1)));
                j = k;
            }
        }
        rects.insert(rects.end(), open.begin(), open.end());
        for (const CellRect& r : rects)
            ORU_ASSERT(getOverlappingCellArea(r) == 0);
        ORU_ASSERT(isFullyOverlapped() || !rects.empty());
    }

    void getUncoveredRects(std::vector<GenRect<double>>& rects) const
    {
        std::vector<CellRect> cells;
        getUncoveredCellRects(cells);
        rects.clear();
        for (const CellRect& cr : cells) {
            ORU_ASSERT(!cr.empty());
            GenRect<double> r(GenVec<double, 2>(columnBoundary(cr.mins.x), rowBoundary(cr.mins.y)),
                              GenVec<double, 2>(columnBoundary(cr.maxs.x), rowBoundary(cr.maxs.y)));
            ORU_ASSERT(r.xmin() <= r.xmax());
            ORU_ASSERT(r.ymin() <= r.ymax());
            rects.push_back(r);
        }
    }

    // The earliest of the largest; a zero rectangle at the area's corner when all is covered.
    GenRect<double> getLargestUncoveredRect() const
    {
        std::vector<GenRect<double>> rects;
        getUncoveredRects(rects);
        ORU_ASSERT(isFullyOverlapped() || !rects.empty());
        if (rects.empty())
            return GenRect<double>(_bounds.mins, _bounds.mins);
        size_t best = 0;
        double bestArea = rects[0].width() * rects[0].height();
        for (size_t i = 1; i < rects.size(); ++i) {
            const double a = rects[i].width() * rects[i].height();
            if (a > bestArea) {
                bestArea = a;
                best = i;
            }
        }
        return rects[best];
    }

    const GenRect<double>& bounds() const { return _bounds; }
    size_t gridWidth() const { return _width; }
    size_t gridHeight() const { return _height; }

private:
    double columnBoundary(size_t idx) const
    {
        if (idx > _columns.size() + 1)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(idx >= 0 && idx <= _columns.size() + 1));
        return idx == 0 ? _bounds.xmin() : idx > _columns.size() ? _bounds.xmax() : _columns[idx - 1];
    }
    double rowBoundary(size_t idx) const
    {
        if (idx > _rows.size() + 1)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(idx >= 0 && idx <= _rows.size() + 1));
        return idx == 0 ? _bounds.ymin() : idx > _rows.size() ? _bounds.ymax() : _rows[idx - 1];
    }

    size_t boundaryIndex(double v, bool column)
    {
        container::SortedArraySet<double>& set = column ? _columns : _rows;
        const double lo = column ? _bounds.xmin() : _bounds.ymin();
        const double hi = column ? _bounds.xmax() : _bounds.ymax();
        if (!(v > lo))
            return 0;
        if (v >= hi)
            return set.size() + 1;
        const size_t found = set.find(v);
        if (found != set.size())
            return found + 1;
        const size_t k = set.insert(v).first;
        const size_t oldWidth = _width, oldHeight = _height;
        resizeGrid(_columns.size() + 1, _rows.size() + 1);
        // The cell bytes kept their linear positions: spread them out to the new layout, splitting
        // the column or row that held v into two with its old coverage.
        if (column) {
            for (size_t r = oldHeight; r-- > 0;) {
                for (size_t j = _width; j-- > 0;) {
                    const size_t from = j <= k ? j : j - 1;
                    _cells[r * _width + j] = _cells[r * oldWidth + from];
                }
            }
        } else {
            for (size_t r = _height - 1; r >= k + 1; --r)
                std::memcpy(_cells.data() + r * _width, _cells.data() + (r - 1) * _width, _width);
        }
        return k + 1;
    }

    void resizeGrid(size_t width, size_t height)
    {
        _width = width;
        _height = height;
        // GCC 12 misreads the byte vector's growth (a memmove of its old cells) as out of bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
        if (_cells.size() < width * height)
            _cells.resize(width * height, 0);
#pragma GCC diagnostic pop
    }

    GenRect<double> _bounds;
    container::SortedArraySet<double> _columns{true};
    container::SortedArraySet<double> _rows{true};
    size_t _width = 0;
    size_t _height = 0;
    std::vector<std::uint8_t> _cells;
};

} // namespace oru::math
