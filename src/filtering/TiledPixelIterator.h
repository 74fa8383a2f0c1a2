#pragma once
// A pixel cursor over a grid of tiles, positioned in pixel coordinates. Walking a row costs one
// pointer step per pixel; the divisions of moveTo run only at row starts and tile seams. The
// cursor has no bounds of its own: outside the grid or on an empty cell pixel() is null.

#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <type_traits>

namespace oru::filtering {

// A grid of source tiles: cell (0, 0) is the first fetched tile; cells not fetched stay empty.
using CPUTileGrid = imaging::ImageTileGrid;

template <std::uint32_t PF, bool Output> class TiledPixelIterator
{
public:
    using Sample = typename imaging::PixelFormatTraits<PF>::DataType;
    static constexpr int Channels = imaging::PixelFormatTraits<PF>::NumChannels;
    using View = util::SharedPtr<imaging::ImageData<Sample, Channels>>;
    using ViewGrid = imaging::TileGrid<View>;
    using Pointer = std::conditional_t<Output, Sample*, const Sample*>;

    TiledPixelIterator() = default;

    // Views of the grid's tiles in PF: read views (converted once when a tile holds another
    // format) or, for output, write views that make PF the tiles' only format.
    TiledPixelIterator(const CPUTileGrid& tiles, const imaging::TileLayout& layout)
        : _layout(layout), _data(new ViewGrid(tiles.columns(), tiles.rows()))
    {
        for (std::uint64_t r = 0; r < tiles.rows(); ++r)
            for (std::uint64_t c = 0; c < tiles.columns(); ++c) {
                const imaging::ImageTile::Ptr& tile = tiles(c, r);
                if (!tile)
                    continue;
                if constexpr (Output) {
                    if (auto raw = tile->getOrCreateRawImageStorage())
                        (*_data)(c, r) = raw->template getDataTarget<PF>();
                } else {
                    if (auto raw = tile->getRawImageStorage())
                        (*_data)(c, r) = raw->template getData<PF>();
                }
            }
    }

    void moveTo(std::int32_t x, std::int32_t y)
    {
        const std::int32_t tw = _layout.tileSize.x, th = _layout.tileSize.y;
        const std::int32_t col = imaging::floor_div(x - _layout.origin.x, tw);
        const std::int32_t row = imaging::floor_div(y - _layout.origin.y, th);
        View* view = _data && _data->contains(col, row) ? &(*_data)(std::uint64_t(col), std::uint64_t(row)) : nullptr;
        const std::int32_t lx = x - col * tw - _layout.origin.x;
        const std::int32_t ly = y - row * th - _layout.origin.y;
        if (!view || !*view || lx >= (*view)->width() || ly >= (*view)->height()) {
            _pixel = _rowBegin = _rowEnd = _tileBegin = _tileEnd = nullptr;
            _step = 0;
            _stride = 0;
            return;
        }
        imaging::ImageData<Sample, Channels>& d = *view->get();
        _step = Channels;
        _stride = static_cast<std::int64_t>(d.stride());
        _tileOrigin = math::Vec2i(col * tw + _layout.origin.x, row * th + _layout.origin.y);
        _tileBegin = d.data();
        _tileEnd = _tileBegin + std::int64_t(d.height()) * _stride;
        _rowBegin = _tileBegin + std::int64_t(ly) * _stride;
        _rowEnd = _rowBegin + std::int64_t(d.width()) * Channels;
        _pixel = _rowBegin + std::int64_t(lx) * Channels;
    }

    // The current pixel's first channel; null outside the grid or on an empty cell.
    Pointer pixel() const { return _pixel; }

    // To the next pixel of the row, into the next tile at a seam.
    void next()
    {
        _pixel += _step;
        if (__builtin_expect(_pixel == _rowEnd, 0) && _pixel)
            moveTo(std::int32_t((_pixel - _rowBegin) / Channels) + _tileOrigin.x,
                   std::int32_t((_rowBegin - _tileBegin) / _stride) + _tileOrigin.y);
    }

    // Pixels left in the current tile row from the current one (0 when pixel() is null).
    std::int32_t runLength() const { return _pixel ? std::int32_t((_rowEnd - _pixel) / Channels) : 0; }

    const imaging::TileLayout& layout() const { return _layout; }

private:
    Pointer _pixel = nullptr;
    std::int32_t _step = 0;
    std::int64_t _stride = 0;
    Pointer _rowBegin = nullptr;
    Pointer _rowEnd = nullptr;
    Pointer _tileBegin = nullptr;
    Pointer _tileEnd = nullptr;
    imaging::TileLayout _layout;
    math::Vec2i _tileOrigin;
    util::SharedPtr<ViewGrid> _data;
};

template <std::uint32_t PF> using TiledInputIterator = TiledPixelIterator<PF, false>;
template <std::uint32_t PF> using TiledOutputIterator = TiledPixelIterator<PF, true>;

} // namespace oru::filtering
