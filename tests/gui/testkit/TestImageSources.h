#pragma once
// Image sources for the image views' tests: one whose "cached" tiles the test places by hand, with
// their versions, and one that computes tiles of a colour per tile through the real request path.

#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "math/Color.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

namespace oru::gui::testkit {

// Tile (c, r) holds one RGBA8 colour in every pixel.
imaging::ImageTile::Ptr makeSolidTile(const math::Vec2i& size, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                      std::uint8_t a = 255);

// Hands out exactly the tiles the test put there, at the versions it gave, and computes nothing.
class PlacedTilesSource : public imaging::ImageSource
{
public:
    static util::SharedPtr<PlacedTilesSource> create(const math::Vec2i& size, const math::Vec2i& tileSize);

    imaging::TileLayout tileLayout() const override { return _layout; }
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool fastFallback,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback& onHandle) override;
    bool cachesTiles() const override { return false; }

    // A solid tile at the position, of the given version (the current one when negative).
    imaging::ImageTile::Ptr place(const math::Vec2i& pos, std::int64_t version = -1);
    void placeAll(std::int64_t version = -1);
    void setVersion(std::uint64_t v) { _version = v; }

private:
    PlacedTilesSource(const math::Vec2i& size, const math::Vec2i& tileSize);

    imaging::TileLayout _layout;
    std::map<math::Vec2i, std::pair<imaging::ImageTile::Ptr, std::uint64_t>, imaging::TileIndexLess> _placed;
};

// Computes tile (c, r) as one colour, colourOf(c, r); tiles go to the tile cache as usual.
class ColorTileSource : public imaging::ImageSource
{
public:
    static util::SharedPtr<ColorTileSource> create(const math::Vec2i& size, std::int32_t tileSize);
    static math::GenColorRGBA<std::uint8_t> colourOf(std::int32_t col, std::int32_t row);

    imaging::TileLayout tileLayout() const override { return _layout; }
    imaging::ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override;
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool fastFallback,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback& onHandle) override;

    std::atomic<int> computed{0};
    // Runs on the worker before each tile is made.
    std::function<void(int, int)> hook;
    // Runs on the caller's thread after each look into the cache, with the tiles looked for.
    std::function<void(const imaging::TileIndexSet&)> lookedUp;

private:
    ColorTileSource(const math::Vec2i& size, std::int32_t tileSize);

    imaging::TileLayout _layout;
};

} // namespace oru::gui::testkit
