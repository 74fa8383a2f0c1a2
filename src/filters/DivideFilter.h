#pragma once
// The divide filter on the GPU and the switch between it and the CPU twin.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "filters/TwinFilters.h"

namespace oru::filtering {

class DivideFilterGPU : public ShaderFilterGT
{
public:
    explicit DivideFilterGPU(bool cacheTiles);
    static FilterReference create(bool cacheTiles);
};

class DivideFilter : public GPUAutoSwitchFilter
{
public:
    explicit DivideFilter(bool cacheTiles);
    static FilterReference create(bool cacheTiles);

private:
    explicit DivideFilter(const TwinFilters& twins);
};

} // namespace oru::filtering
