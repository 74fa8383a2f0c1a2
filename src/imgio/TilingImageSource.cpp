/*
 * Serves an image from a grid of finished tiles held in memory. The constructor tests nothing
 * itself, so create is the checked way in: it matches the presence, size and pixel format of the
 * tiles to the layout before a source exists. After that computeTile and requestTiles just hand
 * out the stored tile pointers and compute no pixels.
 */
#include "imgio/TilingImageSource.h"

#include "assert/Assert.h"

namespace oru::imgio {

using imaging::ImageTile;
using math::Vec2i;

TilingImageSource::TilingImageSource(const Vec2i& size, const Vec2i& tileSize, const imaging::ImageTileGrid& tiles,
                                     imaging::PixelFormat format)
    : ImageSource(size, format), _layout(size, tileSize, Vec2i(0, 0), size), _tiles(tiles)
{
    // The tiles stay in _tiles for the life of the source, so caching them again would gain
    // nothing.
    _useTileCache = false;
}

imaging::ImageSource::Ptr TilingImageSource::create(const Vec2i& size, const Vec2i& tileSize,
                                                    const imaging::ImageTileGrid& tiles, imaging::PixelFormat format)
{
    // Tested first, so that the layout is built from positive sizes only.
    if (size.x <= 0 || size.y <= 0 || tileSize.x <= 0 || tileSize.y <= 0)
        return {};
    const imaging::TileLayout layout(size, tileSize, Vec2i(0, 0), size);
    if (!ORU_VERIFY(tiles.size() == layout.tileCount))
        return {};
    for (std::int32_t r = 0; r < layout.tileCount.y; ++r) {
        for (std::int32_t c = 0; c < layout.tileCount.x; ++c) {
            const ImageTile::Ptr& tile = tiles(c, r);
            // Each tile is held against the layout's rectangle for its own cell, not against
            // tileSize; one mismatch refuses the whole grid.
            const math::Recti rect = layout.tileRect(c, r);
            if (!ORU_VERIFY(tile) || !ORU_VERIFY(tile->size() == Vec2i(rect.width(), rect.height())) ||
                !ORU_VERIFY(tile->pixelFormat() == format))
                return {};
        }
    }
    return (new TilingImageSource(size, tileSize, tiles, format))->selfPointer();
}

ImageTile::Ptr TilingImageSource::computeTile(std::int32_t column, std::int32_t row)
{
    if (!_tiles.contains(column, row))
        return {};
    return _tiles(column, row);
}

void TilingImageSource::requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool,
                                     imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback&)
{
    // Every tile is at hand: the answer is immediate and no job is made.
    grid.resize(_tiles.columns(), _tiles.rows());
    if (versions)
        versions->resize(_tiles.columns(), _tiles.rows());
    const std::uint64_t v = version();
    for (const Vec2i& t : tiles) {
        // Indices outside the grid are passed over without an error.
        if (!grid.contains(t.x, t.y))
            continue;
        grid(t.x, t.y) = _tiles(t.x, t.y);
        if (versions)
            (*versions)(t.x, t.y) = v;
    }
}

} // namespace oru::imgio
