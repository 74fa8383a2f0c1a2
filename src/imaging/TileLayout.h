#pragma once
// How an image is cut into tiles. A plain value: copied freely, compared field by field.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "math/Rect.h"
#include "math/Vec.h"

namespace oru::imaging {

// Tile indices ordered by column first, then row: (0, 5) comes before (1, 0).
struct TileIndexLess {
    bool operator()(const math::Vec2i& a, const math::Vec2i& b) const
    {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }
};

using TileIndexList = std::vector<math::Vec2i>;
using TileIndexSet = std::set<math::Vec2i, TileIndexLess>;

// Greatest q with q * b <= a, for b > 0.
constexpr std::int32_t floor_div(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : (a + 1) / b - 1; }

class TileLayout {
public:
    TileLayout() = default;
    TileLayout(math::Vec2i imagesize, math::Vec2i tilesize, math::Vec2i origin_, math::Vec2i sourcesize);

    math::Vec2i computeTileCount() const;
    // Not clipped to the image; clipped to [origin, origin + sourceSize).
    math::Recti tileRect(std::int32_t column, std::int32_t row) const;
    // Moves the origin by whole tiles into (-tileSize, 0] and drops the tiles that lie before it.
    void normalizeOrigin();

    // Appends every tile the rectangle touches, row by row. With mirror set, the rectangle is first
    // folded into the image by reflecting it at the image borders.
    void tilesInRect(const math::Recti& rect, TileIndexList& tiles, bool mirror = false) const;
    void tilesInRect(const math::Recti& rect, TileIndexSet& tiles, bool mirror = false) const;
    void allTiles(TileIndexList& tiles) const;
    void allTiles(TileIndexSet& tiles) const;

    // Round toward minus infinity, unlike tilesInRect.
    math::Vec2i tileIndexAt(math::Vec2i p) const;
    std::pair<math::Vec2i, math::Vec2i> tileIndexAndOffsetAt(math::Vec2i p) const;

    friend bool operator==(const TileLayout& a, const TileLayout& b)
    {
        return a.imageSize == b.imageSize && a.tileSize == b.tileSize && a.origin == b.origin &&
               a.tileCount == b.tileCount && a.sourceSize == b.sourceSize;
    }
    friend bool operator!=(const TileLayout& a, const TileLayout& b) { return !(a == b); }

    math::Vec2i imageSize;
    math::Vec2i tileSize;
    math::Vec2i origin;
    math::Vec2i tileCount;
    math::Vec2i sourceSize;
};

} // namespace oru::imaging
