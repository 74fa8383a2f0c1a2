#pragma once
// Luma of a colour image for the local-contrast chain, on the CPU or the GPU.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

// Writes the luma, limited to [0, 1], into the colour channels of an RGBA16F result.
class LuminanceFilterGPU : public filtering::ShaderFilterGT {
public:
    class ImageSource;

    explicit LuminanceFilterGPU(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class LuminanceFilterGPU::ImageSource : public filtering::ShaderFilterGT::ImageSource {
public:
    using filtering::ShaderFilterGT::ImageSource::ImageSource;

    math::Recti getOutputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class LuminanceFilter : public filtering::GPUAutoSwitchFilter {
public:
    explicit LuminanceFilter(bool cacheTiles);

private:
    explicit LuminanceFilter(const SwitchTwins& twins);
};

} // namespace oru::varnel
