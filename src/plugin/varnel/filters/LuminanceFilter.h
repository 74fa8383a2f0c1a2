#pragma once
// Luma of a colour image for the local-contrast chain, on the CPU or the GPU.

#include "filtering/GPUAutoSwitchFilter.h"
#include "plugin/varnel/filters/RuledShaderFilter.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

// Writes the luma, limited to [0, 1], into the colour channels of an RGBA16F result.
class LuminanceFilterGPU : public RuledShaderFilter {
public:
    explicit LuminanceFilterGPU(bool cacheTiles);
};

class LuminanceFilter : public filtering::GPUAutoSwitchFilter {
public:
    explicit LuminanceFilter(bool cacheTiles);

private:
    explicit LuminanceFilter(const SwitchTwins& twins);
};

} // namespace oru::varnel
