#pragma once
// Resamples an image that lies within one tile of its source to a size fixed when the filter is
// made, by separable linear interpolation. Every output tile is computed from that one input tile,
// so the output may be larger than a tile. The texture maps build their pyramids with it.

#include "filtering/CPUFilter.h"
#include "math/Vec.h"

namespace oru::filtering {

class SingleTileScalingFilter : public CPUFilter {
public:
    class ImageSource;
    class Task;

    SingleTileScalingFilter(math::Vec2i targetSize, bool cachesTiles);

    // A null image when the input covers more than one tile of its source.
    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    math::Vec2i targetSize() const { return _targetSize; }

private:
    math::Vec2i _targetSize;
};

class SingleTileScalingFilter::ImageSource : public CPUFilter::ImageSource {
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The whole input, whatever the output rectangle.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class SingleTileScalingFilter::Task : public CPUFilter::Task {
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::filtering
