#pragma once
// The usual CPU filter: a destination tile needs one rectangle of each source; its task turns the
// fetched source tiles into tile grids and hands them to the kernel. CPUSimdFilter adds the choice
// of a kernel variant by the processor's vector instructions and the user's limit.

#include "filtering/GenericCPUFilter.h"
#include "filtering/TiledPixelIterator.h"

#include <vector>

namespace oru::filtering {

class CPUFilter : public GenericCPUFilter
{
public:
    class ImageSource;
    class Task;

    using GenericCPUFilter::GenericCPUFilter;
};

class CPUFilter::ImageSource : public GenericCPUFilter::ImageSource
{
public:
    using GenericCPUFilter::ImageSource::ImageSource;

    math::Recti collectSourceTiles(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                                   const math::Recti& dst, imaging::TileIndexSet& tiles) override;

    // The rectangle of source i (region coordinates) that dst (output pixels) needs: dst itself for
    // a point operation, grown by the reach for a neighbourhood. Must lie inside the region.
    virtual math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                                   const math::Recti& dst) = 0;
};

class CPUFilter::Task : public GenericCPUFilter::Task
{
public:
    using GenericCPUFilter::Task::Task;

    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUSourceTileMap>& sourceTiles,
                 const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                 const std::vector<math::Vec2i>& sourceOffsets) override;

    // The kernel. A source the tile does not use has a 0 x 0 grid.
    virtual void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                              const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                              const std::vector<math::Vec2i>& sourceOffsets) = 0;

    // Source i in region pixels: the grid's tiles with the tile size of the source's layout and
    // sourceOffsets[i] as the place where cell (0, 0) starts.
    template <std::uint32_t PF>
    TiledInputIterator<PF> inputIterator(size_t i, const std::vector<CPUTileGrid>& sources,
                                         const std::vector<math::Vec2i>& sourceOffsets) const
    {
        imaging::TileLayout layout = info().sourceLayouts[i];
        layout.origin = sourceOffsets[i];
        return TiledInputIterator<PF>(sources[i], layout);
    }

    // The destination tile in output pixels.
    template <std::uint32_t PF> TiledOutputIterator<PF> outputIterator(const imaging::ImageTile::Ptr& destinationTile) const
    {
        imaging::TileLayout layout = info().layout;
        layout.origin = info().rect.mins;
        CPUTileGrid grid(1, 1);
        grid(0, 0) = destinationTile;
        return TiledOutputIterator<PF>(grid, layout);
    }
};

class CPUSimdFilter : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    using CPUFilter::CPUFilter;
};

class CPUSimdFilter::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;
};

// computeTiles runs the best variant the processor and the "useSimdInstructions" limit allow,
// chosen anew for every tile. Each variant defaults to the next lower one.
class CPUSimdFilter::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;

    virtual void computeAvx(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                            const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                            const std::vector<math::Vec2i>& sourceOffsets);
    virtual void computeSse41(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                              const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                              const std::vector<math::Vec2i>& sourceOffsets);
    virtual void computeSse2(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                             const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                             const std::vector<math::Vec2i>& sourceOffsets);
    virtual void computePlain(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                              const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                              const std::vector<math::Vec2i>& sourceOffsets) = 0;
};

} // namespace oru::filtering
