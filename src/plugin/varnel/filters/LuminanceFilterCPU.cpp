#include "plugin/varnel/filters/LuminanceFilterCPU.h"

#include "assert/Assert.h"
#include "imaging/PixelFormatConvert.h"

#include <algorithm>

namespace oru::varnel {

using filtering::CPUTileGrid;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

LuminanceFilterCPU::LuminanceFilterCPU(bool cacheTiles) : filtering::CPUFilter(0, cacheTiles) {
    addSource("inputImage");
}

imaging::Image::Ptr LuminanceFilterCPU::createImageSource(const ImageList& sources) {
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0]) return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   static_cast<imaging::PixelFormat>(imaging::PfRGBA16F));
    return imaging::Image::create(source->selfPointer());
}

filtering::FilterTask::Ptr LuminanceFilterCPU::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti LuminanceFilterCPU::ImageSource::sourceRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t,
                                                  const Recti& dst) {
    return dst;
}

namespace {

template <std::uint32_t PF>
void luminanceRows(const LuminanceFilterCPU::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                   const std::vector<Vec2i>& offsets, float scale) {
    constexpr int C = filtering::TiledInputIterator<PF>::Channels;
    auto in = task.inputIterator<PF>(0, sources, offsets);
    auto out = task.outputIterator<imaging::PfRed16>(dst);
    const Recti& rect = task.info().rect;
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        // The destination row is one run (its tile covers the rectangle); the source is read run by
        // run of its tiles, without the iterator's step per pixel.
        out.moveTo(rect.mins.x, y);
        uint16_t* o = out.pixel();
        if (!o) continue;
        const int32_t end = std::min(rect.maxs.x, rect.mins.x + out.runLength());
        for (int32_t x = rect.mins.x; x < end;) {
            in.moveTo(x, y);
            const auto* p = in.pixel();
            const int32_t run = std::min(in.runLength(), end - x);
            if (!p || run <= 0) break;
            uint16_t* q = o + (x - rect.mins.x);
            for (int32_t k = 0; k < run; ++k, p += C)
                q[k] = lumaToRed16(p[0] * scale, p[1] * scale, p[2] * scale);
            x += run;
        }
    }
}

} // namespace

void LuminanceFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                            const filtering::FilterData&, const std::vector<Recti>&,
                                            const std::vector<Vec2i>& sourceOffsets) {
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    // The first tile's format decides the view of all tiles.
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        luminanceRows<imaging::PfRGB8>(*this, destinationTile, sources, sourceOffsets, 0.003921569f);
        break;
    case imaging::PfRGB16:
        // Read as it is, scaled as the float view would hold it: that view would be a converted copy
        // kept with every tile of the picture.
        luminanceRows<imaging::PfRGB16>(*this, destinationTile, sources, sourceOffsets, imaging::convert::kInv65535);
        break;
    case imaging::PfRGBA16:
        luminanceRows<imaging::PfRGBA16>(*this, destinationTile, sources, sourceOffsets, 1.5259022e-05f);
        break;
    default:
        luminanceRows<imaging::PfRGBA32F>(*this, destinationTile, sources, sourceOffsets, 1.0f);
    }
}

} // namespace oru::varnel
