/*
 * Divides two images channel by channel on the CPU. createImageSource describes a half-float
 * result, and for each tile computeTiles copies the matching rows of both sources into float
 * buffers, from which divideRow writes the quotient straight into the tile.
 */
#include "filters/DivideFilterCPU.h"

#include "filters/ColumnFilterKernels.h"
#include "filters/PointImageSource.h"
#include "filters/TileRows.h"

#include <vector>

namespace oru::filtering {

DivideFilterCPU::DivideFilterCPU(bool cacheTiles) : CPUFilter(0, cacheTiles)
{
    // The order matters: computeTiles fetches the numerator as source 0 and the denominator as
    // source 1.
    addSource("numerator");
    addSource("denominator");
}

FilterReference DivideFilterCPU::create(bool cacheTiles)
{
    return (new DivideFilterCPU(cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr DivideFilterCPU::createImageSource(const ImageList& sources)
{
    auto* source = new PointImageSource<Task>(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                              imaging::PfRGBA16F);
    return imaging::Image::create(source->selfPointer());
}

void DivideFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                         const std::vector<CPUTileGrid>& sources, const FilterData&,
                                         const std::vector<math::Recti>&, const std::vector<math::Vec2i>& sourceOffsets)
{
    ORU_ASSERT(sources.size() == 2);
    // With any other number of sources the tile stays unwritten.
    if (sources.size() != 2)
        return;
    const math::Recti& rect = info().rect;
    const size_t n = size_t(rect.width()) * 4;
    // One row of RGBA floats each, reused for every row of the tile.
    std::vector<float> numerator(n), denominator(n);
    auto num = inputIterator<imaging::PfRGBA32F>(0, sources, sourceOffsets);
    auto den = inputIterator<imaging::PfRGBA32F>(1, sources, sourceOffsets);
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        rows::read(num, rect.mins.x, rect.maxs.x, y, numerator.data());
        rows::read(den, rect.mins.x, rect.maxs.x, y, denominator.data());
        // The kernel's small offset keeps a zero denominator finite: 0 / 0 gives 0, while 0.5 /
        // 0.5 gives about 0.99998.
        divideRow(numerator.data(), denominator.data(), rows::row(out, rect.mins.x, y), rect.width());
    }
}

} // namespace oru::filtering
