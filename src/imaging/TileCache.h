#pragma once
// Process-wide cache of computed tiles, keyed by (source address, unclipped tile rectangle) and
// tagged with the source version they belong to. A byte budget bounds the strongly held part; a
// weak index finds a tile again while someone else still holds it.

#include <cstdint>
#include <map>

#include "imaging/ImageTile.h"
#include "math/Rect.h"

namespace oru::imaging {

class ImageSource;

struct TileCacheStatistics {
    std::uint64_t limit = 0;
    std::uint64_t cacheLogical = 0;
    std::uint64_t weakLogical = 0;
    std::uint64_t cacheReal = 0;
    std::uint64_t weakReal = 0;
    std::map<const ImageSource*, std::uint64_t> cacheLogicalBySource;
    std::map<const ImageSource*, std::uint64_t> weakLogicalBySource;
};

class TileCache {
public:
    static constexpr std::uint64_t DefaultLimit = 536870912;

    static void insert(const ImageTile::Ptr& tile, const ImageSource* source, const math::Recti& rect,
                       std::uint64_t version);
    // Only a tile of exactly this version.
    static ImageTile::Ptr find(const ImageSource* source, const math::Recti& rect, std::uint64_t version);
    // Whatever version is held; version untouched when nothing is.
    static ImageTile::Ptr findAnyVersion(const ImageSource* source, const math::Recti& rect,
                                         std::uint64_t* version = nullptr);
    static void removeSource(const ImageSource* source);
    // Empties the budgeted part; tiles still held elsewhere stay findable.
    static void clear();
    // Takes effect at the next insertion.
    static void setLimit(std::uint64_t bytes);
    static std::uint64_t limit();
    // Logical bytes held in the budgeted part.
    static std::uint64_t costs();
    static TileCacheStatistics statistics();

    static std::uint64_t tileCost(const ImageTile& tile);
};

} // namespace oru::imaging
