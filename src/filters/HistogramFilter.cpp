/*
 * Turns a picture into one row of RGBA32F pixels, each holding the red, green, blue and luminance
 * count of one bin. createImageSource builds the source and its createTask makes the tasks.
 * Task::compute reads the parameters, sets up a Binning, lets countTile add the source tiles into
 * one shared vector of bins, then scales the counts and writes the row. The row keeps its fixed
 * width whatever bin count is asked for, so the result size does not depend on the parameters.
 */
#include "filters/HistogramFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "assert/Assert.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

using Bin = std::array<float, 4>; // R, G, B, luminance

// Maps a value, already turned into (value - m) * f, onto a bin. With 256 bins over 0 to 1, f is
// 256 and top is 255: an 8-bit 128 gives about 128.5 and lands in bin 128, while 255 gives 256 and
// is held at bin 255.
struct Binning {
    float m, f, top;

    // NaN and values below the first bin count in bin 0.
    std::size_t index(float p) const
    {
        // The negated comparison lets NaN take this branch too; converting it to an integer would
        // be undefined.
        if (!(p > 0.0f))
            return 0;
        return static_cast<std::size_t>(std::min(p, top));
    }
};

template <class T> float toFloat(T v) { return static_cast<float>(v); }
template <> float toFloat(imaging::Half v) { return imaging::halfToFloat(v); }

// Adds the pixels of part, given in picture coordinates, to bins, which must not be empty.
// Subtracting tileRect.mins gives the position inside the tile; scale is the stored value that
// stands for 1.0.
template <std::uint32_t PF>
void countTile(const ImageTile::Ptr& tile, const Recti& tileRect, const Recti& part, float scale, const Binning& b,
               std::vector<Bin>& bins)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const auto data = tile->getRawImageStorage()->template getData<PF>();
    const float inv = 1.0f / scale;
    for (std::int32_t y = part.mins.y; y < part.maxs.y; ++y) {
        const T* p = data->pixelAt(part.mins.x - tileRect.mins.x, y - tileRect.mins.y);
        for (std::int32_t x = part.mins.x; x < part.maxs.x; ++x, p += C) {
            const float r = toFloat(p[0]), g = toFloat(p[1]), bl = toFloat(p[2]);
            bins[b.index((r * inv - b.m) * b.f)][0] += 1.0f;
            bins[b.index((g * inv - b.m) * b.f)][1] += 1.0f;
            bins[b.index((bl * inv - b.m) * b.f)][2] += 1.0f;
            // The weights add up to 1, so apart from rounding a grey pixel falls into the same bin
            // in all four columns.
            bins[b.index(((0.299f * r + 0.587f * g + 0.114f * bl) * inv - b.m) * b.f)][3] += 1.0f;
        }
    }
}

} // namespace

HistogramFilter::HistogramFilter() : SimpleFilter(0, true)
{
    addSource("inputImage");
    const float zero = 0.0f, one = 1.0f;
    const float width = 256.0f, widthMin = 2.0f, widthMax = float(MaxBins);
    addParameter("histogramWidth", 1, &width, &widthMin, &widthMax, 1);
    addParameter("enableRGB", 1, &one, &zero, &one, 1);
    addParameter("normalize", 1, &one, &zero, &one, 1);
    addParameter("normalizeLumSeparately", 1, &zero, &zero, &one, 1);
    addParameter("sqrt", 1, &zero, &zero, &one, 1);
    const float lo = -1e10f, hi = 1e10f;
    addParameter("minValue", 1, &zero, &lo, &hi);
    addParameter("maxValue", 1, &one, &lo, &hi);
}

Vec2i HistogramFilter::resultSize(const ImageList&) const { return Vec2i(MaxBins, 1); }

// One tile holds the entire row; compute relies on this when it writes to tile (0, 0) alone.
Vec2i HistogramFilter::maxTileSize(const ImageList&) const { return Vec2i(MaxBins, 1); }

imaging::Image::Ptr HistogramFilter::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(!sources.empty());
        return {};
    }
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   sources[0]->source()->pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr HistogramFilter::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

void HistogramFilter::Task::compute(imaging::ImageTileGrid& dsttiles, const std::vector<imaging::ImageTileGrid>& sources,
                                    const FilterData& data)
{
    ORU_ASSERT(dsttiles.columns() == 1 && dsttiles.rows() == 1);
    const float requested = data.parameterValues("histogramWidth")[0];
    // The row holds at most MaxBins bins; a larger count would write past it.
    std::uint64_t n = requested > 0.0f ? static_cast<std::uint64_t>(requested) : 0;
    ORU_ASSERT(n <= std::uint64_t(MaxBins));
    n = std::min<std::uint64_t>(n, MaxBins);
    const float m = data.parameterValues("minValue")[0];
    const float M = data.parameterValues("maxValue")[0];
    // With n at 0, top would be -1, so the counting below is skipped in that case and the row
    // comes out all zero.
    const Binning binning{m, static_cast<float>(n) / (M - m), static_cast<float>(n) - 1.0f};
    std::vector<Bin> bins(n, Bin{0.0f, 0.0f, 0.0f, 0.0f});

    if (n > 0 && !sources.empty() && !info().sourceLayouts.empty()) {
        const imaging::ImageTileGrid& grid = sources[0];
        const imaging::TileLayout& layout = info().sourceLayouts[0];
        const Recti image(layout.imageSize);
        for (std::uint64_t r = 0; r < grid.rows(); ++r)
            for (std::uint64_t c = 0; c < grid.columns(); ++c) {
                const ImageTile::Ptr& tile = grid(c, r);
                const Recti tileRect = layout.tileRect(std::int32_t(c), std::int32_t(r));
                // Cuts off whatever part of an edge tile lies outside the picture, so that padding
                // is not counted.
                const Recti part = tileRect & image;
                if (part.empty() || !tile)
                    continue;
                switch (tile->pixelFormat()) {
                case imaging::PfRGB8: countTile<imaging::PfRGB8>(tile, tileRect, part, 255.0f, binning, bins); break;
                case imaging::PfRGB16: countTile<imaging::PfRGB16>(tile, tileRect, part, 65535.0f, binning, bins); break;
                case imaging::PfRGB32F: countTile<imaging::PfRGB32F>(tile, tileRect, part, 1.0f, binning, bins); break;
                case imaging::PfRGBA8: countTile<imaging::PfRGBA8>(tile, tileRect, part, 255.0f, binning, bins); break;
                case imaging::PfRGBA16: countTile<imaging::PfRGBA16>(tile, tileRect, part, 65535.0f, binning, bins); break;
                case imaging::PfRGBA16F: countTile<imaging::PfRGB16F>(tile, tileRect, part, 1.0f, binning, bins); break;
                case imaging::PfRGBA32F: countTile<imaging::PfRGBA32F>(tile, tileRect, part, 1.0f, binning, bins); break;
                default:
                    ORU_ASSERT(false);
                    countTile<imaging::PfRGBA32F>(tile, tileRect, part, 1.0f, binning, bins);
                }
            }
    }

    const bool separate = data.parameterValues("normalizeLumSeparately")[0] > 0.0f;
    if (data.parameterValues("normalize")[0] > 0.5f) {
        // Starting at 1 avoids a division by zero when nothing was counted. Unless luminance is
        // scaled separately it shares the RGB factor and can exceed 1: with an RGB peak of 100, a
        // luminance bin of 150 becomes 1.5.
        float maxRGB = 1.0f, maxL = 1.0f;
        for (const Bin& bin : bins) {
            maxRGB = std::max({maxRGB, bin[0], bin[1], bin[2]});
            maxL = std::max(maxL, bin[3]);
        }
        const float rgbScale = 1.0f / maxRGB, lumScale = separate ? 1.0f / maxL : rgbScale;
        for (Bin& bin : bins) {
            bin[0] *= rgbScale;
            bin[1] *= rgbScale;
            bin[2] *= rgbScale;
            bin[3] *= lumScale;
        }
    }
    // Has to follow the scaling: a normalised bin of 0.25 becomes 0.5 while a peak of 1 stays 1.
    if (data.parameterValues("sqrt")[0] > 0.5f)
        for (Bin& bin : bins)
            for (float& v : bin)
                v = std::sqrt(v);

    ORU_ASSERT(dsttiles.rows() == 1 && dsttiles.columns() == 1);
    if (dsttiles.columns() == 0 || dsttiles.rows() == 0 || !dsttiles(0, 0))
        return;
    const ImageTile::Ptr& tile = dsttiles(0, 0);
    const auto out = tile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGBA32F>();
    ORU_ASSERT_MSG(out->width() >= std::int32_t(n) && out->height() >= 1,
                   "dsttiles(0, 0)->width() >= (int)histogram_size && dsttiles(0, 0)->height() >= 1");
    float* row = out->line(0);
    // Bins beyond the tile's width are dropped, and the fill below clears what remains of the
    // line.
    const std::size_t written = std::min<std::size_t>(n, std::size_t(out->width()));
    for (std::size_t i = 0; i < written; ++i)
        std::copy(bins[i].begin(), bins[i].end(), row + i * 4);
    std::fill(row + written * 4, row + std::size_t(out->width()) * 4, 0.0f);
}

} // namespace oru::filtering
