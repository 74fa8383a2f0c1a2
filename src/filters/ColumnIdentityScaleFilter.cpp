/*
 * Scales a column image by its bin centres on either the GPU or the CPU. The switch filter builds
 * both twins and hands them to its base class. Both twins take their source and columnWidth from
 * declareColumnWidth, and the shader also gets a uniform derived from that width.
 */
#include "filters/ColumnIdentityScaleFilter.h"

#include "assert/Assert.h"
#include "filters/ColumnFilterKernels.h"
#include "filters/ColumnIdentityScaleFilterCPU.h"

#include <cmath>

namespace oru::filtering {

ShaderFilterBase::Values reciprocalTransform(const ShaderFilterBase::Values& values, const ShaderFilterTask&,
                                             const FilterData&)
{
    bool zero = true;
    for (float v : values)
        zero = zero && std::fabs(v) < 1.1920929e-7f;
    // Asserts only when all values lie within about 1.2e-7 of zero. The result depends on
    // values[0] alone: a width of 64 gives about 0.015625.
    ORU_ASSERT_MSG(!zero, "!math::isZero(param)");
    return {reciprocalEstimate(values[0]), 0.0f, 0.0f, 0.0f};
}

ColumnIdentityScaleFilterGPU::ColumnIdentityScaleFilterGPU(bool cacheTiles)
    : ShaderFilter(cacheTiles, "filters/ColumnIdentityScale", imaging::PfRGBA16F)
{
    declareColumnWidth(*this);
    addUniformParameter("invColumnWidth", "columnWidth", &reciprocalTransform, 1);
}

FilterReference ColumnIdentityScaleFilterGPU::create(bool cacheTiles)
{
    return (new ColumnIdentityScaleFilterGPU(cacheTiles))->sharedFromThis();
}

ColumnIdentityScaleFilter::ColumnIdentityScaleFilter(bool cacheTiles)
    : ColumnIdentityScaleFilter(makeTwinFilters<ColumnIdentityScaleFilterGPU, ColumnIdentityScaleFilterCPU>(cacheTiles))
{
}

ColumnIdentityScaleFilter::ColumnIdentityScaleFilter(const TwinFilters& twins)
    : GPUAutoSwitchFilter(twins.cpu, twins.gpu, false)
{
}

FilterReference ColumnIdentityScaleFilter::create(bool cacheTiles)
{
    return (new ColumnIdentityScaleFilter(cacheTiles))->sharedFromThis();
}

} // namespace oru::filtering
