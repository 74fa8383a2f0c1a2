#pragma once
// Renders the levels-and-curves parameters into a 256 x 1 half-float lookup image: pixel x holds the
// curve's output for the level x/255 in all four channels. The GPU conversion applies the user's
// curve by one texture lookup per pixel.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class CurveToTextureFilter2 : public CPUFilter {
public:
    class ImageSource;
    class Task;

    explicit CurveToTextureFilter2(bool cachesTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class CurveToTextureFilter2::ImageSource : public CPUFilter::ImageSource {
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    bool needsPreprocessing(const FilterData& data) const override;
    FilterPreprocessData* preprocess(const FilterData& data, const std::vector<SourceTileGrid>& grids,
                                     const FilterPreprocessData* previous) override;
    // No sources: never asked.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class CurveToTextureFilter2::Task : public CPUFilter::Task {
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::filtering
