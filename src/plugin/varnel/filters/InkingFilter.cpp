/*
 * Pairs a shader version of the inking mask with the CPU twin behind the automatic switch.
 * InkingFilterGPU holds an InkingShader as its worker, wires it up through setUpInkingTwin and
 * passes it the handle count whenever a handle is added or removed. Both twins take their source
 * areas from inkingInputRect.
 */
#include "plugin/varnel/filters/InkingFilter.h"

#include "assert/Assert.h"

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

// Where the sources map onto the result.
namespace {

Recti inkingShaderOutputRect(const filtering::FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i,
                             const Recti& sourceRect) {
    ORU_ASSERT(i < 2);
    if (i == 0) return sourceRect;
    if (i == 1) {
        // Each activated control point counts at every pixel, so a rectangle covering all 8 by 99
        // parameter pixels maps to the whole picture, whose size is that of source 0.
        const bool whole = sourceRect.mins.x <= 0 && sourceRect.mins.y <= 0 &&
                           sourceRect.maxs.x >= kParameterImageWidth && sourceRect.maxs.y >= kParameterImageHeight;
        return whole && !sourceSizes.empty() ? Recti(0, 0, sourceSizes[0].x, sourceSizes[0].y) : Recti();
    }
    ORU_ASSERT(false);
    return Recti();
}

Recti inkingShaderInputRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                            const Recti& destinationRect) {
    return inkingInputRect(i, destinationRect);
}

} // namespace

// The two rectangle functions share one signature, so swapping them would still compile: input
// comes first, output second.
InkingShader::InkingShader(bool cacheTiles)
    : RuledShaderFilter(cacheTiles, "filters/inking", static_cast<imaging::PixelFormat>(imaging::PfRGBA16F),
                        {&inkingShaderInputRect, &inkingShaderOutputRect}) {
    addSource("inputImage");
    addSource("cpParameterImage");
    const float def = 0.0f, mn = 0.0f, mx = 99.0f;
    addParameter("handleCount", 1, &def, &mn, &mx, 0);
    addUniformParameter("handleCount", "handleCount");
}

InkingFilterGPU::InkingFilterGPU(bool cacheTiles) : filtering::CombinedFilter(kParameterImageHeight, false) {
    _worker = (new InkingShader(cacheTiles))->sharedFromThis();
    setUpInkingTwin(*this, _worker);
}

uintptr_t InkingFilterGPU::onHandleAdded(uint64_t id) {
    setWorkerHandleCount(_worker, handleCount());
    return CombinedFilter::onHandleAdded(id);
}

void InkingFilterGPU::onHandleRemoved(uint64_t id, uintptr_t word) {
    setWorkerHandleCount(_worker, handleCount());
    CombinedFilter::onHandleRemoved(id, word);
}

// Both twins are built once here and handed to the private constructor, because the base needs the
// two together. The template names the GPU type first, the base takes the CPU twin first.
InkingFilter::InkingFilter(bool cacheTiles) : InkingFilter(makeSwitchTwins<InkingFilterGPU, InkingFilterCPU>(cacheTiles)) {}

InkingFilter::InkingFilter(const SwitchTwins& twins) : filtering::GPUAutoSwitchFilter(twins.cpu, twins.gpu, false) {}

} // namespace oru::varnel
