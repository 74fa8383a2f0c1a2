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

// floor(L * 65535 + 0.5) of a luma, limited to the 16-bit range.
inline uint16_t lumaLevelToRed16(float l) {
    const float v = std::floor(l * 65535.0f + 0.5f);
    if (!(v > 0.0f)) return 0;
    return v >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(v);
}

// The same of the luma 0.299 R + 0.587 G + 0.114 B.
inline uint16_t lumaToRed16(float r, float g, float b) {
    return lumaLevelToRed16((0.299f * r + 0.587f * g) + 0.114f * b);
}

// Whether the luma the filter stores of a picture in this format is the gradient fix's luminance
// of it rounded to 16 bits (both scale the samples alike and sum in one order).
inline bool lumaIsRoundedLuminance(imaging::PixelFormat format) {
    return format == imaging::PfRGB16 || format == imaging::PfRGBA32F;
}

// The stored luma of `count` luminance values (where lumaIsRoundedLuminance holds) as the gradient
// fix reads its levels: lumaLevelToRed16, back to float.
void lumaLevelsOfLuminance(const float* luminance, size_t count, float* levels);

} // namespace oru::varnel
