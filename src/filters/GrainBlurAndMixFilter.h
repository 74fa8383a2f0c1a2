#pragma once
// Second stage of the film grain: softens the grain value that the pre-calculation left in the
// fourth channel with a 13-tap Gaussian, blends it into the luminance (fading out in deep shadows
// and bright highlights), rebuilds the colour around the new luminance and drops the grain channel.

#include <cstdint>
#include <functional>

#include "filtering/CPUFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "imaging/PixelFormat.h"

namespace oru::filtering {

// The values both twins derive from the three sliders and the width of the level being computed.
struct GrainMixSettings
{
    std::int32_t step = 0;     // slider step, 0 (no grain) to 99
    std::int32_t blurSize = 0; // d
    std::int32_t percent = 0;  // g
    float strength = 0.0f;     // k = g / 100
    float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f;
    float normaliser = 1.0f;
};

GrainMixSettings grainMixSettings(float strengthSlider, float softnessSlider, float levelWidth, float originalWidth);

// The result format: the source's sample type with three channels.
inline imaging::PixelFormat grainMixOutputFormat(imaging::PixelFormat source)
{
    return static_cast<imaging::PixelFormat>((static_cast<std::uint32_t>(source) & 0xFFFu) | 0x3B000u);
}

class GrainBlurAndMixFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    explicit GrainBlurAndMixFilterCPU(bool cacheTiles);
    ~GrainBlurAndMixFilterCPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class GrainBlurAndMixFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // Two pixels of margin for the blur, clamped to the source.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class GrainBlurAndMixFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    // 8-bit sources in bytes, float and half-float sources in floats, everything else in 16 bits.
    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// A per-pixel stage that runs in the grain's own CPU job on each row of its result, so that no
// picture lies between the two: `in` holds `count` float pixels of `channels` samples (the mixed
// RGB, or the picture itself while the grain is off), `out` gets as many float RGBA pixels.
using GrainRowStage = std::function<void(const float* in, int channels, float* out, std::int64_t count)>;
// What a later per-pixel filter hands the grain to run in its job: the filter's parameters (declared
// on the grain after its own), the row function for one tile's values, and the pixel format the
// filter's images declare; the rows are written as float RGBA, which that format keeps as it does
// for the filter itself.
struct GrainStage
{
    void (*declare)(FilterData& data) = nullptr;
    GrainRowStage (*make)(const FilterData& values) = nullptr;
    imaging::PixelFormat format = imaging::PfRGBA32F;
    explicit operator bool() const { return make != nullptr; }
};

// Pre-calculation and mix in one pass on the CPU: sources "inputImage" (the picture) and
// "binomialLookup" (the level's table, one float channel). The same values as the two filters chained, without the
// four-channel picture between them or computing its tiles again for each neighbour's margin.
// With a stage the grain is off, as the chain of the grain's switches has it, at a strength of 500
// or a "GrainFilterEnabled" of 0: the stage then runs on the picture as it is.
class GrainFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    explicit GrainFilterCPU(bool cacheTiles, GrainStage stage = {});
    ~GrainFilterCPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    GrainStage _stage;
};

class GrainFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;

    GrainStage stage;
};

class GrainFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// The GLSL twin: the same declarations, the derived values as uniforms.
class GrainBlurAndMixFilterGPU : public ShaderFilterGT
{
public:
    explicit GrainBlurAndMixFilterGPU(bool cacheTiles);
    ~GrainBlurAndMixFilterGPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

// The switch between the two twins.
class GrainBlurAndMixFilter : public GPUAutoSwitchFilter
{
public:
    explicit GrainBlurAndMixFilter(bool cacheTiles);
    ~GrainBlurAndMixFilter() override;
};

} // namespace oru::filtering
