#pragma once
// Colour management on the GPU, and the filter that switches between it and the CPU filter: the
// transform sampled on a 32-sample cube into a lookup image, and a GLSL program that converts every
// pixel by a trilinear lookup in that image.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "icc/ColorProfile.h"

namespace oru::filtering {

// "inputImage" converted through the cube in "lookup" (ColorTransformLookupTable's image); the
// result keeps the input's pixel format and alpha.
class ColorManagementShader : public ShaderFilterGT {
public:
    class ImageSource;

    ColorManagementShader(const std::string& shaderKey, bool interpolation, bool cachesTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class ColorManagementShader::ImageSource : public ShaderFilterGT::ImageSource {
public:
    using ShaderFilterGT::ImageSource::ImageSource;

    // Source 0 at the destination's position, source 1 (the lookup image) always whole.
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

// The lookup table and the shader wired together.
class ColorManagementFilterGPU : public CombinedFilter {
public:
    ColorManagementFilterGPU(const icc::ColorProfile::Ptr& source, const icc::ColorProfile::Ptr& destination,
                             bool interpolation, bool cachesTiles);
};

// The GPU twin or ColorManagementFilterCPU, as the GPU switches select. The output mode is the CPU
// twin's; callers keep the input's format with it.
class ColorManagementFilter : public GPUAutoSwitchFilter {
public:
    ColorManagementFilter(const icc::ColorProfile::Ptr& source, const icc::ColorProfile::Ptr& destination,
                          bool interpolation, bool cachesTiles, std::int32_t outputMode);
};

} // namespace oru::filtering
