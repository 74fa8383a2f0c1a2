#include "filters/SSBOptimizedFilterCPU.h"

#include "assert/Assert.h"
#include "filters/SSBSmoothing.h"
#include "filters/ThreadScratch.h"
#include "filters/SourceRegion.h"
#include "filters/TileRows.h"
#include "imaging/RawImageStorage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

bool usesSimd(const FilterData& data)
{
    return ssbUsesSimd(data.parameterValues("forceNoSimd")[0]);
}

// The region's rows for the vector path, one at a time: straight from the tile that holds a row
// whole, else pieced together in a row buffer. A copy of the whole region was a megabyte per worker.
template <std::uint32_t PF>
struct RegionRows
{
    using Sample = typename imaging::PixelFormatTraits<PF>::DataType;
    static constexpr int Channels = imaging::PixelFormatTraits<PF>::NumChannels;

    decltype(std::declval<const CPUFilter::Task&>().template inputIterator<PF>(
        0, std::declval<const std::vector<CPUTileGrid>&>(), std::declval<const std::vector<Vec2i>&>())) in;
    Recti rect;
    Sample* buffer;

    static const void* row(void* context, std::int32_t y)
    {
        auto& self = *static_cast<RegionRows*>(context);
        const Recti& r = self.rect;
        self.in.moveTo(r.mins.x, y);
        if (self.in.runLength() >= r.width())
            return self.in.pixel();
        Sample* out = self.buffer;
        for (std::int32_t x = r.mins.x; x < r.maxs.x;) {
            self.in.moveTo(x, y);
            const std::int32_t run = std::min(self.in.runLength(), r.maxs.x - x);
            Sample* to = out + std::int64_t(x - r.mins.x) * Channels;
            if (run <= 0) {
                // Not held by the grid (never within the rectangle the task asked for).
                std::fill_n(to, Channels, Sample(0));
                ++x;
                continue;
            }
            std::memcpy(to, self.in.pixel(), sizeof(Sample) * std::size_t(run) * Channels);
            x += run;
        }
        return out;
    }
};

template <std::uint32_t PF>
void run(const CPUFilter::Task& task, SsbInput layout, bool simd, const std::vector<CPUTileGrid>& sources,
         const std::vector<Vec2i>& offsets, const Recti& region, std::uint16_t* dst, std::int64_t dstStride)
{
    const Vec2i size = task.info().layout.imageSize;
    if (simd) {
        // The kernel takes the job's first two slots.
        const Scratch<typename RegionRows<PF>::Sample> buffer(
            ScratchSlot::Job2, std::size_t(std::max(region.width(), 0)) * RegionRows<PF>::Channels);
        RegionRows<PF> rows{task.inputIterator<PF>(0, sources, offsets), region, buffer.data()};
        SsbSource src{nullptr, 0, region, layout};
        src.row = &RegionRows<PF>::row;
        src.rowContext = &rows;
        ssbComputeSimd(src, size, task.info().rect, dst, dstStride);
        return;
    }
    const SourceRegion<PF> in = copySourceRegion<PF>(task, 0, sources, offsets, region);
    const SsbSource src{in.data(), in.stride, region, layout};
    ssbComputeScalar(src, size, task.info().rect, dst, dstStride);
}

} // namespace

SSBOptimizedFilterCPU::SSBOptimizedFilterCPU(bool cacheTiles) : CPUFilter(0, cacheTiles)
{
    addSource("inputImage");
    const float def = 0.0f, lo = 0.0f, hi = 1.0f;
    addParameter("forceNoSimd", 1, &def, &lo, &hi);
}

imaging::Image::Ptr SSBOptimizedFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(false);
        return {};
    }
    // Tiles twice the usual width: the first two passes also work out 56 and 28 pixels around a tile,
    // which makes 512 x 256 tiles a tenth less work than 256-pixel squares. Taller tiles kept twice
    // the rows of the smoothed picture alive while a file was written; wider ones outgrow the caches.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources) * math::Vec2i(2, 1),
                                   imaging::PfRGB16);
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr SSBOptimizedFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti SSBOptimizedFilterCPU::ImageSource::sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                     int32_t i, const Recti& dst)
{
    if (i != 0 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    return ssbInputRect(usesSimd(data), sourceSizes[0], dst);
}

void SSBOptimizedFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                               const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                               const std::vector<Recti>& sourceRects,
                                               const std::vector<Vec2i>& sourceOffsets)
{
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0) || sourceRects.empty()) {
        ORU_ASSERT(false);
        return;
    }
    // The same choice as the source rectangle's, from the same snapshot, so the margins agree.
    const bool simd = usesSimd(filterData);
    const Recti region(sourceRects[0].mins + sourceOffsets[0], sourceRects[0].maxs + sourceOffsets[0]);
    // Both paths write every pixel of the tile from a non-empty region.
    auto out = region.empty() ? rows::target<imaging::PfRGB16>(destinationTile)
                              : rows::filledTarget<imaging::PfRGB16>(destinationTile);
    std::uint16_t* dst = out->pixelAt(0, 0);
    const std::int64_t stride = std::int64_t(out->stride());
    // The first tile's format decides the view of all tiles.
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        run<imaging::PfRGB8>(*this, SsbInput::Rgb8, simd, sources, sourceOffsets, region, dst, stride);
        break;
    case imaging::PfRGB16:
        run<imaging::PfRGB16>(*this, SsbInput::Rgb16, simd, sources, sourceOffsets, region, dst, stride);
        break;
    default:
        run<imaging::PfRGBA32F>(*this, SsbInput::Rgba32F, simd, sources, sourceOffsets, region, dst, stride);
    }
}

} // namespace oru::filtering
