/*
 * Converts between pixel positions and tile indices for an image cut into equal tiles from a given
 * origin. The tile count is derived from the image size, tile size and origin when a layout is
 * built, and the other methods rely on it, so code that changes one of these fields must bring the
 * count up to date. Rectangles are half open: their upper edge is not part of them. The tile size
 * must not be zero, since it is used as a divisor.
 */
#include "imaging/TileLayout.h"

#include <algorithm>

#include "assert/Assert.h"

namespace oru::imaging {

using math::Recti;
using math::Vec2i;

TileLayout::TileLayout(Vec2i imagesize, Vec2i tilesize, Vec2i origin_, Vec2i sourcesize)
{
    ORU_ASSERT_MSG(!Recti(imagesize).empty() && !Recti(sourcesize).empty(),
                   "Can't create a tile layout for an empty image!");
    ORU_ASSERT_MSG((Recti(imagesize - origin_) & Recti(sourcesize)) == Recti(imagesize - origin_),
                   "Can't create a tile layout for an image that lays outside " "of its source!");
    imageSize = imagesize;
    tileSize = tilesize;
    origin = origin_;
    sourceSize = sourcesize;
    // Comes last because it reads the fields assigned above.
    tileCount = computeTileCount();
}

Vec2i TileLayout::computeTileCount() const
{
    if (imageSize.x <= 0 || imageSize.y <= 0)
        return Vec2i(0, 0);
    // Tiles are counted up to the one that holds the last pixel: 1000 pixels with origin 0 and
    // tiles of 256 give 999 / 256 + 1 = 4, and with origin -100 they give 1099 / 256 + 1 = 5.
    return Vec2i((imageSize.x - origin.x - 1) / tileSize.x + 1, (imageSize.y - origin.y - 1) / tileSize.y + 1);
}

Recti TileLayout::tileRect(std::int32_t c, std::int32_t r) const
{
    // With origin 0, tiles of 256 and a source 1000 wide, column 3 spans 768 to 1000 instead of
    // 1024.
    const std::int32_t x0 = origin.x + c * tileSize.x;
    const std::int32_t y0 = origin.y + r * tileSize.y;
    return Recti(Vec2i(std::max(x0, origin.x), std::max(y0, origin.y)),
                 Vec2i(std::min(x0 + tileSize.x, origin.x + sourceSize.x),
                       std::min(y0 + tileSize.y, origin.y + sourceSize.y)));
}

void TileLayout::normalizeOrigin()
{
    // The division rounds toward zero: origin -600 with tiles of 256 gives -2, so the origin
    // becomes -88 and two columns are dropped. An image 1000 wide goes from 7 columns to 5.
    const Vec2i ntiles(origin.x / tileSize.x, origin.y / tileSize.y);
    ORU_ASSERT(ntiles.x <= 0 && ntiles.y <= 0);
    origin = origin - ntiles * tileSize;
    tileCount = Vec2i(std::max(tileCount.x + ntiles.x, 0), std::max(tileCount.y + ntiles.y, 0));
    ORU_ASSERT(tileCount == computeTileCount());
}

namespace {

// Folds one axis of a rectangle into [0, size) by mirroring at the image borders.
void foldAxis(std::int32_t& mins, std::int32_t& maxs, std::int32_t size)
{
    const std::int32_t k = floor_div(mins, size);
    const std::int32_t rel = k * size;
    // The part beyond the border is reflected onto pixels just before it, and the range is widened
    // to cover them: with size 100, 90 to 130 overflows by 30 and becomes 70 to 100.
    const std::int32_t overflow = std::min(maxs - (rel + size), size);
    if (overflow > 0) {
        maxs = rel + size;
        mins = std::min(mins, rel + size - overflow);
    }
}

void mapAxis(std::int32_t& mins, std::int32_t& maxs, std::int32_t size)
{
    const std::int32_t w = maxs - mins;
    const std::int32_t k = floor_div(mins, size);
    // Even repeats of the image are shifted back and odd ones are mirrored: with size 100, 110 to
    // 130 lies in repeat 1, where pixel 129 maps to 70, so the result is 70 to 90. The range must
    // lie within one repeat, which foldAxis sees to.
    if (k % 2 == 0)
        mins = mins - k * size;
    else
        mins = size - 1 - (maxs - 1 - size * floor_div(maxs - 1, size));
    maxs = mins + w;
}

} // namespace

void TileLayout::tilesInRect(const Recti& rect_, TileIndexList& tiles, bool mirror) const
{
    Recti rect = rect_;
    if (mirror) {
        const std::int32_t W = imageSize.x, H = imageSize.y;
        const Vec2i rel_origin(floor_div(rect.mins.x, W) * W, floor_div(rect.mins.y, H) * H);
        foldAxis(rect.mins.x, rect.maxs.x, W);
        foldAxis(rect.mins.y, rect.maxs.y, H);
        ORU_ASSERT(Recti(rel_origin.x, rel_origin.y, imageSize.x, imageSize.y) .contains(rect));
        ORU_ASSERT(floor_div(rect.mins.x, imageSize.x) == floor_div((rect.maxs.x - 1), imageSize.x) || rect.empty());
        ORU_ASSERT(floor_div(rect.mins.y, imageSize.y) == floor_div((rect.maxs.y - 1), imageSize.y) || rect.empty());
        mapAxis(rect.mins.x, rect.maxs.x, W);
        mapAxis(rect.mins.y, rect.maxs.y, H);
        ORU_ASSERT(Recti(0, 0, imageSize.x, imageSize.y).contains(rect));
    }
    Vec2i firsttile((rect.mins.x - origin.x) / tileSize.x, (rect.mins.y - origin.y) / tileSize.y);
    // The 1 is subtracted because the upper edge is exclusive: with tiles of 256, a rectangle
    // ending at 512 stops at tile 1, and one ending at 513 reaches tile 2.
    Vec2i lasttile((rect.maxs.x - origin.x - 1) / tileSize.x, (rect.maxs.y - origin.y - 1) / tileSize.y);
    ORU_ASSERT(firsttile.x >= 0 && firsttile.y >= 0);
    ORU_ASSERT(lasttile.x < tileCount.x && lasttile.y < tileCount.y);
    firsttile = Vec2i(std::max(firsttile.x, 0), std::max(firsttile.y, 0));
    lasttile = Vec2i(std::min(lasttile.x, tileCount.x - 1), std::min(lasttile.y, tileCount.y - 1));
    for (std::int32_t r = firsttile.y; r <= lasttile.y; ++r)
        for (std::int32_t c = firsttile.x; c <= lasttile.x; ++c)
            tiles.push_back(Vec2i(c, r));
}

void TileLayout::tilesInRect(const Recti& rect, TileIndexSet& tiles, bool mirror) const
{
    TileIndexList list;
    tilesInRect(rect, list, mirror);
    // The set changes the order to column first and merges tiles it already holds.
    tiles.insert(list.begin(), list.end());
}

void TileLayout::allTiles(TileIndexList& tiles) const
{
    for (std::int32_t r = 0; r < tileCount.y; ++r)
        for (std::int32_t c = 0; c < tileCount.x; ++c)
            tiles.push_back(Vec2i(c, r));
}

void TileLayout::allTiles(TileIndexSet& tiles) const
{
    TileIndexList list;
    allTiles(list);
    tiles.insert(list.begin(), list.end());
}

Vec2i TileLayout::tileIndexAt(Vec2i p) const
{
    // Rounding down makes a point one pixel before the origin give -1, which the assertion
    // catches; rounding toward zero would pass it off as tile 0.
    const Vec2i coord(floor_div(p.x - origin.x, tileSize.x), floor_div(p.y - origin.y, tileSize.y));
    ORU_ASSERT(-1 < coord.x && -1 < coord.y);
    ORU_ASSERT(coord.x < tileCount.x && coord.y < tileCount.y);
    return coord;
}

std::pair<Vec2i, Vec2i> TileLayout::tileIndexAndOffsetAt(Vec2i p) const
{
    const Vec2i index(floor_div(p.x - origin.x, tileSize.x), floor_div(p.y - origin.y, tileSize.y));
    ORU_ASSERT(-1 < index.x && -1 < index.y);
    ORU_ASSERT(index.x < tileCount.x && index.y < tileCount.y);
    // With origin -88 and tiles of 256, position 200 is 288 pixels from the origin: tile 1, offset
    // 32.
    return {index, p - origin - index * tileSize};
}

} // namespace oru::imaging
