/*
 * Declares a shader filter, the image source that tells it which curves a rectangle needs, and the
 * filter that chooses between shader and CPU. Callers normally go through the static create
 * functions, which return a counted reference.
 */
#pragma once
// The tile transfer at curve size on the GPU and the switch between it and the CPU twin.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "filters/TwinFilters.h"

namespace oru::filtering {

// Takes the same arguments as its CPU twin, so that both can be built by one call.
class TileTransferFunctionFilterGPU : public ShaderFilterGT
{
public:
    class ImageSource;

    TileTransferFunctionFilterGPU(int32_t transferMode, int32_t outputMode, bool cacheTiles);
    static FilterReference create(int32_t transferMode, int32_t outputMode, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    int32_t _outputMode;
};

class TileTransferFunctionFilterGPU::ImageSource : public ShaderFilterGT::ImageSource
{
public:
    using ShaderFilterGT::ImageSource::ImageSource;

    // Reverse of getInputRect, which asserts that the two agree.
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class TileTransferFunctionFilter : public GPUAutoSwitchFilter
{
public:
    TileTransferFunctionFilter(int32_t transferMode, int32_t outputMode, bool cacheTiles);
    static FilterReference create(int32_t transferMode, int32_t outputMode, bool cacheTiles);

private:
    // Private, since it relies on both twins having been built with equal modes.
    explicit TileTransferFunctionFilter(const TwinFilters& twins);
};

} // namespace oru::filtering
