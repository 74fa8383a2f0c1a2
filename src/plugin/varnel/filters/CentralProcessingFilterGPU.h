#pragma once
// The GPU twin of the central processing filter: a combined filter whose graph turns the tone-curve
// parameters into a 256 x 1 lookup image and renders the conversion with the GLSL program; it keeps
// the shader's "handleCount" equal to its own number of control points.

#include "filtering/CombinedFilter.h"

namespace oru::varnel {

class CentralProcessingFilterGPU : public filtering::CombinedFilter
{
public:
    explicit CentralProcessingFilterGPU(bool cacheTiles);
    ~CentralProcessingFilterGPU() override;

    uintptr_t onHandleAdded(uint64_t id) override;
    void onHandleRemoved(uint64_t id, uintptr_t word) override;

    const filtering::FilterReference& curveFilter() const { return _curve; }
    const filtering::FilterReference& shaderFilter() const { return _shader; }

private:
    filtering::FilterReference _curve;
    filtering::FilterReference _shader;
};

} // namespace oru::varnel
