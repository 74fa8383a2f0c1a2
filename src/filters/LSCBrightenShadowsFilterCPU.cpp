/*
 * Runs the shadow brightening on the CPU, tile by tile. createImageSource fixes the result's
 * format to that of the picture, computeTiles turns this runtime format into a template argument,
 * and brightenRows walks the tile, handing each row of picture and local-contrast samples to
 * brightenShadowsRow. The GPU twin shares declareBrightenShadowsParameters.
 */
#include "filters/LSCBrightenShadowsFilterCPU.h"

#include "assert/Assert.h"
#include "filters/BrightenShadows.h"
#include "filters/PointImageSource.h"
#include "filters/TileRows.h"

#include <vector>

namespace oru::filtering {

using math::Recti;
using math::Vec2i;

// The order of the sources is part of the contract: brightenRows reads the picture as index 0 and
// the local-contrast image as index 1. Strength is one float, 0.5 by default, between 0 and 1.
void declareBrightenShadowsParameters(FilterData& filter)
{
    filter.addSource("inputImage");
    filter.addSource("lscImage");
    const float s = 0.5f, sMin = 0, sMax = 1;
    filter.addParameter("strength", 1, &s, &sMin, &sMax, 0);
}

LSCBrightenShadowsFilterCPU::LSCBrightenShadowsFilterCPU(bool cacheTiles) : CPUFilter(0, cacheTiles)
{
    declareBrightenShadowsParameters(*this);
}

FilterReference LSCBrightenShadowsFilterCPU::create(bool cacheTiles)
{
    return (new LSCBrightenShadowsFilterCPU(cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr LSCBrightenShadowsFilterCPU::createImageSource(const ImageList& sources)
{
    // Without a first source there is no format to copy, so PfRGBA32F stands in.
    const imaging::PixelFormat format =
        sources.empty() || !sources[0] ? imaging::PfRGBA32F : sources[0]->source()->pixelFormat();
    auto* source = new PointImageSource<Task>(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                              format);
    return imaging::Image::create(source->selfPointer());
}

namespace {

// PF and layout must describe the same format: PF shapes the buffer and the iterators, while
// layout is what brightenShadowsRow is told. The local-contrast image is read as one float per
// pixel whatever PF is.
template <std::uint32_t PF>
void brightenRows(const CPUFilter::Task& task, BrightenShadowsLayout layout, const imaging::ImageTile::Ptr& dst,
                  const std::vector<CPUTileGrid>& sources, const std::vector<Vec2i>& sourceOffsets, float strength)
{
    const Recti& rect = task.info().rect;
    // Both buffers hold one row and are overwritten for each y. A row 256 pixels wide needs 1024
    // samples for a four-channel picture, but 256 local-contrast values.
    std::vector<typename TiledInputIterator<PF>::Sample> in(size_t(rect.width()) * TiledInputIterator<PF>::Channels);
    std::vector<float> lsc(size_t(rect.width()));
    auto image = task.inputIterator<PF>(0, sources, sourceOffsets);
    auto local = task.inputIterator<imaging::PfRed32F>(1, sources, sourceOffsets);
    auto out = rows::target<PF>(dst);
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        rows::read(image, rect.mins.x, rect.maxs.x, y, in.data());
        rows::read(local, rect.mins.x, rect.maxs.x, y, lsc.data());
        brightenShadowsRow(layout, in.data(), lsc.data(), strength, out->line(y - rect.mins.y), rect.width());
    }
}

} // namespace

void LSCBrightenShadowsFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                                     const std::vector<CPUTileGrid>& sources,
                                                     const FilterData& filterData, const std::vector<Recti>&,
                                                     const std::vector<Vec2i>& sourceOffsets)
{
    const float* strength = filterData.parameterValues("strength");
    // Both sources are needed for every pixel; if one or the strength is missing, the destination
    // tile is left as it was.
    if (sources.size() != 2 || !strength)
        return;
    // The destination has the input's format.
    switch (destinationTile->pixelFormat()) {
    case imaging::PfRGB8:
        // Each case has to name the same format twice, as template argument and as layout, because
        // nothing here derives one from the other.
        brightenRows<imaging::PfRGB8>(*this, BrightenShadowsLayout::Rgb8, destinationTile, sources, sourceOffsets,
                                      strength[0]);
        break;
    case imaging::PfRGB16:
        brightenRows<imaging::PfRGB16>(*this, BrightenShadowsLayout::Rgb16, destinationTile, sources, sourceOffsets,
                                       strength[0]);
        break;
    case imaging::PfRGBA8:
        brightenRows<imaging::PfRGBA8>(*this, BrightenShadowsLayout::Rgba8, destinationTile, sources, sourceOffsets,
                                       strength[0]);
        break;
    case imaging::PfRGBA16:
        brightenRows<imaging::PfRGBA16>(*this, BrightenShadowsLayout::Rgba16, destinationTile, sources,
                                        sourceOffsets, strength[0]);
        break;
    default:
        // After the assertion, any format without a case is handled with four float channels.
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGBA32F");
        brightenRows<imaging::PfRGBA32F>(*this, BrightenShadowsLayout::Rgba32F, destinationTile, sources,
                                         sourceOffsets, strength[0]);
        break;
    }
}

} // namespace oru::filtering
