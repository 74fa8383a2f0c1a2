#include "plugin/varnel/filters/LuminanceFilter.h"

#include "assert/Assert.h"
#include "plugin/varnel/filters/LuminanceFilterCPU.h"

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

LuminanceFilterGPU::LuminanceFilterGPU(bool cacheTiles)
    : filtering::ShaderFilterGT(cacheTiles, "filters/luminance", static_cast<imaging::PixelFormat>(imaging::PfRGBA16F)) {
    addSource("inputImage");
}

imaging::Image::Ptr LuminanceFilterGPU::createImageSource(const ImageList& sources) {
    std::vector<Vec2i> sizes;
    for (const imaging::Image::Ptr& s : sources) sizes.push_back(s ? s->size() : Vec2i(0, 0));
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes), pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

Recti LuminanceFilterGPU::ImageSource::getOutputRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                                                     const Recti& sourceRect) {
    if (i == 0) return sourceRect;
    ORU_ASSERT(false);
    return Recti();
}

Recti LuminanceFilterGPU::ImageSource::getInputRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                                                    const Recti& destinationRect) {
    if (i == 0) return destinationRect;
    ORU_ASSERT(false);
    return Recti();
}

LuminanceFilter::LuminanceFilter(bool cacheTiles)
    : LuminanceFilter(makeSwitchTwins<LuminanceFilterGPU, LuminanceFilterCPU>(cacheTiles)) {}

LuminanceFilter::LuminanceFilter(const SwitchTwins& twins) : filtering::GPUAutoSwitchFilter(twins.cpu, twins.gpu, false) {}

} // namespace oru::varnel
