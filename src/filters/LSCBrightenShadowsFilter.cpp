/*
 * Sets up the GPU twin of the shadow brightening, the switch that pairs it with the CPU twin, and
 * a composite that feeds either one. FillLightFilter wires the picture and a local-contrast image
 * into the switch and makes the switch its output. The local-contrast image comes from an inner
 * LSCFilter or from a second source.
 */
#include "filters/LSCBrightenShadowsFilter.h"

#include "filters/LSCBrightenShadowsFilterCPU.h"
#include "filters/LSCFilter.h"

namespace oru::filtering {

LSCBrightenShadowsFilterGPU::LSCBrightenShadowsFilterGPU(bool cacheTiles)
    : ShaderFilterGT(cacheTiles, "filters/LSCBrightenShadows", imaging::PfRGBA16F)
{
    // The declaration shared with the CPU twin keeps source order and parameter range equal in
    // both; the uniform then takes its value from the "strength" declared there.
    declareBrightenShadowsParameters(*this);
    addUniformParameter("strength", "strength");
}

FilterReference LSCBrightenShadowsFilterGPU::create(bool cacheTiles)
{
    return (new LSCBrightenShadowsFilterGPU(cacheTiles))->sharedFromThis();
}

// Delegates so that both twins are made once, as a pair, before the base class receives them.
LSCBrightenShadowsFilter::LSCBrightenShadowsFilter(bool cacheTiles)
    : LSCBrightenShadowsFilter(makeTwinFilters<LSCBrightenShadowsFilterGPU, LSCBrightenShadowsFilterCPU>(cacheTiles))
{
}

LSCBrightenShadowsFilter::LSCBrightenShadowsFilter(const TwinFilters& twins)
    : GPUAutoSwitchFilter(twins.cpu, twins.gpu, false)
{
}

FilterReference LSCBrightenShadowsFilter::create(bool cacheTiles)
{
    return (new LSCBrightenShadowsFilter(cacheTiles))->sharedFromThis();
}

FillLightFilter::FillLightFilter(bool cacheTiles, bool ownLsc) : CombinedFilter(0, false)
{
    addSource("inputImage");
    if (ownLsc) {
        // Mode 0 makes the inner filter put out the new luminance, not the curves. Its cache flag
        // is fixed to true; cacheTiles governs the brightening step alone.
        _lsc = LSCFilter::create(true, 0);
        connectToInput(_lsc, "inputImage", 0);
        for (const char* name : {"histogramWidth", "sigma2", "tileSize", "rgbMode"})
            forwardParameter(name, _lsc);
    } else {
        // Becomes source 1, the index connected to "lscImage" below. The histogram parameters are
        // not forwarded in this case.
        addSource("lsc");
    }
    _brighten = LSCBrightenShadowsFilter::create(cacheTiles);
    connectToInput(_brighten, "inputImage", 0);
    if (ownLsc)
        connectFilters(_brighten, "lscImage", _lsc);
    else
        connectToInput(_brighten, "lscImage", 1);
    setOutputFilter(_brighten);
    forwardParameter("strength", _brighten);
}

FillLightFilter::~FillLightFilter()
{
    // The consumer goes before the filter it reads from. _lsc is null when the image came from
    // outside, and resetting it then does nothing.
    _brighten.reset();
    _lsc.reset();
}

FilterReference FillLightFilter::create(bool cacheTiles, bool ownLsc)
{
    return (new FillLightFilter(cacheTiles, ownLsc))->sharedFromThis();
}

} // namespace oru::filtering
