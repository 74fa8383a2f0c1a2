#pragma once
// Toning on the GPU: the saturation and hue tables computed on the CPU as 64 x 64 images, applied
// per pixel by a shader; and the automatic switch between this twin and the CPU one.

#include "filtering/CombinedFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "plugin/varnel/filters/RuledShaderFilter.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

// Uniform of "toneStrengthLow" and "toneStrengthHigh": the value in [0, 1], or the declared default
// (0) while "ToneFilterEnabled" is not exactly 1.
filtering::ShaderFilterBase::Values toningStrengthUniform(const char* parameter,
                                                          const filtering::ShaderFilterBase::Values& values,
                                                          const filtering::FilterData& data);

class ToningFilterShader : public RuledShaderFilter {
public:
    explicit ToningFilterShader(bool cacheTiles);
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
