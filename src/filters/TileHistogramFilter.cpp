/*
 * Turns an image into one small image of per-tile histograms, in two stages that meet in a
 * LockedData object. The image source reports which input area a destination rectangle needs,
 * creates the shared histogram data and makes the tasks of both stages. A gather task picks a
 * pixel reading for its source tile's format and has gatherTileHistograms count it into the shared
 * holder; a scatter task later has scatterTileHistograms write the finished values into a
 * destination tile. The switch filter at the end wraps two separately built instances of this
 * filter for GPUAutoSwitchFilter.
 */
#include "filters/TileHistogramFilter.h"

#include "assert/Assert.h"
#include "filters/EightLanes.h"
#include "filters/ThreadScratch.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// v / 257 for n 16-bit values (the 8-bit value each stands for): the high half of v * 0xFF01,
// shifted by 8, is that quotient for every 16-bit v.
[[gnu::target("avx2")]] int32_t bytesOfWordsAvx2(const uint16_t* in, uint8_t* out, int32_t n)
{
    // The cast only changes the sign of the constant, not its bits, and the multiply below is the
    // unsigned one. For v = 514 the high half of the product is 512, and 512 >> 8 = 2; for v = 513
    // it is 511, which gives 1, the same as the truncating division.
    const __m256i m = _mm256_set1_epi16(int16_t(0xFF01));
    int32_t i = 0;
    // Takes whole blocks of 32 values and leaves the rest to the caller: for n = 70 it stops at
    // 64.
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
        const __m256i qa = _mm256_srli_epi16(_mm256_mulhi_epu16(a, m), 8);
        // The quotients are at most 65535 / 257 = 255, so the saturation in the pack below changes
        // none of them.
        const __m256i qb = _mm256_srli_epi16(_mm256_mulhi_epu16(b, m), 8);
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(qa, qb), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    }
    // The number of values converted, which is where the scalar loop of bytesOfWords resumes.
    return i;
}

// Uses the AVX2 version when lanes::eightLanes() allows it and finishes the tail with plain
// division. Both truncate, so a value converts the same whichever part of the row it falls in.
void bytesOfWords(const uint16_t* in, uint8_t* out, int32_t n)
{
    int32_t i = lanes::eightLanes() ? bytesOfWordsAvx2(in, out, n) : 0;
    for (; i < n; ++i)
        out[i] = uint8_t(in[i] / 257u);
}

} // namespace

TileHistogramGSFilter::TileHistogramGSFilter(bool cacheTiles, imaging::PixelFormat outputFormat,
                                             IHistogramMetrics* metrics, IHistogramCalculator* calculator)
    : GatherScatterFilter(0, cacheTiles), _outputFormat(outputFormat), _metrics(metrics), _calculator(calculator)
{
    ORU_ASSERT(_metrics);
    // Later code dereferences _metrics without a check, so a null argument is replaced by the
    // default here. A null calculator is kept as null and passed on as such.
    if (!_metrics)
        _metrics.reset(new DefaultMetrics);
    declareTileHistogramParameters(*this);
}

// Returns null for an empty list or a null source, which createResultImagePyramid passes on as a
// null pyramid.
imaging::Image::Ptr TileHistogramGSFilter::createImageSource(const ImageList& sources)
{
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0])
        return {};
    const Vec2i size = tileHistogramImageSize(*this, *_metrics, sources[0]->size());
    // The source gets plain pointers to the metrics and calculator; the filter's unique_ptrs
    // remain the owners.
    auto* source = new ImageSource(selfReference(), size, ImageList{sources[0]}, maxTileSize(sources), _outputFormat,
                                   _metrics.get(), _calculator.get());
    return imaging::Image::create(source->selfPointer());
}

imaging::ImagePyramid::Ptr TileHistogramGSFilter::createResultImagePyramid(const PyramidList& sources)
{
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0])
        return {};
    // Level 0 is the one level read, and the result is a pyramid built from that single histogram
    // image.
    imaging::Image::Ptr result = createImageSource({sources[0]->getLevel(0)});
    return result ? imaging::ImagePyramid::fromImage(result) : imaging::ImagePyramid::Ptr();
}

// Keeps the input size because createGatheredData receives only the filter data, whereas
// sourceRect is given the size as an argument. Without a source the size is 0 x 0.
TileHistogramGSFilter::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                                const ImageList& sources, const Vec2i& tileSize,
                                                imaging::PixelFormat pixelFormat, const IHistogramMetrics* metrics,
                                                const IHistogramCalculator* calculator)
    : GatherScatterFilter::ImageSource(filter, size, sources, tileSize, pixelFormat), _metrics(metrics),
      _calculator(calculator), _inputSize(sources.empty() || !sources[0] ? Vec2i(0, 0) : sources[0]->size())
{
}

// Maps a rectangle of the histogram image back to the input pixels that feed it, using the input
// tile size and the histogram width the metrics give for this data.
Recti TileHistogramGSFilter::ImageSource::sourceRect(const FilterData& data, const Vec2i& sourceSize,
                                                     const Recti& destinationRect)
{
    return histogramRequiredInputRect(destinationRect, sourceSize, _metrics->tileSizeInPixels(data, sourceSize),
                                      _metrics->histogramWidth(data));
}

GatherScatterFilter::GatherTask::Ptr TileHistogramGSFilter::ImageSource::createGatherTask(const GatherTaskInfo& info)
{
    return GatherTask::Ptr(new Gatherer(this, info, _metrics, _calculator));
}

GatherScatterFilter::ScatterTask::Ptr
TileHistogramGSFilter::ImageSource::createScatterTask(const ScatterTaskInfo& info)
{
    return ScatterTask::Ptr(new Scatterer(this, info, _metrics, _calculator));
}

// Both task classes cast the gathered data back to LockedData, so a different type returned here
// would make them return without doing anything.
GatherScatterFilter::GatheredDataPtr TileHistogramGSFilter::ImageSource::createGatheredData(const FilterData& data)
{
    return GatheredDataPtr(new LockedData(createTileHistogramData(data, *_metrics, _inputSize)));
}

void TileHistogramGSFilter::Gatherer::gather(const ImageTile::Ptr& sourceTile, const FilterData& data,
                                             const GatheredDataPtr& gathered)
{
    auto* locked = dynamic_cast<LockedData*>(gathered.get());
    ORU_ASSERT(sourceTile && locked);
    if (!sourceTile || !locked || !sourceTile->getRawImageStorage())
        return;
    const imaging::TileLayout& layout = info().sourceLayout;
    // Clips a border tile to the image: with 256-pixel tiles and an image 1000 pixels wide, the
    // tile at 768 counts 232 columns, not 256.
    const Recti rect = layout.tileRect(info().tile.x, info().tile.y) & Recti(layout.imageSize);
    if (rect.empty())
        return;
    HistogramGatherInput input{};
    input.tileRect = rect;
    // Three-byte tiles are read as they are; any other format through its 8-bit RGBA view.
    auto run = [&](const auto& view, int32_t bytesPerPixel) {
        // A view may be larger than the clipped rectangle but not smaller, since the kernel is
        // told to count the whole rectangle.
        if (!view || view->width() < rect.width() || view->height() < rect.height())
            return;
        input.pixels = reinterpret_cast<const uint8_t*>(view->line(0));
        // The view's stride counts elements of its line pointer, so it is scaled to bytes: 300
        // uint16_t values become 600.
        input.strideBytes = int64_t(view->stride() * sizeof(*view->line(0)));
        input.bytesPerPixel = bytesPerPixel;
        gatherTileHistograms(data, *_metrics, _calculator, layout.imageSize, input, locked->holder);
    };
    if (sourceTile->pixelFormat() == imaging::PfRGB8) {
        run(sourceTile->getRawImageStorage()->getDataRGB8(), 3);
    } else if (sourceTile->pixelFormat() == imaging::PfRGB16 && !_calculator && data.parameterValues("rgbMode") &&
               data.parameterValues("rgbMode")[0] == 0.0f) {
        // The luminance reads the 16-bit values as they are.
        run(sourceTile->getRawImageStorage()->getDataRGB16(), 6);
    } else if (sourceTile->pixelFormat() == imaging::PfRGB16) {
        // The 8-bit values the RGBA8 view would hold (v / 257), made here: that view would be a
        // copy kept with every tile of the picture, and converted again whenever another reader
        // asks the tile for another format.
        const auto view = sourceTile->getRawImageStorage()->getDataRGB16();
        if (!view || view->width() < rect.width() || view->height() < rect.height())
            return;
        const int32_t w = view->width(), h = view->height();
        // The input points into this buffer, so it has to stay in scope until gatherTileHistograms
        // returns. The size is multiplied as size_t to keep large tiles from overflowing 32 bits.
        const Scratch<uint8_t> bytes(ScratchSlot::Job0, std::size_t(w) * std::size_t(h) * 3);
        // Source rows are found through line(y), while the output rows are packed without gaps,
        // hence the stride of w * 3 below. A row of 100 pixels is 300 values: 288 go through the
        // vector loop when it is available and 12 through the scalar one.
        for (int32_t y = 0; y < h; ++y)
            bytesOfWords(view->line(y), bytes.data() + std::size_t(y) * std::size_t(w) * 3, w * 3);
        input.pixels = bytes.data();
        input.strideBytes = int64_t(w) * 3;
        input.bytesPerPixel = 3;
        gatherTileHistograms(data, *_metrics, _calculator, layout.imageSize, input, locked->holder);
    } else {
        run(sourceTile->getRawImageStorage()->getDataRGBA8(), 4);
    }
}

void TileHistogramGSFilter::Scatterer::scatter(const ImageTile::Ptr& destinationTile, const FilterData& data,
                                               const GatheredDataPtr& gathered)
{
    auto* locked = dynamic_cast<LockedData*>(gathered.get());
    ORU_ASSERT(destinationTile && locked);
    if (!destinationTile || !locked)
        return;
    // Supplies the position of the tile; its extent is taken from the destination tile itself.
    const Recti tileRect = imageSource()->tileRect(info().tile.x, info().tile.y);
    // The destination tile holds the part of the tile inside the image; the columns beyond the
    // histogram grid are skipped by the kernel.
    const Recti dst(tileRect.mins, Vec2i(tileRect.mins.x + destinationTile->size().x,
                                         tileRect.mins.y + destinationTile->size().y));
    auto raw = destinationTile->getOrCreateRawImageStorage();
    // The view type and the HistogramOutputFormat must name the same layout in each case, because
    // the kernel learns the sample type from the latter. The stride is passed as the view reports
    // it, not converted to bytes as in gather.
    switch (destinationTile->pixelFormat()) {
    case imaging::PfRGBA8: {
        auto d = raw->getDataTargetRGBA8();
        scatterTileHistograms(data, *_metrics, _calculator, dst, locked->holder, HistogramOutputFormat::RGBA8,
                              d->line(0), int64_t(d->stride()));
        break;
    }
    case imaging::PfRGBA32: {
        auto d = raw->getDataTargetRGBA32();
        scatterTileHistograms(data, *_metrics, _calculator, dst, locked->holder, HistogramOutputFormat::RGBA32,
                              d->line(0), int64_t(d->stride()));
        break;
    }
    case imaging::PfRed8: {
        auto d = raw->getDataTargetRed8();
        scatterTileHistograms(data, *_metrics, _calculator, dst, locked->holder, HistogramOutputFormat::Red8,
                              d->line(0), int64_t(d->stride()));
        break;
    }
    case imaging::PfRed32: {
        auto d = raw->getDataTargetRed32();
        scatterTileHistograms(data, *_metrics, _calculator, dst, locked->holder, HistogramOutputFormat::Red32,
                              d->line(0), int64_t(d->stride()));
        break;
    }
    default: ORU_ASSERT(false);
    }
}

// Carries both filters from the public constructor to the private one, since the base class needs
// them together at construction.
struct TileHistogramGSSwitchFilter::Twins
{
    FilterReference gpu, cpu;
};

namespace {

// Clones the metrics and calculator per instance, because each filter deletes its own. Tile
// caching is off in the twins; the caller's cacheTiles goes to the switch filter.
FilterReference makeHistogramTwin(imaging::PixelFormat outputFormat, const IHistogramMetrics& metrics,
                                  const IHistogramCalculator* calculator)
{
    return (new TileHistogramGSFilter(false, outputFormat, metrics.clone(), calculator ? calculator->clone() : nullptr))
        ->sharedFromThis();
}

} // namespace

TileHistogramGSSwitchFilter::TileHistogramGSSwitchFilter(bool cacheTiles, imaging::PixelFormat outputFormat,
                                                         const IHistogramMetrics& metrics,
                                                         const IHistogramCalculator* calculator)
    : TileHistogramGSSwitchFilter(cacheTiles, [&] {
          Twins t;
          t.gpu = makeHistogramTwin(outputFormat, metrics, calculator);
          t.cpu = makeHistogramTwin(outputFormat, metrics, calculator);
          return t;
      }())
{
}

// The base takes the CPU filter first, the reverse of the member order in Twins.
TileHistogramGSSwitchFilter::TileHistogramGSSwitchFilter(bool cacheTiles, const Twins& twins)
    : GPUAutoSwitchFilter(twins.cpu, twins.gpu, cacheTiles)
{
}

TileHistogramGSSwitchFilter::~TileHistogramGSSwitchFilter() = default;

FilterReference TileHistogramGSSwitchFilter::create(bool cacheTiles, imaging::PixelFormat outputFormat,
                                                    const IHistogramMetrics& metrics,
                                                    const IHistogramCalculator* calculator)
{
    return (new TileHistogramGSSwitchFilter(cacheTiles, outputFormat, metrics, calculator))->sharedFromThis();
}

} // namespace oru::filtering
