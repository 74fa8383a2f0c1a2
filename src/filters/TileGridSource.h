#pragma once
// An image source over a grid of ready tiles, as the whole-image operations hand back their
// results: nothing is computed on request and nothing goes to the tile cache.

#include "imaging/ImageSource.h"
#include "imaging/TileGrid.h"
#include "math/Vec.h"

namespace oru::filters {

// Layout (imageSize, tileSize, origin (0, 0), imageSize); every tile must have format pf.
imaging::ImageSource::Ptr makeTileGridSource(math::Vec2i imageSize, math::Vec2i tileSize,
                                             const imaging::ImageTileGrid& tiles, imaging::PixelFormat pf);

} // namespace oru::filters
