/*
 * Runs the column blur tile by tile. For each destination tile, sourceRect requests the input
 * widened to whole columns, and Task::computeTiles picks a kernel by mode. The kernel methods all
 * end in blurRows, which copies one source row at a time into a float buffer and lets
 * columnBlurRow do the arithmetic. sourceRect and blurRows both derive their horizontal range from
 * columnBlurInputSpan and must go on doing so, or a row would be read outside the area that was
 * requested.
 */
#include "filters/ColumnBlurFilter.h"

#include "assert/Assert.h"
#include "filters/ColumnFilterKernels.h"
#include "filters/TileRows.h"

#include <algorithm>
#include <vector>

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

// The parameter called sigma2 holds sigma itself: columnBlurRow squares it for the Gaussian
// kernels and truncates it to a whole radius for the box. The parameters are looked up by these
// exact names when a tile is computed, so a rename must be carried to those lookups.
ColumnBlurFilterBaseCPU::ColumnBlurFilterBaseCPU(bool cacheTiles, int32_t blurMode, bool left)
    : CPUFilter(0, cacheTiles), _left(left), _blurMode(blurMode)
{
    addSource("inputImage");
    const float w = 64, wMin = 4, wMax = 256;
    addParameter("histogramWidth", 1, &w, &wMin, &wMax, 1);
    const float s = 20, sMin = 0.5f, sMax = 200;
    addParameter("sigma2", 1, &s, &sMin, &sMax, 0);
}

imaging::Image::Ptr ColumnBlurFilterBaseCPU::createImageSource(const ImageList& sources)
{
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources), _left,
                                   _blurMode);
    return imaging::Image::create(source->selfPointer());
}

// The result is declared as RGBA16F, whereas blurRows reads and writes through RGBA32F iterators,
// so the kernels work in full float precision.
ColumnBlurFilterBaseCPU::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                                  const ImageList& sources, const Vec2i& tileSize, bool left,
                                                  int32_t blurMode)
    : CPUFilter::ImageSource(filter, size, sources, tileSize, imaging::PfRGBA16F), _left(left), _blurMode(blurMode)
{
}

FilterTask::Ptr ColumnBlurFilterBaseCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _left, _blurMode));
}

Recti ColumnBlurFilterBaseCPU::ImageSource::sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                       int32_t i, const Recti& dst)
{
    // The filter has one input, so an index other than 0, or an empty size list, yields an empty
    // rectangle.
    if (i != 0 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    const float* w = data.parameterValues("histogramWidth");
    ORU_ASSERT_MSG(w, "param");
    int32_t x0 = dst.mins.x, x1 = dst.maxs.x;
    // The kernels can reach any pixel of the column that holds the destination pixel, so whole
    // columns are requested whatever sigma is. The fallback of 64 equals the parameter's default.
    columnBlurInputSpan(w ? w[0] : 64.0f, dst.mins.x, dst.maxs.x, x0, x1);
    const Recti ret(Vec2i(x0, dst.mins.y), Vec2i(x1, dst.maxs.y));
    const Recti inside = ret & Recti(sourceSizes[0]);
    ORU_ASSERT_MSG(ret == inside, "ret == (ret & Recti(sourceSizes[sourceIndex]))");
    // A source whose width is not whole columns: its last column is read as far as it goes.
    return inside;
}

void ColumnBlurFilterBaseCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                 const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                                 const std::vector<Recti>&, const std::vector<Vec2i>& sourceOffsets)
{
    ORU_ASSERT(sources.size() == 1);
    if (sources.size() != 1)
        return;
    switch (_blurMode) {
    case 0: blurGaussianPadded(destinationTile, sources, filterData, sourceOffsets); break;
    case 1: blurGaussianInColumn(destinationTile, sources, filterData, sourceOffsets); break;
    case 2: blurBox(destinationTile, sources, filterData, sourceOffsets); break;
    default: break; // an unknown mode leaves the tile unwritten
    }
}

// The three blur methods are virtual and differ only in the mode they pass to blurRows, so a
// subclass can replace one kernel and keep the dispatch in computeTiles.
void ColumnBlurFilterBaseCPU::Task::blurGaussianPadded(const ImageTile::Ptr& destinationTile,
                                                       const std::vector<CPUTileGrid>& sources,
                                                       const FilterData& filterData,
                                                       const std::vector<Vec2i>& sourceOffsets)
{
    blurRows(int32_t(ColumnBlurMode::GaussianPadded), destinationTile, sources, filterData, sourceOffsets);
}

void ColumnBlurFilterBaseCPU::Task::blurGaussianInColumn(const ImageTile::Ptr& destinationTile,
                                                         const std::vector<CPUTileGrid>& sources,
                                                         const FilterData& filterData,
                                                         const std::vector<Vec2i>& sourceOffsets)
{
    blurRows(int32_t(ColumnBlurMode::GaussianInColumn), destinationTile, sources, filterData, sourceOffsets);
}

void ColumnBlurFilterBaseCPU::Task::blurBox(const ImageTile::Ptr& destinationTile,
                                            const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                            const std::vector<Vec2i>& sourceOffsets)
{
    blurRows(int32_t(ColumnBlurMode::Box), destinationTile, sources, filterData, sourceOffsets);
}

void ColumnBlurFilterBaseCPU::Task::blurRows(int32_t mode, const ImageTile::Ptr& destinationTile,
                                             const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                             const std::vector<Vec2i>& sourceOffsets)
{
    const float* w = filterData.parameterValues("histogramWidth");
    const float* sigma = filterData.parameterValues("sigma2");
    // Both parameters are needed; if either is missing, the tile is left unwritten.
    const float* param = w && sigma ? w : nullptr;
    ORU_ASSERT(param);
    if (!param)
        return;
    const Recti& rect = info().rect;
    int32_t srcX0 = 0, srcX1 = 0;
    columnBlurInputSpan(w[0], rect.mins.x, rect.maxs.x, srcX0, srcX1);
    // The span ends on a column boundary, which may lie beyond the image. With columns of 64 and a
    // source 1000 pixels wide, the last span ends at 1024 and is cut to 1000; columnBlurRow skips
    // taps outside the range it is given.
    srcX1 = std::min(srcX1, info().sourceLayouts[0].imageSize.x);
    srcX0 = std::max(srcX0, 0);
    // Four floats per pixel, reused for every row. The max keeps an empty or inverted span from
    // turning into a huge unsigned size.
    std::vector<float> src(size_t(std::max(srcX1 - srcX0, 0)) * 4);
    auto in = inputIterator<imaging::PfRGBA32F>(0, sources, sourceOffsets);
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        // The buffer's first pixel is srcX0, not image column 0, which is why srcX0 is passed on
        // with it. Source and destination share the same y, as the blur has no vertical part.
        rows::read(in, srcX0, srcX1, y, src.data());
        columnBlurRow(mode, _left, w[0], sigma[0], src.data(), srcX0, srcX1, rows::row(out, rect.mins.x, y),
                      rect.mins.x, rect.maxs.x);
    }
}

// The raw pointer is not kept here: callers hold the filter through the returned reference.
FilterReference ColumnBlurFilterCPU::create(bool cacheTiles, int32_t blurMode)
{
    return (new ColumnBlurFilterCPU(cacheTiles, blurMode))->sharedFromThis();
}

FilterReference ColumnLeftBlurFilterCPU::create(bool cacheTiles, int32_t blurMode)
{
    return (new ColumnLeftBlurFilterCPU(cacheTiles, blurMode))->sharedFromThis();
}

} // namespace oru::filtering
