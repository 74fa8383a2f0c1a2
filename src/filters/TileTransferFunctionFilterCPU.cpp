/*
 * Applies per-tile curves to an image of the size they were built for, entirely in float. The
 * image source works out which curves a destination rectangle needs, and the task repeats that
 * calculation through transferRegion before it reads them, so the region read is the region
 * requested. Pixels and curves are both unpacked into plain float buffers, and tileTransferRect
 * does the blending. The parameter declaration, the input check, the grid lookup and the curve
 * reader are shared with other filters of this family.
 */
#include "filters/TileTransferFunctionFilterCPU.h"

#include "assert/Assert.h"
#include "filters/TileRows.h"
#include "filters/TileTransfer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace oru::filtering {

using math::Recti;
using math::Vec2i;

void declareTileTransferFunctionParameters(FilterData& filter)
{
    // Image first, curves second: the rectangle functions and readTransferCurves use the indices 0
    // and 1.
    filter.addSource("inputImage");
    filter.addSource("transferFunctions");
    // The smallest tile is 0.02 here, while the full-resolution variant goes down to 0.005.
    const float ts[2] = {0.02f, 0.02f}, tsMin[2] = {0.02f, 0.02f}, tsMax[2] = {1, 1};
    filter.addParameter("tileSize", 2, ts, tsMin, tsMax, 0);
    const float hw = 64, hwMin = 4, hwMax = 256;
    filter.addParameter("histogramWidth", 1, &hw, &hwMin, &hwMax, 1);
    const float ss = 4, ssMin = 1, ssMax = 8;
    filter.addParameter("structureStrength", 1, &ss, &ssMin, &ssMax, 0);
    const float sp = 1, spMin = 0, spMax = 2;
    filter.addParameter("structureSpread", 1, &sp, &spMin, &spMax, 0);
}

bool isCurveImageInput(int32_t i, const std::vector<Vec2i>& sourceSizes)
{
    if (i == 1 && sourceSizes.size() >= 2)
        return true;
    // Returning false after the assertion lets callers answer with an empty rectangle instead of
    // indexing sourceSizes[1].
    ORU_ASSERT(false);
    return false;
}

bool transferGrid(const FilterData& data, Vec2i imageSize, Vec2i& tileSize, int32_t& histogramWidth)
{
    const float* ts = data.parameterValues("tileSize");
    const float* hw = data.parameterValues("histogramWidth");
    // The output arguments stay untouched on failure, so callers must test the result before using
    // them.
    if (!ts || !hw)
        return false;
    tileSize = transferTileSize(imageSize, ts[0], ts[1]);
    histogramWidth = int32_t(hw[0]);
    return true;
}

namespace {

// Floor division for coordinates that may be negative: -1 / 100 is 0 in C++, but the pixel at -1
// belongs to tile -1.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The curves of the destination's tiles with two tiles of margin, the tile indices clamped to the
// tiles the curve image holds: a curve image with fewer tiles than the grid lends its edge tiles,
// and those must be inside the region that is read.
Recti transferRegion(Vec2i tile, int32_t histogramWidth, Vec2i transferSize, const Recti& dst)
{
    const int64_t hw = std::max(histogramWidth, 1);
    // Index of the last whole curve. A curve image narrower than one curve would give -1; the max
    // turns that into 0, so the clamps below have a valid range.
    const int64_t lastX = std::max<int64_t>(transferSize.x / hw - 1, 0), lastY = std::max(transferSize.y - 1, 0);
    // With 100 pixel tiles, 64 entries, a curve image 640 wide and a destination from x = 512 to
    // 768, c0 is 5 - 2 = 3.
    const int64_t c0 = std::clamp<int64_t>(floorDiv(dst.mins.x, tile.x) - 2, 0, lastX);
    // Inclusive index, hence + 1 and not + 2: the double negation rounds 768 / 100 up to 8, the
    // last tile touched is 7, and two more make 9. The region then spans columns 64 * 3 = 192 to
    // 64 * 10 = 640.
    const int64_t c1 = std::clamp<int64_t>(-floorDiv(-dst.maxs.x, tile.x) + 1, 0, lastX);
    const int64_t r0 = std::clamp<int64_t>(floorDiv(dst.mins.y, tile.y) - 2, 0, lastY);
    const int64_t r1 = std::clamp<int64_t>(-floorDiv(-dst.maxs.y, tile.y) + 1, 0, lastY);
    // Limits the end to the curve image, which matters if it holds less than one whole curve.
    const int64_t x1 = std::min<int64_t>(transferSize.x, hw * (c1 + 1)), y1 = std::min<int64_t>(transferSize.y, r1 + 1);
    // An empty curve image ends here, since its region would start at or after its end.
    if (hw * c0 >= x1 || r0 >= y1)
        return Recti();
    return Recti(Vec2i(int32_t(hw * c0), int32_t(r0)), Vec2i(int32_t(x1), int32_t(y1)));
}

} // namespace

TileTransferFunctionFilterCPU::TileTransferFunctionFilterCPU(int32_t transferMode, int32_t outputMode,
                                                             bool cacheTiles)
    : CPUFilter(0, cacheTiles), _transferMode(transferMode), _outputMode(outputMode)
{
    declareTileTransferFunctionParameters(*this);
}

FilterReference TileTransferFunctionFilterCPU::create(int32_t transferMode, int32_t outputMode, bool cacheTiles)
{
    return (new TileTransferFunctionFilterCPU(transferMode, outputMode, cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr TileTransferFunctionFilterCPU::createImageSource(const ImageList& sources)
{
    // computeTiles writes the same two formats, PfRed32F for mode 1 and PfRGBA32F otherwise; the
    // choices must stay in step.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   _outputMode == 1 ? imaging::PfRed32F : imaging::PfRGBA32F, _transferMode,
                                   _outputMode);
    return imaging::Image::create(source->selfPointer());
}

TileTransferFunctionFilterCPU::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                                        const ImageList& sources, const Vec2i& tileSize,
                                                        imaging::PixelFormat pixelFormat, int32_t transferMode,
                                                        int32_t outputMode)
    : CPUFilter::ImageSource(filter, size, sources, tileSize, pixelFormat), _transferMode(transferMode),
      _outputMode(outputMode)
{
}

FilterTask::Ptr TileTransferFunctionFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _transferMode, _outputMode));
}

Recti TileTransferFunctionFilterCPU::ImageSource::sourceRect(const FilterData& data,
                                                             const std::vector<Vec2i>& sourceSizes, int32_t i,
                                                             const Recti& dst)
{
    if (i == 0)
        return dst;
    Vec2i tile;
    int32_t hw = 0;
    // The size check has to come first, because the second call already reads sourceSizes[0].
    if (!isCurveImageInput(i, sourceSizes) || !transferGrid(data, sourceSizes[0], tile, hw))
        return Recti();
    const Recti ret = transferRegion(tile, hw, sourceSizes[1], dst);
    ORU_ASSERT(ret.xmin() < sourceSizes[1].x);
    ORU_ASSERT(ret.ymin() < sourceSizes[1].y);
    return ret;
}

void TileTransferFunctionFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                                       const std::vector<CPUTileGrid>& sources,
                                                       const FilterData& filterData,
                                                       const std::vector<Recti>& sourceRects,
                                                       const std::vector<Vec2i>& sourceOffsets)
{
    if (sources.size() != 2 || sourceRects.size() != 2)
        return;
    const float* ts = filterData.parameterValues("tileSize");
    const float* hw = filterData.parameterValues("histogramWidth");
    const float* strength = filterData.parameterValues("structureStrength");
    const float* spread = filterData.parameterValues("structureSpread");
    // If any parameter is missing, the task returns before it touches the destination tile.
    if (!ts || !hw || !strength || !spread)
        return;
    const auto* source = static_cast<const GenericCPUFilter::ImageSource*>(imageSource());
    const Vec2i inputSize = source->sourceSizes()[0];
    const Vec2i transferSize = source->sourceSizes()[1];

    TileTransferSettings s;
    s.transferMode = _transferMode;
    s.outputMode = _outputMode;
    s.histogramWidth = int32_t(hw[0]);
    // Uses the full input size, not the task's rectangle, so that every task of an image agrees on
    // the tile borders.
    const Vec2i tile = transferTileSize(inputSize, ts[0], ts[1]);
    s.tileW = float(tile.x);
    s.tileH = float(tile.y);
    s.structureStrength = strength[0];
    s.structureSpread = spread[0];

    const Recti& rect = info().rect;
    std::vector<float> pixels;
    // Converts to four packed floats per pixel whatever the stored format, which is why the stride
    // passed below is width * 4.
    rows::readRect<imaging::PfRGBA32F>(*this, 0, sources, sourceOffsets, rect, pixels);

    // The same rectangle the image source asked for, in transfer-image coordinates.
    const Recti region = transferRegion(tile, s.histogramWidth, transferSize, rect);
    // The result points into buffers of this thread, so it must be used up before
    // readTransferCurves runs here again.
    const TransferRegion transfer = readTransferCurves(*this, sources, sourceOffsets, region, transferSize);

    // The destination tile is the task's rectangle.
    if (_outputMode == 1) {
        auto out = rows::target<imaging::PfRed32F>(destinationTile);
        tileTransferRect(s, pixels.data(), int64_t(rect.width()) * 4, rect, transfer, out->line(0),
                         int64_t(out->stride()));
    } else {
        auto out = rows::target<imaging::PfRGBA32F>(destinationTile);
        tileTransferRect(s, pixels.data(), int64_t(rect.width()) * 4, rect, transfer, out->line(0),
                         int64_t(out->stride()));
    }
}

// Reads the region as RGBA and keeps the first of every four floats. Pixel k of the region starts
// at rgba[4 * k], so curves is packed row by row with one float per entry.
TransferRegion readTransferCurves(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                                  const std::vector<Vec2i>& sourceOffsets, const Recti& region, Vec2i transferSize)
{
    // Per-thread buffers: a fresh set for every tile cost page faults and zeroing.
    thread_local std::vector<float> rgba, curves;
    rows::readRect<imaging::PfRGBA32F>(task, 1, sources, sourceOffsets, region, rgba);
    // Resizing may move the buffer, so data from an earlier call on this thread is no longer valid
    // afterwards.
    curves.resize(rgba.size() / 4);
    for (size_t k = 0; k < curves.size(); ++k)
        curves[k] = rgba[k * 4];
    TransferRegion transfer;
    transfer.data = curves.data();
    // The packed copy has no padding, so a row is exactly as long as the region is wide.
    transfer.stride = region.width();
    // The data begins at the region's corner, not at the corner of the curve image; a reader has
    // to subtract the region's origin from its coordinates.
    transfer.rect = region;
    transfer.imageSize = transferSize;
    return transfer;
}

} // namespace oru::filtering
