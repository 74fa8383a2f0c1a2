#pragma once
// Fixtures of the whole-image and gather/scatter filter tests: RGB16 pattern images held in ready
// tiles and a blocking request of tiles.

#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"

#include <cstdint>

namespace oru::filtering::wholetest {

inline uint16_t patternValue(int x, int y, int c)
{
    return uint16_t((x * 7 + y * 13 + c * 1000) % 40000);
}

inline imaging::Image::Ptr makePatternImage(math::Vec2i size, int tileSize)
{
    const imaging::TileLayout layout(size, math::Vec2i(tileSize, tileSize), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r);
            auto tile = imaging::ImageTile::createTile(math::Vec2i(rect.width(), rect.height()), imaging::PfRGB16);
            auto data = tile->getOrCreateRawImageStorage()->getDataTargetRGB16();
            for (int y = 0; y < rect.height(); ++y) {
                uint16_t* line = data->line(y);
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        line[x * 3 + ch] = patternValue(rect.mins.x + x, rect.mins.y + y, ch);
            }
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, math::Vec2i(tileSize, tileSize), grid, imaging::PfRGB16));
}

inline imaging::ImageTileGrid requestTiles(const imaging::Image::Ptr& image, const imaging::TileIndexSet& tiles)
{
    imaging::ImageTileGrid grid;
    imaging::TileRequestTaskMerger::create()->requestTiles(image->source(), tiles, {}, {}, &grid, nullptr);
    return grid;
}

inline imaging::ImageTileGrid requestAll(const imaging::Image::Ptr& image)
{
    imaging::TileIndexSet all;
    image->source()->tileLayout().allTiles(all);
    return requestTiles(image, all);
}

} // namespace oru::filtering::wholetest
