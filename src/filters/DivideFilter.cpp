/*
 * Divides one image by another through a shader or its CPU twin, with the switch filter owning the
 * choice between them.
 */
#include "filters/DivideFilter.h"

#include "filters/DivideFilterCPU.h"

namespace oru::filtering {

DivideFilterGPU::DivideFilterGPU(bool cacheTiles) : ShaderFilterGT(cacheTiles, "filters/Divide", imaging::PfRGBA16F)
{
    // Same names and order as in the CPU twin, which reads source 0 as the numerator.
    addSource("numerator");
    addSource("denominator");
}

FilterReference DivideFilterGPU::create(bool cacheTiles)
{
    return (new DivideFilterGPU(cacheTiles))->sharedFromThis();
}

DivideFilter::DivideFilter(bool cacheTiles) : DivideFilter(makeTwinFilters<DivideFilterGPU, DivideFilterCPU>(cacheTiles))
{
}

DivideFilter::DivideFilter(const TwinFilters& twins) : GPUAutoSwitchFilter(twins.cpu, twins.gpu, false) {}

FilterReference DivideFilter::create(bool cacheTiles)
{
    return (new DivideFilter(cacheTiles))->sharedFromThis();
}

} // namespace oru::filtering
