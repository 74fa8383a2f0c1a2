#pragma once
// Multiplies every pixel of a column image by the centre level of its bin, (i + 0.5) / W.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class ColumnIdentityScaleFilterCPU : public CPUFilter
{
public:
    class Task;

    explicit ColumnIdentityScaleFilterCPU(bool cacheTiles);
    static FilterReference create(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class ColumnIdentityScaleFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;
    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// Declares the parameter both twins share.
void declareColumnWidth(FilterData& filter);

} // namespace oru::filtering
