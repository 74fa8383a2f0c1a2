#pragma once
// The inking mask on the GPU, and the automatic switch between the two twins that the conversion
// graph uses.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "plugin/varnel/filters/InkingFilterCPU.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

// The GPU worker: scans "handleCount" rows of the parameter image per pixel.
class InkingShader : public filtering::ShaderFilterGT {
public:
    class ImageSource;

    explicit InkingShader(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class InkingShader::ImageSource : public filtering::ShaderFilterGT::ImageSource {
public:
    using filtering::ShaderFilterGT::ImageSource::ImageSource;

    // Source 1: the whole result when the whole parameter image is given, else nothing.
    math::Recti getOutputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class InkingFilterGPU : public filtering::CombinedFilter {
public:
    explicit InkingFilterGPU(bool cacheTiles);

    uintptr_t onHandleAdded(uint64_t id) override;
    void onHandleRemoved(uint64_t id, uintptr_t word) override;

private:
    filtering::FilterReference _worker;
};

class InkingFilter : public filtering::GPUAutoSwitchFilter {
public:
    explicit InkingFilter(bool cacheTiles);

private:
    explicit InkingFilter(const SwitchTwins& twins);
};

} // namespace oru::varnel
