#pragma once
// A plain pixel cursor over a grid of tiles: placed with moveTo at an image position, then walked
// by pointer steps inside the current tile; a step off the tile's edge crosses with a fresh
// moveTo. No virtual calls and no division except when a tile is crossed. A cursor that is not
// placed has a null pixel pointer; callers test it or only move where they know tiles exist.

#include <cstdint>

#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

// The pixel format of the views a cursor of (T, C) takes; one channel uses the Red formats.
template <class T, int C> struct TileGridCursorFormat;
#define ORU_CURSOR_FORMAT(T, C, pf)                                                                           \
    template <> struct TileGridCursorFormat<T, C>                                                            \
    {                                                                                                        \
        static constexpr std::uint32_t value = pf;                                                           \
    };
ORU_CURSOR_FORMAT(float, 1, PfRed32F)
ORU_CURSOR_FORMAT(float, 3, PfRGB32F)
ORU_CURSOR_FORMAT(float, 4, PfRGBA32F)
ORU_CURSOR_FORMAT(std::uint8_t, 1, PfRed8)
ORU_CURSOR_FORMAT(std::uint8_t, 3, PfRGB8)
ORU_CURSOR_FORMAT(std::uint8_t, 4, PfRGBA8)
ORU_CURSOR_FORMAT(std::uint16_t, 1, PfRed16)
ORU_CURSOR_FORMAT(std::uint16_t, 3, PfRGB16)
ORU_CURSOR_FORMAT(std::uint16_t, 4, PfRGBA16)
ORU_CURSOR_FORMAT(std::uint32_t, 1, PfRed32)
ORU_CURSOR_FORMAT(std::uint32_t, 3, PfRGB32)
ORU_CURSOR_FORMAT(std::uint32_t, 4, PfRGBA32)
ORU_CURSOR_FORMAT(Half, 1, PfRed16F)
ORU_CURSOR_FORMAT(Half, 3, PfRGB16F)
ORU_CURSOR_FORMAT(Half, 4, PfRGBA16F)
#undef ORU_CURSOR_FORMAT

template <class T, int C> class TileGridCursor
{
public:
    using View = util::SharedPtr<ImageData<T, C>>;
    using ViewGrid = TileGrid<View>;
    static constexpr std::uint32_t Format = TileGridCursorFormat<T, C>::value;

    // Read cursors take read views (converting a tile's storage when needed); write cursors take
    // write views, creating a tile's storage when it has none, so the format becomes its only one.
    enum class Access { Read, Write };

    TileGridCursor() = default;

    // origin: the image position of pixel (0, 0) of cell (0, 0).
    TileGridCursor(const ImageTileGrid& tiles, const TileLayout& layout, math::Vec2i origin, Access access)
    {
        init(tiles, layout, origin, access);
    }

    TileGridCursor(const ImageTile::Ptr& tile, const TileLayout& layout, math::Vec2i origin, Access access)
    {
        ImageTileGrid one(1, 1);
        one(0, 0) = tile;
        init(one, layout, origin, access);
    }

    T* pixel() const { return _pixel; }
    bool placed() const { return _pixel != nullptr; }
    const math::Vec2i& tileOrigin() const { return _tileOrigin; }
    const TileLayout& layout() const { return _layout; }

    void moveTo(std::int32_t x, std::int32_t y)
    {
        const std::int32_t w = _layout.tileSize.x, h = _layout.tileSize.y;
        if (!_tiles || w <= 0 || h <= 0) {
            unplace();
            return;
        }
        const std::int64_t rx = static_cast<std::int64_t>(x) - _layout.origin.x;
        const std::int64_t ry = static_cast<std::int64_t>(y) - _layout.origin.y;
        const std::int64_t column = floorDiv(rx, w), row = floorDiv(ry, h);
        const std::int64_t lx = rx - column * w, ly = ry - row * h;
        if (column < 0 || row < 0 || static_cast<std::uint64_t>(column) >= _tiles->columns() ||
            static_cast<std::uint64_t>(row) >= _tiles->rows()) {
            unplace();
            return;
        }
        ImageData<T, C>* view = (*_tiles)(static_cast<std::uint64_t>(column), static_cast<std::uint64_t>(row)).get();
        // The view's own size bounds the tile, so a narrower last tile ends where its view ends.
        if (!view || lx >= view->width() || ly >= view->height()) {
            unplace();
            return;
        }
        _rowStride = static_cast<std::int32_t>(view->stride());
        _tileStride = _rowStride;
        _pixelStep = C;
        _tileOrigin = math::Vec2i(static_cast<std::int32_t>(column * w + _layout.origin.x),
                                  static_cast<std::int32_t>(row * h + _layout.origin.y));
        _pixel = view->pixelAt(static_cast<std::int32_t>(lx), static_cast<std::int32_t>(ly));
        _dataBegin = view->data();
        _dataEnd = _dataBegin + static_cast<std::uint64_t>(view->height()) * view->stride();
        _rowBegin = _dataBegin + static_cast<std::uint64_t>(ly) * view->stride();
        _rowEnd = _rowBegin + static_cast<std::uint64_t>(view->width()) * C;
    }

    // Walking an unplaced cursor is a caller error; it stays unplaced.
    void stepRight()
    {
        if (!_pixel)
            return;
        _pixel += _pixelStep;
        if (_pixel == _rowEnd)
            moveTo(_tileOrigin.x + static_cast<std::int32_t>((_pixel - _rowBegin) / C), currentRow());
    }

    void stepDown()
    {
        if (!_pixel)
            return;
        if (_rowBegin + _rowStride == _dataEnd) {
            moveTo(_tileOrigin.x + static_cast<std::int32_t>((_pixel - _rowBegin) / C), currentRow() + 1);
            return;
        }
        _pixel += _rowStride;
        _rowBegin += _rowStride;
        _rowEnd += _rowStride;
    }

    void moveBy(std::int32_t dx)
    {
        if (!_pixel)
            return;
        if (dx >= 1 && dx <= 4) {
            for (std::int32_t i = 0; i < dx; ++i)
                stepRight();
        } else if (dx >= -4 && dx <= -1) {
            for (std::int32_t i = 0; i < -dx && _pixel; ++i) {
                if (_pixel == _rowBegin)
                    moveTo(_tileOrigin.x - 1, currentRow());
                else
                    _pixel -= _pixelStep;
            }
        } else if (dx != 0) {
            moveTo(_tileOrigin.x + static_cast<std::int32_t>((_pixel - _rowBegin) / C) + dx, currentRow());
        }
    }

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : (a + 1) / b - 1; }

    std::int32_t currentRow() const
    {
        return _tileOrigin.y + (_tileStride ? static_cast<std::int32_t>((_rowBegin - _dataBegin) / _tileStride) : 0);
    }

    void unplace()
    {
        _pixel = _rowBegin = _rowEnd = _dataBegin = _dataEnd = nullptr;
        _pixelStep = 0;
        _rowStride = 0;
    }

    void init(const ImageTileGrid& tiles, const TileLayout& layout, math::Vec2i origin, Access access)
    {
        auto grid = util::makeShared<ViewGrid>(tiles.columns(), tiles.rows());
        for (std::uint64_t r = 0; r < tiles.rows(); ++r)
            for (std::uint64_t c = 0; c < tiles.columns(); ++c) {
                const ImageTile::Ptr& tile = tiles(c, r);
                if (!tile)
                    continue;
                if (access == Access::Read) {
                    if (util::SharedPtr<RawImageStorage> storage = tile->getRawImageStorage())
                        (*grid)(c, r) = storage->template getData<Format>();
                } else {
                    if (util::SharedPtr<RawImageStorage> storage = tile->getOrCreateRawImageStorage())
                        (*grid)(c, r) = storage->template getDataTarget<Format>();
                }
            }
        _tiles = grid;
        _layout = TileLayout(layout.imageSize, layout.tileSize, origin, layout.sourceSize);
        unplace();
    }

    T* _pixel = nullptr;
    std::int32_t _pixelStep = 0;
    std::int32_t _rowStride = 0;
    T* _rowBegin = nullptr;
    T* _rowEnd = nullptr;
    T* _dataBegin = nullptr;
    T* _dataEnd = nullptr;
    TileLayout _layout;
    std::int32_t _tileStride = 0;
    math::Vec2i _tileOrigin;
    util::SharedPtr<ViewGrid> _tiles;
};

} // namespace oru::imaging
