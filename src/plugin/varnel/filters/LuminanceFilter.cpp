/*
 * Provides the luma step as a shader and joins it with LuminanceFilterCPU behind the automatic
 * switch. Each result pixel depends on the source pixel at the same place, so both rectangle
 * functions return source 0's rectangle unchanged.
 */
#include "plugin/varnel/filters/LuminanceFilter.h"

#include "assert/Assert.h"
#include "plugin/varnel/filters/LuminanceFilterCPU.h"

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

// Where the sources map onto the result.
namespace {

Recti luminanceOutputRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                          const Recti& sourceRect) {
    if (i == 0) return sourceRect;
    ORU_ASSERT(false);
    return Recti();
}

// There is only one source; another index asserts and yields an empty rectangle.
Recti luminanceInputRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                         const Recti& destinationRect) {
    if (i == 0) return destinationRect;
    ORU_ASSERT(false);
    return Recti();
}

} // namespace

LuminanceFilterGPU::LuminanceFilterGPU(bool cacheTiles)
    : RuledShaderFilter(cacheTiles, "filters/luminance", static_cast<imaging::PixelFormat>(imaging::PfRGBA16F),
                        {&luminanceInputRect, &luminanceOutputRect}) {
    addSource("inputImage");
}

// Creates both twins before the base is constructed, since the private constructor passes them on
// together.
LuminanceFilter::LuminanceFilter(bool cacheTiles)
    : LuminanceFilter(makeSwitchTwins<LuminanceFilterGPU, LuminanceFilterCPU>(cacheTiles)) {}

LuminanceFilter::LuminanceFilter(const SwitchTwins& twins) : filtering::GPUAutoSwitchFilter(twins.cpu, twins.gpu, false) {}

} // namespace oru::varnel
