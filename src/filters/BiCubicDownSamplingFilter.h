#pragma once
// Resamples one image to a size fixed when the filter is made, with the separable four-tap cubic
// of Keys (a = -0.5) in single precision. Its source is a level of a halving pyramid of a larger
// image: "originalWidth" and "originalHeight" give that image's size, from which the filter scales
// from the ideal level size, not the rounded one. "clamp_result" 1 limits float results to [0, 1].

#include "filtering/CPUFilter.h"
#include "math/Vec.h"

namespace oru::filtering {

class BiCubicDownSamplingFilter : public CPUFilter {
public:
    class ImageSource;
    class Task;

    BiCubicDownSamplingFilter(math::Vec2i targetSize, bool cachesTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    math::Vec2i targetSize() const { return _targetSize; }

private:
    math::Vec2i _targetSize;
};

class BiCubicDownSamplingFilter::ImageSource : public CPUFilter::ImageSource {
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The input span of the destination rectangle's taps, clamped to the source.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class BiCubicDownSamplingFilter::Task : public CPUFilter::Task {
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::filtering
