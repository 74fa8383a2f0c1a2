#pragma once
// Toning on the GPU: the saturation and hue tables computed on the CPU as 64 x 64 images, applied
// per pixel by a shader; and the automatic switch between this twin and the CPU one.

#include "filtering/CombinedFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

// Uniform of "toneStrengthLow" and "toneStrengthHigh": the value in [0, 1], or the declared default
// (0) while "ToneFilterEnabled" is not exactly 1.
filtering::ShaderFilterBase::Values toningStrengthUniform(const char* parameter,
                                                          const filtering::ShaderFilterBase::Values& values,
                                                          const filtering::FilterData& data);

class ToningFilterShader : public filtering::ShaderFilterGT {
public:
    class ImageSource;

    explicit ToningFilterShader(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class ToningFilterShader::ImageSource : public filtering::ShaderFilterGT::ImageSource {
public:
    using filtering::ShaderFilterGT::ImageSource::ImageSource;

    // Sources 1 and 2 (the tables) map to the whole result only when given whole.
    math::Recti getOutputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class ToningFilterGPU : public filtering::CombinedFilter {
public:
    explicit ToningFilterGPU(bool cacheTiles);

    const filtering::FilterReference& saturationTable() const { return _saturation; }
    const filtering::FilterReference& hueTable() const { return _hue; }
    const filtering::FilterReference& shader() const { return _shader; }

private:
    filtering::FilterReference _saturation, _hue, _shader;
};

class ToningFilterAutoSwitch : public filtering::GPUAutoSwitchFilter {
public:
    explicit ToningFilterAutoSwitch(bool cacheTiles);

private:
    explicit ToningFilterAutoSwitch(const SwitchTwins& twins);
};

} // namespace oru::varnel
