#pragma once
// The inking mask on the GPU, and the automatic switch between the two twins that the conversion
// graph uses.

#include "filtering/GPUAutoSwitchFilter.h"
#include "plugin/varnel/filters/RuledShaderFilter.h"
#include "plugin/varnel/filters/InkingFilterCPU.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

// The GPU worker: scans "handleCount" rows of the parameter image per pixel.
class InkingShader : public RuledShaderFilter {
public:
    explicit InkingShader(bool cacheTiles);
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
