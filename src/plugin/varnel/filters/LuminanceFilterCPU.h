#pragma once
// Luma of a colour image as one 16-bit channel, for the local-contrast chain of the conversion.

#include "filtering/CPUFilter.h"

#include <cmath>
#include <cstdint>

namespace oru::varnel {

class LuminanceFilterCPU : public filtering::CPUFilter {
public:
    class ImageSource;
    class Task;

    explicit LuminanceFilterCPU(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class LuminanceFilterCPU::ImageSource : public filtering::CPUFilter::ImageSource {
public:
    using filtering::CPUFilter::ImageSource::ImageSource;

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
    math::Recti sourceRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class LuminanceFilterCPU::Task : public filtering::CPUFilter::Task {
public:
    using filtering::CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<filtering::CPUTileGrid>& sources,
                      const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// The filter's result over `rect` from source 0 of the task, into rows of `out` (stride samples apart).
void luminanceLevels(const filtering::CPUFilter::Task& task, const std::vector<filtering::CPUTileGrid>& sources,
                     const std::vector<math::Vec2i>& sourceOffsets, const math::Recti& rect, uint16_t* out,
                     int64_t stride);

// floor(L * 65535 + 0.5) of the luma, limited to the 16-bit range.
inline uint16_t lumaToRed16(float r, float g, float b) {
    const float l = (0.299f * r + 0.587f * g) + 0.114f * b;
    const float v = std::floor(l * 65535.0f + 0.5f);
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(v);
}

} // namespace oru::varnel
