#pragma once
// An image source over a grid of ready tiles: nothing is computed and nothing goes into the tile
// cache.

#include <cstdint>

#include "imaging/ImageSource.h"

namespace oru::imgio {

class TilingImageSource : public imaging::ImageSource
{
public:
    // Returns an empty pointer when the grid does not fit the layout (size, tile size), when a
    // cell is empty or a tile has another size or format.
    static imaging::ImageSource::Ptr create(const math::Vec2i& size, const math::Vec2i& tileSize,
                                            const imaging::ImageTileGrid& tiles, imaging::PixelFormat format);

    imaging::TileLayout tileLayout() const override { return _layout; }
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool fastFallback,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback& onHandle) override;
    imaging::ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override;
    bool cachesTiles() const override { return false; }

    const imaging::ImageTileGrid& tiles() const { return _tiles; }

private:
    TilingImageSource(const math::Vec2i& size, const math::Vec2i& tileSize, const imaging::ImageTileGrid& tiles,
                      imaging::PixelFormat format);

    imaging::TileLayout _layout;
    imaging::ImageTileGrid _tiles;
};

} // namespace oru::imgio
