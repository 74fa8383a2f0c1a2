/*
 * Prepares the source tiles for a CPU kernel and picks the kernel variant to run.
 * collectSourceTiles first names the tiles that a destination rectangle needs from one source and
 * returns the rectangle to read. Once the tiles are there, compute arranges each source's map of
 * them as a dense grid and passes the grids to computeTiles. In CPUSimdFilter that method branches
 * on the processor level, and the variants fall through to computePlain unless a subclass
 * overrides them.
 */
#include "filtering/CPUFilter.h"

#include "assert/Assert.h"
#include "math/IntrinsicsSupport.h"

#include <algorithm>

namespace oru::filtering {

math::Recti CPUFilter::ImageSource::collectSourceTiles(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                                                       int32_t i, const math::Recti& dst, imaging::TileIndexSet& tiles)
{
    math::Recti inrect = sourceRect(data, sourceSizes, i, dst);
    const math::Recti whole(sourceSizes[size_t(i)]);
    // sourceRect must already stay within the source, since a kernel reads its neighbourhood from
    // there; the clip below keeps the tile lookup in bounds if execution goes on after a failed
    // assertion.
    ORU_ASSERT_MSG((inrect & whole) == inrect, "(inrect & Recti(sourceSizes[sourceIndex])) == inrect");
    inrect = inrect & whole;
    // An empty rectangle adds nothing to the tile set, so this source ends up with no tiles for
    // the destination.
    if (inrect.empty())
        return inrect;
    sourceLayout(size_t(i)).tilesInRect(inrect, tiles, true);
    return inrect;
}

void CPUFilter::Task::compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUSourceTileMap>& sourceTiles,
                              const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                              const std::vector<math::Vec2i>& sourceOffsets)
{
    std::vector<CPUTileGrid> grids(sourceTiles.size());
    for (size_t i = 0; i < sourceTiles.size(); ++i) {
        const CPUSourceTileMap& map = sourceTiles[i];
        if (map.empty())
            continue;
        // The grid covers just the bounding box of the tile indices, and cell (0, 0) stands for
        // index lo. Tiles (3, 1), (4, 1) and (3, 2) give lo (3, 1), hi (4, 2) and a 2 x 2 grid
        // whose cell (1, 1) stays null. sourceOffsets has to describe the same corner, or the
        // kernel reads shifted pixels.
        math::Vec2i lo = map.begin()->first, hi = lo;
        for (const auto& entry : map) {
            lo = math::Vec2i(std::min(lo.x, entry.first.x), std::min(lo.y, entry.first.y));
            hi = math::Vec2i(std::max(hi.x, entry.first.x), std::max(hi.y, entry.first.y));
        }
        CPUTileGrid& grid = grids[i];
        grid.resize(uint64_t(hi.x - lo.x + 1), uint64_t(hi.y - lo.y + 1));
        for (const auto& [t, tile] : map) {
            imaging::ImageTile::Ptr& cell = grid(uint64_t(t.x - lo.x), uint64_t(t.y - lo.y));
            ORU_ASSERT_MSG(!cell, "!tileArray(offsetTile.x, offsetTile.y)");
            cell = tile;
        }
    }
    computeTiles(destinationTile, grids, filterData, sourceRects, sourceOffsets);
}

void CPUSimdFilter::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                       const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                                       const std::vector<math::Vec2i>& sourceOffsets)
{
    // Any level not listed here runs the plain kernel, the one variant that a subclass must
    // supply.
    switch (math::IntrinsicsSupport::instance().kernelLevel()) {
    case math::SimdLevel::Avx:
        computeAvx(destinationTile, sources, filterData, sourceRects, sourceOffsets);
        break;
    case math::SimdLevel::Sse41:
        computeSse41(destinationTile, sources, filterData, sourceRects, sourceOffsets);
        break;
    case math::SimdLevel::Sse2:
        computeSse2(destinationTile, sources, filterData, sourceRects, sourceOffsets);
        break;
    default:
        computePlain(destinationTile, sources, filterData, sourceRects, sourceOffsets);
        break;
    }
}

void CPUSimdFilter::Task::computeAvx(const imaging::ImageTile::Ptr& d, const std::vector<CPUTileGrid>& s, const FilterData& f,
                                     const std::vector<math::Recti>& r, const std::vector<math::Vec2i>& o)
{
    computeSse41(d, s, f, r, o);
}

void CPUSimdFilter::Task::computeSse41(const imaging::ImageTile::Ptr& d, const std::vector<CPUTileGrid>& s,
                                       const FilterData& f, const std::vector<math::Recti>& r,
                                       const std::vector<math::Vec2i>& o)
{
    computeSse2(d, s, f, r, o);
}

void CPUSimdFilter::Task::computeSse2(const imaging::ImageTile::Ptr& d, const std::vector<CPUTileGrid>& s, const FilterData& f,
                                      const std::vector<math::Recti>& r, const std::vector<math::Vec2i>& o)
{
    computePlain(d, s, f, r, o);
}

} // namespace oru::filtering
