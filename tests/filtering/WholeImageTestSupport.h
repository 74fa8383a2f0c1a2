#pragma once
// Fixtures of the whole-image and gather/scatter filter tests: RGB16 pattern images held in ready
// tiles and a blocking request of tiles.

#include "CPUFilterTestSupport.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"

#include <cstdint>

namespace oru::filtering::wholetest {

// The same RGB16 pattern images as the CPU filter tests.
using cputest::makePatternImage;
using cputest::patternValue;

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
