#pragma once
// Typed read and write cursors over an image held as a grid of per-tile pixel views. The grid's
// tiles give the tile size and the image size; a cursor is confined to a rectangle that may reach
// beyond the image, where it reads the mirrored image. Every channel access checks that the cursor
// stands on a tile that exists.

#include <cstdint>
#include <limits>

#include "assert/Assert.h"
#include "imaging/ImageData.h"
#include "imaging/PixelIteratorBase.h"
#include "imaging/TileGrid.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

// An assertion whose report quotes the given expression text rather than the tested code.
#define ORU_IMAGING_CHECK(cond, exprText)                                                                    \
    do {                                                                                                     \
        if (__builtin_expect(!(cond), 0))                                                                    \
            ::oru::assertionFailed("assertion failed " __FILE__ ":" ORU_ASSERT_STR(__LINE__) "\"" exprText "\""); \
    } while (0)

namespace oru::imaging {

// Grids of writable and of read-only pixel views of one sample type and channel count.
template <class T, int C> using ImageDataGrid = TileGrid<util::SharedPtr<ImageData<T, C>>>;
template <class T, int C> using ConstImageDataGrid = TileGrid<util::SharedPtr<const ImageData<T, C>>>;

namespace detail {

inline bool rectContains(const math::Recti& r, const math::Vec2i& p)
{
    return p.x >= r.mins.x && p.x < r.maxs.x && p.y >= r.mins.y && p.y < r.maxs.y;
}

// The grid's largest tile (widths compared first; the first of equals in column-major order wins)
// and the image size that the grid's tiles imply.
template <class Ptr> Ptr findValidTile(const TileGrid<Ptr>& grid, math::Vec2i& imageSize)
{
    Ptr best;
    math::Vec2i bestSize(0, 0);
    std::int32_t minW = std::numeric_limits<std::int32_t>::max();
    std::int32_t minH = std::numeric_limits<std::int32_t>::max();
    for (std::uint64_t x = 0; x < grid.columns(); ++x)
        for (std::uint64_t y = 0; y < grid.rows(); ++y) {
            const Ptr& cell = grid(x, y);
            if (!cell)
                continue;
            const std::int32_t w = cell->width(), h = cell->height();
            if (bestSize.x < w || (bestSize.x == w && bestSize.y < h)) {
                best = cell;
                bestSize = math::Vec2i(w, h);
            }
            minW = std::min(minW, w);
            minH = std::min(minH, h);
        }
    if (!best) {
        imageSize = math::Vec2i(0, 0);
        return best;
    }
    imageSize = math::Vec2i(static_cast<std::int32_t>((grid.columns() - 1) * bestSize.x + minW),
                            static_cast<std::int32_t>((grid.rows() - 1) * bestSize.y + minH));
    return best;
}

template <class T, int C> T* writeSink()
{
    alignas(16) static thread_local T sink[C];
    return sink;
}

template <class T, int C> const T* readSink()
{
    alignas(16) static const T zero[C] = {};
    return zero;
}

// What the read and the write cursor share: the grid they walk, the tile that stands in for a
// missing one, and how they start. Data is an ImageData, const for reading.
template <class Data> class TileGridIterator : public PixelIteratorBase
{
public:
    using DataPtr = util::SharedPtr<Data>;
    using Grid = TileGrid<DataPtr>;

    TileGridIterator()
    {
        _validState = false;
        _step = sizeof(typename Data::DataType) * Data::NumChannels;
    }

    TileGridIterator(const Grid& grid, const DataPtr& validTile, math::Vec2i imageSize, math::Vec2i tileSize,
                     const math::Recti& subrect, math::Vec2i pos)
        : _grid(grid), _validTile(validTile)
    {
        _validState = false;
        _imageSize = imageSize;
        _tileSize = tileSize;
        _subrect = subrect;
        _step = sizeof(typename Data::DataType) * Data::NumChannels;
        ORU_IMAGING_CHECK(detail::rectContains(subrect, pos + subrect.mins), "subrect.contains(pos + subrect.mins)");
        if (_validTile)
            setPosition(subrect.mins.x + pos.x, subrect.mins.y + pos.y);
    }

protected:
    std::uint8_t* rowPointer(std::int32_t ln) override
    {
        Data* d = nullptr;
        if (_grid.contains(_tile.x, _tile.y) && _grid(_tile.x, _tile.y)) {
            d = _grid(_tile.x, _tile.y).get();
            _validState = true;
        } else {
            d = _validTile.get();
            _validState = false;
        }
        if (!d)
            return nullptr;
        _rowTileWidth = d->width();
        return const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(d->line(ln)));
    }

private:
    Grid _grid;
    DataPtr _validTile;
};

} // namespace detail

template <class T, int C> class PixelInputIterator : public detail::TileGridIterator<const ImageData<T, C>>
{
protected:
    using Base = detail::TileGridIterator<const ImageData<T, C>>;
    using Base::_cursor;
    using Base::_validState;

public:
    using Base::Base;

    // The C samples of the current pixel.
    const T* pixel() const
    {
        if (__builtin_expect(!_validState, 0)) {
            ORU_ASSERT(_validState);
            if (!_cursor.ptr)
                return detail::readSink<T, C>();
        }
        return reinterpret_cast<const T*>(_cursor.ptr);
    }
    const T& operator[](int c) const { return pixel()[c]; }
};

template <class T, int C> class PixelOutputIterator : public detail::TileGridIterator<ImageData<T, C>>
{
protected:
    using Base = detail::TileGridIterator<ImageData<T, C>>;
    using Base::_cursor;
    using Base::_validState;

public:
    using Base::Base;

    // The C samples of the current pixel. On a missing tile the writes go to a sink, so that
    // neither the stand-in tile nor any other tile changes.
    T* pixel() const
    {
        if (__builtin_expect(!_validState, 0)) {
            ORU_ASSERT(_validState);
            return detail::writeSink<T, C>();
        }
        return reinterpret_cast<T*>(_cursor.ptr);
    }
    T& operator[](int c) const { return pixel()[c]; }
};

template <class T, int C>
PixelInputIterator<T, C> makeInputIterator(const ConstImageDataGrid<T, C>& grid, const math::Recti& subrect,
                                           const math::Vec2i& pos = math::Vec2i())
{
    math::Vec2i imageSize;
    const auto validTile = detail::findValidTile(grid, imageSize);
    ORU_ASSERT(validTile);
    const math::Vec2i tileSize = validTile ? math::Vec2i(validTile->width(), validTile->height()) : math::Vec2i();
    return PixelInputIterator<T, C>(grid, validTile, imageSize, tileSize, subrect, pos);
}

template <class T, int C>
PixelOutputIterator<T, C> makeOutputIterator(const ImageDataGrid<T, C>& grid, const math::Recti& subrect,
                                             const math::Vec2i& pos = math::Vec2i())
{
    math::Vec2i imageSize;
    const auto validTile = detail::findValidTile(grid, imageSize);
    ORU_ASSERT(validTile);
    const math::Vec2i tileSize = validTile ? math::Vec2i(validTile->width(), validTile->height()) : math::Vec2i();
    return PixelOutputIterator<T, C>(grid, validTile, imageSize, tileSize, subrect, pos);
}

} // namespace oru::imaging
