#pragma once
// Edge-preserving smoothing of a colour image into 16-bit Y, Cb, Cr: one task per destination tile
// over the smoothing kernel, on its vector path or its scalar path.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class SSBOptimizedFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    explicit SSBOptimizedFilterCPU(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class SSBOptimizedFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The tile grown by the reach of the three passes (84 pixels scalar, 96 vector), clipped.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class SSBOptimizedFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::filtering
