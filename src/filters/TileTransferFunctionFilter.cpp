/*
 * Sets up the shader form of the tile transfer and pairs it with the CPU filter behind one
 * switching filter. The GPU constructor turns the modes into shader properties and registers
 * uniforms that are worked out per task from the image size. Its image source translates
 * rectangles both ways between image pixels and the curve image, where each tile takes
 * histogramWidth columns and one row. getInputRect adds two tiles of margin, getOutputRect takes
 * them off again, and an assertion in the first checks it against the second.
 */
#include "filters/TileTransferFunctionFilter.h"

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/TileTransfer.h"
#include "filters/TileTransferFunctionFilterCPU.h"

#include <algorithm>
#include <cstdint>

namespace oru::filtering {

using math::Recti;
using math::Vec2i;

namespace {

// Rounds towards negative infinity, where C++ division truncates towards zero. For -5 / 4 the
// quotient is -1 with a remainder and differing signs, so the result is -2. Coordinates left of
// the image would otherwise land one tile too far right. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Rounds up by negating twice: for 5 / 4, floorDiv(-5, 4) is -2 and the result is 2.
int64_t ceilDiv(int64_t a, int64_t b)
{
    return -floorDiv(-a, b);
}

// Without an image source the size counts as 1 x 1, so that the calculations built on it still
// have a usable size.
Vec2i imageSizeOf(const ShaderFilterTask& task)
{
    const TiledFilter::ImageSource* source = task.info(0).imageSource;
    return source ? source->sourceSizes()[0] : Vec2i(1, 1);
}

Vec2i tileSizeOf(const ShaderFilterTask& task, const FilterData& data)
{
    const float* ts = data.parameterValues("tileSize");
    return ts ? transferTileSize(imageSizeOf(task), ts[0], ts[1]) : Vec2i(1, 1);
}

} // namespace

TileTransferFunctionFilterGPU::TileTransferFunctionFilterGPU(int32_t transferMode, int32_t outputMode, bool cacheTiles)
    : ShaderFilterGT(cacheTiles, "filters/TileTransferFunctionFilter",
                     outputMode == 1 ? imaging::PfRed16F : imaging::PfRGBA16F),
      _outputMode(outputMode)
{
    declareTileTransferFunctionParameters(*this);
    // Modes 1 and 2 share the same transfer and differ only in APPLY_STRUCTURE; any other mode
    // leaves both properties at 0.
    setShaderProperty("TILE_TRANSFER_MODE", transferMode == 1 || transferMode == 2 ? 1 : 0);
    setShaderProperty("APPLY_STRUCTURE", transferMode == 2 ? 1 : 0);
    setShaderProperty("TILE_TRANSFER_OUTPUT", outputMode == 1 ? 1 : 0);
    setShaderProperty("ADD_NOISE", 1);
    // Tiles of at least one pixel, as the CPU twin has them, so the shader never divides by zero.
    addUniformParameter("tileSize", "tileSize", [](const Values&, const ShaderFilterTask& task, const FilterData& data) {
        const Vec2i t = tileSizeOf(task, data);
        return Values{float(t.x), float(t.y), 0.0f, 0.0f};
    });
    addUniformParameter("histogramWidth", "histogramWidth");
    addUniformParameter("structureStrength", "structureStrength");
    addUniformParameter("structureSpread", "structureSpread");
    // Derives the size of the curve grid from the image instead of from the curve input. An image
    // 1000 pixels wide with tiles of 300 has ceilDiv(1000, 300) = 4 columns, and with 64 entries
    // per curve that makes 256. The histogram width is cut to a whole number, as transferGrid
    // does.
    addUniformParameter(
        "histogramImageSize", "tileSize",
        [](const Values&, const ShaderFilterTask& task, const FilterData& data) {
            const Vec2i size = imageSizeOf(task);
            const Vec2i t = tileSizeOf(task, data);
            const float* hw = data.parameterValues("histogramWidth");
            const int64_t columns = ceilDiv(size.x, t.x), rows = ceilDiv(size.y, t.y);
            return Values{float(columns) * (hw ? float(int32_t(hw[0])) : 64.0f), float(rows), 0.0f, 0.0f};
        },
        2);
}

FilterReference TileTransferFunctionFilterGPU::create(int32_t transferMode, int32_t outputMode, bool cacheTiles)
{
    return (new TileTransferFunctionFilterGPU(transferMode, outputMode, cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr TileTransferFunctionFilterGPU::createImageSource(const ImageList& sources)
{
    const std::vector<Vec2i> sizes = sizesOf(sources);
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes), pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

Recti TileTransferFunctionFilterGPU::ImageSource::getInputRect(const FilterData& data,
                                                               const std::vector<Vec2i>& sourceSizes, int32_t i,
                                                               const Recti& dst)
{
    // The image is needed pixel for pixel; only the curve input has a different geometry.
    if (i == 0)
        return dst;
    Vec2i t;
    int32_t histogramWidth = 0;
    // The order counts: the first test guarantees the two sizes read afterwards, and the second
    // fills t and histogramWidth.
    if (!isCurveImageInput(i, sourceSizes) || !transferGrid(data, sourceSizes[0], t, histogramWidth))
        return Recti();
    // With 100 pixel tiles, 64 entries and a destination from x = 0 to 256, the region runs from
    // 64 * (0 - 2) = -128 to 64 * (3 + 2) = 320. Working in 64 bits keeps the products from
    // overflowing before the final cast.
    const int64_t hw = histogramWidth;
    // Unclamped: the framework mirrors what lies beyond the curve image.
    const Recti ret(Vec2i(int32_t(hw * (floorDiv(dst.mins.x, t.x) - 2)), int32_t(floorDiv(dst.mins.y, t.y) - 2)),
                    Vec2i(int32_t(hw * (ceilDiv(dst.maxs.x, t.x) + 2)), int32_t(ceilDiv(dst.maxs.y, t.y) + 2)));
    ORU_ASSERT(ret.xmin() < sourceSizes[1].x);
    ORU_ASSERT(ret.ymin() < sourceSizes[1].y);
    const Recti output_rect = dst;
    // Round trip check: the region must cover the whole destination once the margin is removed. In
    // the example above it gives 100 * (-2 + 2) = 0 to 100 * (5 - 2) = 300, which contains 0 to
    // 256.
    ORU_ASSERT((output_rect & getOutputRect(data, sourceSizes, 1, ret)) == output_rect);
    return ret;
}

Recti TileTransferFunctionFilterGPU::ImageSource::getOutputRect(const FilterData& data,
                                                                const std::vector<Vec2i>& sourceSizes, int32_t i,
                                                                const Recti& sourceRect)
{
    if (i == 0)
        return sourceRect;
    // The second condition protects the access to sourceSizes[0] below.
    if (i != 1 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    Vec2i t;
    int32_t histogramWidth = 0;
    if (!transferGrid(data, sourceSizes[0], t, histogramWidth))
        return Recti();
    // At least 1, because it is a divisor here, unlike in getInputRect.
    const int64_t hw = std::max<int64_t>(histogramWidth, 1);
    // The start rounds up and the end rounds down, so a curve that is only partly inside does not
    // count. Two tiles are then lost on each side, which means that four columns or fewer leave
    // nothing covered. Rows need no division, since one row of the curve image is one row of
    // tiles.
    return Recti(Vec2i(int32_t(t.x * (ceilDiv(sourceRect.mins.x, hw) + 2)), int32_t(t.y * (sourceRect.mins.y + 2))),
                 Vec2i(int32_t(t.x * (floorDiv(sourceRect.maxs.x, hw) - 2)), int32_t(t.y * (sourceRect.maxs.y - 2))));
}

// Builds both twins from the same arguments in a single call, then delegates so that the pair can
// be taken apart for the base class.
TileTransferFunctionFilter::TileTransferFunctionFilter(int32_t transferMode, int32_t outputMode, bool cacheTiles)
    : TileTransferFunctionFilter(makeTwinFilters<TileTransferFunctionFilterGPU, TileTransferFunctionFilterCPU>(
          transferMode, outputMode, cacheTiles))
{
}

TileTransferFunctionFilter::TileTransferFunctionFilter(const TwinFilters& twins)
    : GPUAutoSwitchFilter(twins.cpu, twins.gpu, false)
{
}

FilterReference TileTransferFunctionFilter::create(int32_t transferMode, int32_t outputMode, bool cacheTiles)
{
    return (new TileTransferFunctionFilter(transferMode, outputMode, cacheTiles))->sharedFromThis();
}

} // namespace oru::filtering
