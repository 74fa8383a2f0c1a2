/*
 * Provides two RGBA8 image sources whose tiles each have a single colour derived from their
 * position. One answers requests from a map that the test fills through place and placeAll; the
 * other leaves requests to its base class and makes a tile when computeTile is called. Both take
 * the size of a tile from tileRect.
 */
#include "gui/testkit/TestImageSources.h"

#include "imaging/ImageData.h"

namespace oru::gui::testkit {

using imaging::ImageTile;
using math::Vec2i;

ImageTile::Ptr makeSolidTile(const Vec2i& size, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    ImageTile::Ptr tile = ImageTile::create(size, imaging::PfRGBA8);
    auto v = tile->getDataTargetRGBA8();
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            std::uint8_t* p = v->pixelAt(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    return tile;
}

PlacedTilesSource::PlacedTilesSource(const Vec2i& size, const Vec2i& tileSize)
    : ImageSource(size, imaging::PfRGBA8), _layout(size, tileSize, Vec2i(0, 0), size)
{
}

util::SharedPtr<PlacedTilesSource> PlacedTilesSource::create(const Vec2i& size, const Vec2i& tileSize)
{
    return util::staticPointerCast<PlacedTilesSource>((new PlacedTilesSource(size, tileSize))->selfPointer());
}

void PlacedTilesSource::requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool,
                                     imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback&)
{
    const Vec2i count = _layout.tileCount;
    grid.resize(count.x, count.y);
    if (versions)
        versions->resize(count.x, count.y);
    for (const Vec2i& t : tiles) {
        auto it = _placed.find(t);
        // A tile that was not placed is skipped rather than made, so its grid cell stays as the
        // resize left it.
        if (it == _placed.end() || !grid.contains(t.x, t.y))
            continue;
        grid(t.x, t.y) = it->second.first;
        if (versions)
            (*versions)(t.x, t.y) = it->second.second;
    }
}

ImageTile::Ptr PlacedTilesSource::place(const Vec2i& pos, std::int64_t version)
{
    const math::Recti r = tileRect(pos.x, pos.y);
    // The colour tells tiles apart: position (2, 1) gives 80, 40, 200. The products wrap at 256,
    // so column 7 gives 280 - 256 = 24.
    ImageTile::Ptr tile = makeSolidTile(Vec2i(r.width(), r.height()), std::uint8_t(pos.x * 40), std::uint8_t(pos.y * 40), 200);
    // A negative version is replaced by the current one now, so a later setVersion leaves this
    // tile behind at its old version. Placing at the same position again replaces the entry.
    _placed[pos] = {tile, version < 0 ? this->version() : std::uint64_t(version)};
    return tile;
}

void PlacedTilesSource::placeAll(std::int64_t version)
{
    for (int r = 0; r < _layout.tileCount.y; ++r)
        for (int c = 0; c < _layout.tileCount.x; ++c)
            place(Vec2i(c, r), version);
}

ColorTileSource::ColorTileSource(const Vec2i& size, std::int32_t tileSize)
    : ImageSource(size, imaging::PfRGBA8), _layout(size, Vec2i(tileSize, tileSize), Vec2i(0, 0), size)
{
}

util::SharedPtr<ColorTileSource> ColorTileSource::create(const Vec2i& size, std::int32_t tileSize)
{
    return util::staticPointerCast<ColorTileSource>((new ColorTileSource(size, tileSize))->selfPointer());
}

math::GenColorRGBA<std::uint8_t> ColorTileSource::colourOf(std::int32_t col, std::int32_t row)
{
    // Tile (1, 1) gets 80, 100, 180. The casts wrap at 256, so column 5 has red 280 - 256 = 24.
    return math::GenColorRGBA<std::uint8_t>(std::uint8_t(30 + 50 * col), std::uint8_t(40 + 60 * row),
                                            std::uint8_t(200 - 20 * col), 255);
}

void ColorTileSource::requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool fastFallback,
                                   imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback& onHandle)
{
    // The base call goes first, so lookedUp runs only once that call has returned.
    ImageSource::requestTiles(grid, tiles, fastFallback, versions, onHandle);
    if (lookedUp)
        lookedUp(tiles);
}

ImageTile::Ptr ColorTileSource::computeTile(std::int32_t column, std::int32_t row)
{
    // Runs before the count goes up, so a hook that blocks holds the tile back while computed
    // still leaves it out.
    if (hook)
        hook(column, row);
    ++computed;
    const math::Recti r = tileRect(column, row);
    const auto c = colourOf(column, row);
    return makeSolidTile(Vec2i(r.width(), r.height()), c.r, c.g, c.b, c.a);
}

} // namespace oru::gui::testkit
