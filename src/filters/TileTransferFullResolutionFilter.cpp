/*
 * Applies per-tile curves from source 1 to the full-size image in source 0 with a shader, and
 * pairs that shader filter with a CPU twin behind an automatic switch. The constructor fixes the
 * shader variant and output format, while the uniforms are worked out per task from the filter
 * data and the size of source 0. The image source translates rectangles both ways between the
 * image and the curve table, where a tile takes histogramWidth columns and one row. Uniforms and
 * rectangle mapping both build the tile grid from fullResolutionSettings, so they must keep using
 * the same arguments to agree on tile borders.
 */
#include "filters/TileTransferFullResolutionFilter.h"

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/TileTransfer.h"
#include "filters/TileTransferFullResolutionFilterCPU.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace oru::filtering {

using math::Recti;
using math::Vec2i;

namespace {

// Falls back to 1 x 1 when the task has no image source, so callers still get a non-zero size.
Vec2i imageSizeOf(const ShaderFilterTask& task)
{
    const TiledFilter::ImageSource* source = task.info(0).imageSource;
    return source ? source->sourceSizes()[0] : Vec2i(1, 1);
}

FullTileGrid gridOf(const ShaderFilterTask& task, const FilterData& data)
{
    return fullTileGrid(fullResolutionSettings(data, 0, 1, imageSizeOf(task)));
}

// Division truncates towards zero, so one is added only for an inexact quotient with equal signs:
// 7 / 4 gives 2, -7 / 4 stays -1.
int64_t ceilDiv(int64_t a, int64_t b)
{
    return a / b + ((a % b != 0) && ((a < 0) == (b < 0)));
}

// The counterpart rounds down by correcting inexact quotients of mixed sign: -7 / 4 gives -2.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// First and one past the last input position whose original tile index lies in [start, end].
void positionsInTiles(int64_t size, int64_t original, int64_t tile, int64_t start, int64_t end, int32_t& first,
                      int32_t& last)
{
    first = 0;
    last = 0;
    // The tile index never falls as i grows, so the first hit from each end is the bound. With
    // size 100, original 400, tile 100 and tiles 1 to 2, this gives first 25 and last 75. The
    // 64-bit product keeps i * original from overflowing for large images.
    for (int64_t i = 0; i < size; ++i)
        if (i * original / size / tile >= start) {
            first = int32_t(i);
            break;
        }
    for (int64_t i = size - 1; i >= 0; --i)
        if (i * original / size / tile <= end) {
            last = int32_t(i + 1);
            break;
        }
}

} // namespace

TileTransferFullResolutionFilterGPU::TileTransferFullResolutionFilterGPU(int32_t options, int32_t outputMode,
                                                                         bool cacheTiles)
    : ShaderFilterGT(cacheTiles, "filters/tiletransferfullresolution",
                     outputMode == 1 ? imaging::PfRed16F : imaging::PfRGBA16F),
      _outputMode(outputMode)
{
    declareTileTransferFullResolutionParameters(*this);
    // Bits 2 and 4 are independent, so options 6 turns on both; other bits have no effect here.
    setShaderProperty("APPLY_STRUCTURE", (options & 2) ? 1 : 0);
    setShaderProperty("BILINEAR_INTERPOLATION", (options & 4) ? 1 : 0);
    setShaderProperty("TILE_TRANSFER_OUTPUT", outputMode == 1 ? 1 : 0);
    addUniformParameter("tileSize", "tileSize");
    addUniformParameter("histogramWidth", "histogramWidth");
    // The lambda ignores the bound tileSize value and reads the size from the task instead.
    addUniformParameter(
        "imageSize", "tileSize",
        [](const Values&, const ShaderFilterTask& task, const FilterData&) {
            const Vec2i size = imageSizeOf(task);
            return Values{float(size.x), float(size.y), 0.0f, 0.0f};
        },
        2);
    addUniformParameter(
        "originalImageSize", "originalWidth",
        [](const Values&, const ShaderFilterTask&, const FilterData& data) {
            // Either parameter may be absent; its component then becomes 0.
            const float* w = data.parameterValues("originalWidth");
            const float* h = data.parameterValues("originalHeight");
            return Values{w ? w[0] : 0.0f, h ? h[0] : 0.0f, 0.0f, 0.0f};
        },
        2);
    addUniformParameter("structureStrength", "structureStrength");
    addUniformParameter("structureSpread", "structureSpread");
    addUniformParameter(
        "fullTileSize", "tileSize",
        [](const Values&, const ShaderFilterTask& task, const FilterData& data) {
            const FullTileGrid g = gridOf(task, data);
            return Values{float(g.tileW), float(g.tileH), 0.0f, 0.0f};
        },
        2);
    // The last tile index per axis; -1 without an original size, so no tile is read.
    addUniformParameter(
        "fullTileNum", "tileSize",
        [](const Values&, const ShaderFilterTask& task, const FilterData& data) {
            const FullTileGrid g = gridOf(task, data);
            return Values{float(g.lastX), float(g.lastY), 0.0f, 0.0f};
        },
        2);
    addUniformParameter("selectedChannel", "selectedChannel");
}

FilterReference TileTransferFullResolutionFilterGPU::create(int32_t options, int32_t outputMode, bool cacheTiles)
{
    return (new TileTransferFullResolutionFilterGPU(options, outputMode, cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr TileTransferFullResolutionFilterGPU::createImageSource(const ImageList& sources)
{
    // Computed once, because both the result size and the tile limit depend on it.
    const std::vector<Vec2i> sizes = sizesOf(sources);
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes), pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

Recti TileTransferFullResolutionFilterGPU::ImageSource::getInputRect(const FilterData& data,
                                                                     const std::vector<Vec2i>& sourceSizes,
                                                                     int32_t i, const Recti& dst)
{
    if (i == 0)
        return dst;
    // Only source 1 gets past this check, and it needs both sizes: source 0 for the grid, source 1
    // for the curve table.
    if (i != 1 || sourceSizes.size() < 2) {
        ORU_ASSERT(false);
        return Recti();
    }
    return fullResolutionInputRect(fullResolutionSettings(data, 0, 1, sourceSizes[0]), dst, sourceSizes[1]);
}

// Works in the opposite direction to getInputRect: given an available part of a source, it finds
// the output that part can fully supply.
Recti TileTransferFullResolutionFilterGPU::ImageSource::getOutputRect(const FilterData& data,
                                                                      const std::vector<Vec2i>& sourceSizes,
                                                                      int32_t i, const Recti& region)
{
    if (i == 0)
        return region;
    if (i != 1 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    const FullResolutionSettings s = fullResolutionSettings(data, 0, 1, sourceSizes[0]);
    const FullTileGrid g = fullTileGrid(s);
    // At least 1, since it is the divisor for the column-to-tile conversion below.
    const int64_t hw = std::max(s.histogramWidth, 1);
    // Only tiles whose columns are all present count. With hw 256 and columns 100 to 1100, tiles 1
    // to 3 are complete; if the grid continues on both sides, dropping one at each end leaves tile
    // 2.
    int64_t startX = ceilDiv(region.mins.x, hw), endX = floorDiv(region.maxs.x, hw) - 1;
    int64_t startY = region.mins.y, endY = region.maxs.y - 1;
    // Tiles on the border of the grid need no neighbour beyond it.
    if (startX > 0)
        ++startX;
    if (endX < g.lastX)
        --endX;
    // A row of the table is a whole tile row, so no rounding was needed before this step.
    if (startY > 0)
        ++startY;
    if (endY < g.lastY)
        --endY;
    const Vec2i size = sourceSizes[0];
    int32_t firstX, lastX, firstY, lastY;
    // Converts the tile range back to pixels of source 0, which may be scaled relative to the
    // original size.
    positionsInTiles(size.x, s.originalWidth, g.tileW, startX, endX, firstX, lastX);
    positionsInTiles(size.y, s.originalHeight, g.tileH, startY, endY, firstY, lastY);
    const Recti ret(Vec2i(std::max(firstX, 0), std::max(firstY, 0)),
                    Vec2i(std::min(lastX, size.x), std::min(lastY, size.y)));
    ORU_ASSERT((ret & Recti(sourceSizes[0])) == ret);
    return ret;
}

TileTransferFullResolutionFilter::TileTransferFullResolutionFilter(int32_t mode, int32_t oneChannelOutput,
                                                                   bool cacheTiles)
    : TileTransferFullResolutionFilter(
          makeTwinFilters<TileTransferFullResolutionFilterGPU, TileTransferFullResolutionFilterCPU>(
              mode, oneChannelOutput, cacheTiles))
{
}

// Taking the pair as one argument lets a single makeTwinFilters call supply both base class
// arguments.
TileTransferFullResolutionFilter::TileTransferFullResolutionFilter(const TwinFilters& twins)
    : GPUAutoSwitchFilter(twins.cpu, twins.gpu, false)
{
}

FilterReference TileTransferFullResolutionFilter::create(int32_t mode, int32_t oneChannelOutput, bool cacheTiles)
{
    return (new TileTransferFullResolutionFilter(mode, oneChannelOutput, cacheTiles))->sharedFromThis();
}

} // namespace oru::filtering
