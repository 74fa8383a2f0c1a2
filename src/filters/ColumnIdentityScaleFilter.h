#pragma once
// The column identity scale on the GPU and the switch between it and the CPU twin.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "filters/TwinFilters.h"

namespace oru::filtering {

class ColumnIdentityScaleFilterGPU : public ShaderFilter
{
public:
    explicit ColumnIdentityScaleFilterGPU(bool cacheTiles);
    static FilterReference create(bool cacheTiles);
};

class ColumnIdentityScaleFilter : public GPUAutoSwitchFilter
{
public:
    explicit ColumnIdentityScaleFilter(bool cacheTiles);
    static FilterReference create(bool cacheTiles);

private:
    explicit ColumnIdentityScaleFilter(const TwinFilters& twins);
};

// The reciprocal of the first value, as the CPU blur divides (estimate and one refinement step).
ShaderFilterBase::Values reciprocalTransform(const ShaderFilterBase::Values& values, const ShaderFilterTask& task,
                                             const FilterData& data);

} // namespace oru::filtering
