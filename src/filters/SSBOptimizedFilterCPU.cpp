#include "filters/SSBOptimizedFilterCPU.h"

#include "assert/Assert.h"
#include "filters/SSBSmoothing.h"
#include "filters/SourceRegion.h"
#include "filters/TileRows.h"
#include "imaging/RawImageStorage.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

bool usesSimd(const FilterData& data)
{
    return ssbUsesSimd(data.parameterValues("forceNoSimd")[0]);
}

template <std::uint32_t PF>
void run(const CPUFilter::Task& task, SsbInput layout, bool simd, const std::vector<CPUTileGrid>& sources,
         const std::vector<Vec2i>& offsets, const Recti& region, std::uint16_t* dst, std::int64_t dstStride)
{
    const SourceRegion<PF> in = copySourceRegion<PF>(task, 0, sources, offsets, region);
    const SsbSource src{in.data(), in.stride, region, layout};
    const Vec2i size = task.info().layout.imageSize;
    if (simd)
        ssbComputeSimd(src, size, task.info().rect, dst, dstStride);
    else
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
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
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
