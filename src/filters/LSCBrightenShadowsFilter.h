#pragma once
// Brighten shadows on the GPU, the switch between the twins, and the fill-light composite that
// builds or takes the local-contrast image for it.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "filters/TwinFilters.h"

namespace oru::filtering {

class LSCBrightenShadowsFilterGPU : public ShaderFilterGT
{
public:
    explicit LSCBrightenShadowsFilterGPU(bool cacheTiles);
    static FilterReference create(bool cacheTiles);
};

class LSCBrightenShadowsFilter : public GPUAutoSwitchFilter
{
public:
    explicit LSCBrightenShadowsFilter(bool cacheTiles);
    static FilterReference create(bool cacheTiles);

private:
    explicit LSCBrightenShadowsFilter(const TwinFilters& twins);
};

class FillLightFilter : public CombinedFilter
{
public:
    // ownLsc: build the local-contrast image inside; otherwise it is the second source, "lsc".
    FillLightFilter(bool cacheTiles, bool ownLsc);
    ~FillLightFilter() override;
    static FilterReference create(bool cacheTiles, bool ownLsc);

private:
    FilterReference _lsc;
    FilterReference _brighten;
};

} // namespace oru::filtering
