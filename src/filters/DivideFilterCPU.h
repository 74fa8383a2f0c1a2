/*
 * Splits the division between two classes: the filter sets up the result image, and its nested
 * task computes destination tiles from grids of source tiles, using the source rectangles and
 * offsets handed to it.
 */
#pragma once
// Channel-wise quotient of two images of one size, clamped to [0, 1].

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class DivideFilterCPU : public CPUFilter
{
public:
    // Only named here; the definition follows the class.
    class Task;

    explicit DivideFilterCPU(bool cacheTiles);
    static FilterReference create(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class DivideFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;
    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::filtering
