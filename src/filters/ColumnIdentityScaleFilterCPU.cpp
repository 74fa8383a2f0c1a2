/*
 * Runs the bin-centre scaling on the CPU, one row at a time. createImageSource sets up a
 * half-float image whose tasks call computeTiles, which copies each source row into a float buffer
 * and lets columnIdentityScaleRow write the scaled row into the tile.
 */
#include "filters/ColumnIdentityScaleFilterCPU.h"

#include "filters/ColumnFilterKernels.h"
#include "filters/PointImageSource.h"
#include "filters/TileRows.h"

#include <vector>

namespace oru::filtering {

// The shader twin's constructor calls this too, so both sides agree on the source, the default of
// 64 and the range 4 to 256.
void declareColumnWidth(FilterData& filter)
{
    filter.addSource("inputImage");
    const float w = 64, wMin = 4, wMax = 256;
    filter.addParameter("columnWidth", 1, &w, &wMin, &wMax, 1);
}

ColumnIdentityScaleFilterCPU::ColumnIdentityScaleFilterCPU(bool cacheTiles) : CPUFilter(0, cacheTiles)
{
    declareColumnWidth(*this);
}

FilterReference ColumnIdentityScaleFilterCPU::create(bool cacheTiles)
{
    return (new ColumnIdentityScaleFilterCPU(cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr ColumnIdentityScaleFilterCPU::createImageSource(const ImageList& sources)
{
    auto* source = new PointImageSource<Task>(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                              imaging::PfRGBA16F);
    return imaging::Image::create(source->selfPointer());
}

void ColumnIdentityScaleFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                                      const std::vector<CPUTileGrid>& sources,
                                                      const FilterData& filterData, const std::vector<math::Recti>&,
                                                      const std::vector<math::Vec2i>& sourceOffsets)
{
    ORU_ASSERT(sources.size() == 1);
    const float* w = filterData.parameterValues("columnWidth");
    // Without exactly one source and a width the tile is left unwritten.
    if (sources.size() != 1 || !w)
        return;
    const math::Recti& rect = info().rect;
    std::vector<float> src(size_t(rect.width()) * 4);
    auto in = inputIterator<imaging::PfRGBA32F>(0, sources, sourceOffsets);
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        rows::read(in, rect.mins.x, rect.maxs.x, y, src.data());
        // The kernel needs image x positions, not tile ones, to find the bin: with W = 64, x = 70
        // is bin 6 and is scaled by 6.5 / 64, about 0.102.
        columnIdentityScaleRow(w[0], src.data(), rows::row(out, rect.mins.x, y), rect.mins.x, rect.maxs.x);
    }
}

} // namespace oru::filtering
