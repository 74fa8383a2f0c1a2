#pragma once
// Raises every sample of its one source to the power "gamma" and writes the result in a pixel
// format fixed when the filter is built, so one pass both applies the power and converts between
// 8-bit, 16-bit and float RGB and RGBA.

#include <cstdint>

#include "filtering/CPUFilter.h"
#include "imaging/PixelFormat.h"

namespace oru::filtering {

class GammaFilter : public CPUSimdFilter {
public:
    class ImageSource;
    class Task;

    GammaFilter(imaging::PixelFormat outputPixelFormat, bool cachesTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

    imaging::PixelFormat outputPixelFormat() const { return _outputPixelFormat; }

private:
    imaging::PixelFormat _outputPixelFormat;
};

class GammaFilter::ImageSource : public CPUSimdFilter::ImageSource {
public:
    using CPUSimdFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // A point operation: the destination rectangle itself.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class GammaFilter::Task : public CPUSimdFilter::Task {
public:
    using CPUSimdFilter::Task::Task;

    // Whole rows at a time through a float scratch row; a gamma of exactly 1 only converts.
    void computeSse2(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                     const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                     const std::vector<math::Vec2i>& sourceOffsets) override;
    void computePlain(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// The filter's power curve: a polynomial log2 estimate and a polynomial exp2 estimate in single
// precision. The sign of v is ignored.
float gammaPow(float v, float g);
// The same on n values in place, four at a time with SSE2; identical results.
void gammaPowArray(float* values, std::int64_t n, float g);

// gammaPow of every 8-bit (v / 255) or 16-bit (v / 65535) sample value v, as the filter computes it;
// kept for the rest of the run. Null when a run has asked for too many gammas.
const float* gammaTable8(float g);
const float* gammaTable16(float g);

} // namespace oru::filtering
