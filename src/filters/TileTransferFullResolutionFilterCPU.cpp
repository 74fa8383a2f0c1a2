/*
 * Maps image pixels through curves that were laid out on a larger original, one destination
 * rectangle at a time. The filter passes its options and output mode to an image source, which
 * passes them on to each task. The source first answers which part of either input a rectangle
 * needs, and the task then reads the curves over the region worked out in the same way. Both steps
 * take their numbers from fullResolutionSettings and their region from fullResolutionInputRect, so
 * a change to one step must hold for the other. The pixel loop itself is
 * tileTransferFullResolutionRect, which computeTiles feeds with pixels in one of three layouts.
 */
#include "filters/TileTransferFullResolutionFilterCPU.h"

#include "assert/Assert.h"
#include "filters/TileRows.h"
#include "filters/TileTransfer.h"
#include "filters/TileTransferFunctionFilterCPU.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace oru::filtering {

using math::Recti;
using math::Vec2i;

// Adds the width and the channel around the shared block of parameters. A filter that calls only
// declareFullResolutionTransferParameters therefore has no "selectedChannel", and
// fullResolutionSettings falls back to channel 1 for it.
void declareTileTransferFullResolutionParameters(FilterData& filter)
{
    // The order matters: sourceRect and computeTiles address the image as input 0 and the curves
    // as input 1.
    filter.addSource("inputImage");
    filter.addSource("transferFunctions");
    const float zero = 0, sizeMax = 1000000;
    filter.addParameter("originalWidth", 1, &zero, &zero, &sizeMax, 0);
    declareFullResolutionTransferParameters(filter);
    const float ch = 1, chMin = 1, chMax = 4;
    filter.addParameter("selectedChannel", 1, &ch, &chMin, &chMax, 1);
}

void declareFullResolutionTransferParameters(FilterData& filter)
{
    // The original size defaults to 0, which fullResolutionSettings keeps as "no size".
    const float zero = 0, sizeMax = 1000000;
    filter.addParameter("originalHeight", 1, &zero, &zero, &sizeMax, 0);
    const float ts[2] = {0.02f, 0.02f}, tsMin[2] = {0.005f, 0.005f}, tsMax[2] = {1, 1};
    filter.addParameter("tileSize", 2, ts, tsMin, tsMax, 0);
    const float hw = 64, hwMin = 4, hwMax = 256;
    filter.addParameter("histogramWidth", 1, &hw, &hwMin, &hwMax, 1);
    const float ss = 4, ssMin = 1, ssMax = 8;
    filter.addParameter("structureStrength", 1, &ss, &ssMin, &ssMax, 0);
    const float sp = 1, spMin = 0, spMax = 2;
    filter.addParameter("structureSpread", 1, &sp, &spMin, &spMax, 0);
}

// Collects the parameters into one plain struct so that the region calculation and the pixel loop
// work from the same numbers. The fallbacks repeat the declared defaults, so a parameter that is
// not declared behaves like one left alone; change both together.
FullResolutionSettings fullResolutionSettings(const FilterData& data, int32_t options, int32_t outputMode,
                                              Vec2i imageSize)
{
    FullResolutionSettings s;
    s.options = options;
    s.outputMode = outputMode;
    s.imageSize = imageSize;
    // The transfer with a gradient fix declares no channel: a missing parameter takes its default
    // quietly, where asking for it logged an error and an assertion for every tile.
    auto value = [&](const char* name, int k, float fallback) {
        // The false asks for a quiet lookup; a negative index means the parameter is not there,
        // and the fallback is used.
        const int32_t i = data.parameterIndex(name, false);
        const float* v = i >= 0 ? data.parameterValues(i) : nullptr;
        return v ? v[k] : fallback;
    };
    // The cast drops the fraction, so 64.9 gives curves of 64 entries.
    s.histogramWidth = int32_t(value("histogramWidth", 0, 64));
    // Whole parts; a NaN or negative size counts as no size.
    const float wo = value("originalWidth", 0, 0), ho = value("originalHeight", 0, 0);
    // Any comparison with NaN is false, so NaN ends up as 0 along with negative values and
    // fractions below one. A width of 1999.6 becomes 1999.
    s.originalWidth = wo >= 1 ? int64_t(wo) : 0;
    s.originalHeight = ho >= 1 ? int64_t(ho) : 0;
    s.tileSizeX = value("tileSize", 0, 0.02f);
    s.tileSizeY = value("tileSize", 1, 0.02f);
    s.structureStrength = value("structureStrength", 0, 4);
    s.selectedChannel = int32_t(value("selectedChannel", 0, 1));
    return s;
}

TileTransferFullResolutionFilterCPU::TileTransferFullResolutionFilterCPU(int32_t options, int32_t outputMode,
                                                                         bool cacheTiles)
    : CPUFilter(0, cacheTiles), _options(options), _outputMode(outputMode)
{
    declareTileTransferFullResolutionParameters(*this);
}

FilterReference TileTransferFullResolutionFilterCPU::create(int32_t options, int32_t outputMode, bool cacheTiles)
{
    return (new TileTransferFullResolutionFilterCPU(options, outputMode, cacheTiles))->sharedFromThis();
}

imaging::Image::Ptr TileTransferFullResolutionFilterCPU::createImageSource(const ImageList& sources)
{
    // The pixel format chosen here must match the one computeTiles writes for the same output
    // mode: PfRed16 for mode 1, PfRGBA32F for the rest.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   _outputMode == 1 ? imaging::PfRed16 : imaging::PfRGBA32F, _options, _outputMode);
    return imaging::Image::create(source->selfPointer());
}

TileTransferFullResolutionFilterCPU::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                                              const ImageList& sources, const Vec2i& tileSize,
                                                              imaging::PixelFormat pixelFormat, int32_t options,
                                                              int32_t outputMode)
    : CPUFilter::ImageSource(filter, size, sources, tileSize, pixelFormat), _options(options),
      _outputMode(outputMode)
{
}

FilterTask::Ptr TileTransferFullResolutionFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked and relies on the framework handing this source a CPUFilter TaskInfo.
    // The task gets its own copies of the options and the mode.
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _options, _outputMode));
}

Recti TileTransferFullResolutionFilterCPU::ImageSource::sourceRect(const FilterData& data,
                                                                   const std::vector<Vec2i>& sourceSizes, int32_t i,
                                                                   const Recti& dst)
{
    // Input and output share one pixel grid, so a destination rectangle needs just the same
    // rectangle of the image.
    if (i == 0)
        return dst;
    // An index other than the curve image asserts inside isCurveImageInput and then yields an
    // empty rectangle. The check also guarantees two source sizes, which fullResolutionCurvesRect
    // indexes without looking.
    if (!isCurveImageInput(i, sourceSizes))
        return Recti();
    return fullResolutionCurvesRect(data, _options, _outputMode, sourceSizes, dst);
}

Recti fullResolutionCurvesRect(const FilterData& data, int32_t options, int32_t outputMode,
                               const std::vector<Vec2i>& sourceSizes, const Recti& dst)
{
    const FullResolutionSettings s = fullResolutionSettings(data, options, outputMode, sourceSizes[0]);
    // At least 1, because both are divisors just below.
    const int64_t w = std::max(sourceSizes[0].x, 1), h = std::max(sourceSizes[0].y, 1);
    // Scales the last pixel of the rectangle, not its exclusive end, to the original. With an
    // original width of 6000, an image width of 1500 and maxs.x of 512, this is 6000 * 511 / 1500
    // = 2044. Clamping to w first keeps a rectangle that sticks out past the image from counting
    // as outside: at most 6000 * 1499 / 1500 = 5996. The products are 64-bit, since 1000000 times
    // an image width easily exceeds 32 bits.
    const int64_t maxX = s.originalWidth * (std::min<int64_t>(dst.maxs.x, w) - 1) / w;
    const int64_t maxY = s.originalHeight * (std::min<int64_t>(dst.maxs.y, h) - 1) / h;
    const bool inside = dst.mins.x >= 0 && dst.mins.y >= 0 && maxX < s.originalWidth && maxY < s.originalHeight;
    // One literal: the message is quoted as written.
    // clang-format off
    ORU_ASSERT_MSG(inside, "full_resolution_min.x >= 0 && full_resolution_min.y >= 0 && full_resolution_max.x < original_size.x && full_resolution_max.y < original_size.y");
    // clang-format on
    return fullResolutionInputRect(s, dst, sourceSizes[1]);
}

TransferRegion readFullResolutionCurves(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                                        const std::vector<Vec2i>& sourceOffsets, const FullResolutionSettings& s,
                                        const Recti& dst, Vec2i transferSize)
{
    // The region must come from the same function that fullResolutionCurvesRect returns to the
    // framework; a different one could ask for curves that were not requested for this task.
    return readTransferCurves(task, sources, sourceOffsets, fullResolutionInputRect(s, dst, transferSize),
                              transferSize);
}

void TileTransferFullResolutionFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                                             const std::vector<CPUTileGrid>& sources,
                                                             const FilterData& filterData,
                                                             const std::vector<Recti>& sourceRects,
                                                             const std::vector<Vec2i>& sourceOffsets)
{
    // Both inputs are indexed below. With any other count the task returns without writing to the
    // destination tile.
    if (sources.size() != 2 || sourceRects.size() != 2)
        return;
    const auto* source = static_cast<const GenericCPUFilter::ImageSource*>(imageSource());
    // This is the size of the whole curve image, not of the part read for this task; the region
    // calculation needs the whole.
    const Vec2i transferSize = source->sourceSizes()[1];
    const FullResolutionSettings s =
        fullResolutionSettings(filterData, _options, _outputMode, source->sourceSizes()[0]);
    const Recti& rect = info().rect;

    // The kernel reads only inside the region; without an original size it passes through.
    const TransferRegion transfer = readFullResolutionCurves(*this, sources, sourceOffsets, s, rect, transferSize);

    // The kernel writes every pixel of the rectangle, which the tile covers.
    auto run = [&](FullResolutionInput layout, const void* pixels, int64_t stride) {
        // The branches differ in the pixel type of the target, which is a template argument, so
        // the choice has to be made around the call and not inside it.
        if (_outputMode == 1) {
            auto out = rows::filledTarget<imaging::PfRed16>(destinationTile);
            tileTransferFullResolutionRect(s, layout, pixels, stride, rect, transfer, out->line(0),
                                           int64_t(out->stride()));
        } else {
            auto out = rows::filledTarget<imaging::PfRGBA32F>(destinationTile);
            tileTransferFullResolutionRect(s, layout, pixels, stride, rect, transfer, out->line(0),
                                           int64_t(out->stride()));
        }
    };
    // The picture's own pixels where one tile holds them; a copy where several do or where they are
    // read converted (a converted view lives no longer than the iterator that made it).
    const imaging::PixelFormat format = rows::gridPixelFormat(sources[0]);
    // Tries to hand over the stored pixels directly and otherwise copies the rectangle. The first
    // argument carries no data: its type brings the pixel format in as a compile-time constant,
    // which the row helpers need as a template argument.
    auto input = [&](auto pf, auto& copy, FullResolutionInput layout) {
        constexpr std::uint32_t PF = decltype(pf)::value;
        int64_t stride = 0;
        // Direct access is tried only if the stored format is exactly PF. The default case below
        // also receives other formats, and those must go through the converting copy.
        if (format == imaging::PixelFormat(PF))
            if (const auto* pixels = rows::inPlace<PF>(*this, 0, sources, sourceOffsets, rect, stride))
                return run(layout, pixels, stride);
        // The copy is packed without padding, so its stride is width times channels, counted in
        // values and not in bytes: a 256 pixel wide PfRGB8 rectangle has a stride of 768.
        rows::readRect<PF>(*this, 0, sources, sourceOffsets, rect, copy);
        run(layout, copy.data(), int64_t(rect.width()) * imaging::PixelFormatTraits<PF>::NumChannels);
    };
    switch (format) {
    case imaging::PfRGB8: {
        // Reused by later tiles on the same thread, which saves an allocation per tile. This is
        // sound because run has finished with the pixels before the next tile can refill the
        // buffer.
        thread_local std::vector<uint8_t> pixels;
        input(std::integral_constant<std::uint32_t, imaging::PfRGB8>(), pixels, FullResolutionInput::Rgb8);
        break;
    }
    case imaging::PfRGB16: {
        thread_local std::vector<uint16_t> pixels;
        input(std::integral_constant<std::uint32_t, imaging::PfRGB16>(), pixels, FullResolutionInput::Rgb16);
        break;
    }
    // Every format other than the two integer ones is processed as RGBA floats, converted on the
    // way if it is stored differently.
    default: {
        thread_local std::vector<float> pixels;
        input(std::integral_constant<std::uint32_t, imaging::PfRGBA32F>(), pixels, FullResolutionInput::Rgba32F);
        break;
    }
    }
}

} // namespace oru::filtering
