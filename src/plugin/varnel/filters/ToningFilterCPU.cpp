#include "plugin/varnel/filters/ToningFilterCPU.h"

#include "assert/Assert.h"
#include "plugin/varnel/filters/ToningLookupTables.h"

#include <algorithm>
#include <vector>

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

void toneRow(const float* saturationTable, const float* hueTable, float maxStrength, const float* in, float* out,
             int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const Rgb t = tonePixel(saturationTable, hueTable, maxStrength, in[0], in[1], in[2]);
        out[0] = t.r;
        out[1] = t.g;
        out[2] = t.b;
        out[3] = 1.0f;
    }
}

ToningFilterCPU::ToningFilterCPU(bool cacheTiles) : filtering::CPUFilter(0, cacheTiles) {
    addSource("inputImage");
    declareToningParameters(*this);
}

imaging::Image::Ptr ToningFilterCPU::createImageSource(const ImageList& sources) {
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0]) return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   static_cast<imaging::PixelFormat>(imaging::PfRGBA16F));
    return imaging::Image::create(source->selfPointer());
}

filtering::FilterTask::Ptr ToningFilterCPU::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti ToningFilterCPU::ImageSource::sourceRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                                               const Recti& dst) {
    ORU_ASSERT(i == 0);
    return dst;
}

void ToningFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                         const std::vector<filtering::CPUTileGrid>& sources,
                                         const filtering::FilterData& filterData, const std::vector<Recti>&,
                                         const std::vector<Vec2i>& sourceOffsets) {
    if (!destinationTile || sources.empty()) {
        ORU_ASSERT(false);
        return;
    }
    const ToningValues values = toningValuesOf(filterData);
    // Each task builds its own tables, so tiles run in parallel without sharing.
    std::vector<float> saturation(kToningTableSize), hue(kToningTableSize);
    const ToningTableFunctions functions(values);
    functions.fillSaturation(saturation.data());
    functions.fillHue(hue.data());
    const float maxStrength = std::max(values.strengthLow * 0.01f, values.strengthHigh * 0.01f);

    auto in = inputIterator<imaging::PfRGBA32F>(0, sources, sourceOffsets);
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    const Recti& rect = info().rect;
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        for (int32_t x = rect.mins.x; x < rect.maxs.x;) {
            // Whole runs up to the next seam of either grid.
            const int32_t run = std::min({in.runLength(), out.runLength(), rect.maxs.x - x});
            if (run <= 0) break;
            toneRow(saturation.data(), hue.data(), maxStrength, in.pixel(), out.pixel(), run);
            x += run;
            in.moveTo(x, y);
            out.moveTo(x, y);
        }
    }
}

} // namespace oru::varnel
