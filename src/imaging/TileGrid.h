#pragma once
// Rectangular grid of cells kept row by row: cell (x, y) is element x + y * columns. Cells are
// tile pointers, pixel views, versions or tile suppliers; a copy shares the cells' objects.

#include <cstdint>

#include "imaging/SharedPtrArray.h"
#include "math/Vec.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

class ImageTile;

template <class Cell> class TileGrid {
public:
    TileGrid() = default;
    TileGrid(std::uint64_t columns, std::uint64_t rows) : _columns(columns), _rows(rows)
    {
        _cells.resize(columns * rows, Cell());
    }

    // Cells below the old count keep their contents at their old indices; nothing is re-laid out.
    void resize(std::uint64_t columns, std::uint64_t rows)
    {
        _columns = columns;
        _rows = rows;
        _cells.resize(columns * rows, Cell());
    }

    std::uint64_t columns() const { return _columns; }
    std::uint64_t rows() const { return _rows; }
    math::Vec2i size() const { return math::Vec2i(static_cast<std::int32_t>(_columns), static_cast<std::int32_t>(_rows)); }
    bool contains(std::int64_t x, std::int64_t y) const
    {
        return x >= 0 && y >= 0 && static_cast<std::uint64_t>(x) < _columns && static_cast<std::uint64_t>(y) < _rows;
    }

    Cell& operator()(std::uint64_t x, std::uint64_t y) { return _cells[x + y * _columns]; }
    const Cell& operator()(std::uint64_t x, std::uint64_t y) const { return _cells[x + y * _columns]; }

    const GrowableArray<Cell>& cells() const { return _cells; }

private:
    std::uint64_t _columns = 0;
    std::uint64_t _rows = 0;
    GrowableArray<Cell> _cells;
};

using TileSupplier = util::Function0<util::SharedPtr<ImageTile>>;
using ImageTileGrid = TileGrid<util::SharedPtr<ImageTile>>;
using TileVersionGrid = TileGrid<std::uint64_t>;
using TileSupplierGrid = TileGrid<TileSupplier>;

} // namespace oru::imaging
