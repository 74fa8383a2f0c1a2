/*
 * Hands out tiles that already exist through the ImageSource interface. makeTileGridSource wraps a
 * grid in a TileGridSource, whose computeTile merely looks the tile up.
 */
#include "filters/TileGridSource.h"

#include "assert/Assert.h"

namespace oru::filters {

using imaging::ImageTile;
using imaging::ImageTileGrid;
using imaging::TileLayout;
using math::Vec2i;

namespace {

class TileGridSource : public imaging::ImageSource {
public:
    TileGridSource(Vec2i size, Vec2i tileSize, const ImageTileGrid& tiles, imaging::PixelFormat pf)
        : ImageSource(size, pf), _layout(size, tileSize, Vec2i(0, 0), size), _tiles(tiles)
    {
        _useTileCache = false;
        // The grid must have as many columns and rows as the layout derived from the two sizes.
        ORU_ASSERT(tiles.size() == _layout.tileCount);
    }

    TileLayout tileLayout() const override { return _layout; }
    ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override
    {
        // Positions outside the grid give a null tile.
        if (!_tiles.contains(column, row))
            return {};
        return _tiles(static_cast<std::uint64_t>(column), static_cast<std::uint64_t>(row));
    }
    bool cachesTiles() const override { return false; }

private:
    TileLayout _layout;
    // Held as a member, so the caller's grid object may go first.
    ImageTileGrid _tiles;
};

} // namespace

imaging::ImageSource::Ptr makeTileGridSource(Vec2i imageSize, Vec2i tileSize, const ImageTileGrid& tiles,
                                             imaging::PixelFormat pf)
{
    return (new TileGridSource(imageSize, tileSize, tiles, pf))->selfPointer();
}

} // namespace oru::filters
