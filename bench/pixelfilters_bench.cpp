// The pixel and resampling filters on whole images: every output tile is requested once per run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <type_traits>

#include "filters/BiCubicDownSamplingFilter.h"
#include "filters/ColorManagementFilterCPU.h"
#include "filters/CurveToTextureFilter2.h"
#include "filters/HistogramFilter.h"
#include "filters/FloatResampling.h"
#include "filters/SingleTileScalingFilter.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "math/IntrinsicsSupport.h"

using namespace oru::imaging;
using namespace oru::filtering;
using oru::math::Vec2i;

namespace {

template <std::uint32_t PF> Image::Ptr makeImage(int w, int h, int tile)
{
    // Rounds up, so a partly filled last column or row still gets its tile: 3000 pixels in tiles
    // of 512 give (3000 + 511) / 512 = 6 columns.
    const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    ImageTileGrid grid(cols, rows);
    // The fixed seed gives the same pixels in each run, which keeps timings comparable.
    std::mt19937 rng(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Tiles at the right and bottom edges are cut to what is left of the image: the sixth
            // 512-pixel column of a 3000-pixel width is 3000 - 5 * 512 = 440 wide.
            auto t = ImageTile::createTile(Vec2i(std::min(tile, w - c * tile), std::min(tile, h - r * tile)),
                                           static_cast<PixelFormat>(PF));
            auto d = t->getOrCreateRawImageStorage()->getDataTarget<PF>();
            using T = typename PixelFormatTraits<PF>::DataType;
            for (int y = 0; y < d->height(); ++y) {
                T* row = d->pixelAt(0, y);
                for (int x = 0; x < d->width() * PixelFormatTraits<PF>::NumChannels; ++x) {
                    // Float samples are scaled into 0 to 1 from 16 random bits. Integer samples
                    // take the generator's value cut down to their own type, so they cover its
                    // whole range.
                    if constexpr (std::is_same_v<T, float>)
                        row[x] = static_cast<float>(rng() & 0xFFFF) / 65535.0f;
                    else
                        row[x] = static_cast<T>(rng());
                }
            }
            grid(c, r) = t;
        }
    return oru::filters::imageFromTileGrid(Vec2i(w, h), Vec2i(tile, tile), grid, static_cast<PixelFormat>(PF));
}

void computeAll(const Image::Ptr& image)
{
    // The layout is the result's own, not the input's, so a filter that changes the image size
    // still has each of its output tiles requested.
    const TileLayout layout = image->tileLayout();
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c)
            benchmark::DoNotOptimize(image->getTile(c, r, false, nullptr, RequestHandleCallback()));
}

template <class F, class... Args> Image::Ptr run(const Image::Ptr& input, Args... args)
{
    // Each call builds a new filter and a new result image, so a timed round includes that set-up
    // and does not reuse the image of the round before.
    FilterReference filter = (new F(args...))->sharedFromThis();
    return filter->lock()->createImageSource({input});
}

// A 1024 x 1024 texture to the 2048 x 2048 base level of its pyramid.
void BM_SingleTileScalingRgba8Up2x(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the number
    // of iterations; the random image is then filled only once.
    static const auto texture = makeImage<PfRGBA8>(1024, 1024, 1024);
    for (auto _ : state)
        computeAll(run<SingleTileScalingFilter>(texture, Vec2i(2048, 2048), false));
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_SingleTileScalingRgba8Up2x)->Unit(benchmark::kMillisecond);

void BM_HistogramRgb16_12MP(benchmark::State& state)
{
    // 4240 x 2832 in tiles of 1024 gives 5 columns and 3 rows, the last column 144 pixels wide and
    // the last row 784 high.
    static const auto image = makeImage<PfRGB16>(4240, 2832, 1024);
    for (auto _ : state)
        computeAll(run<HistogramFilter>(image));
    // Items are input pixels here, about 12 million a round, whatever size the filter's result
    // has.
    state.SetItemsProcessed(state.iterations() * 4240 * 2832);
}
BENCHMARK(BM_HistogramRgb16_12MP)->Unit(benchmark::kMillisecond);

void BM_ColorManagementCpuRgb16(benchmark::State& state)
{
    static const auto image = makeImage<PfRGB16>(2048, 2048, 512);
    // The profiles are made before the loop, so the time covers the filter and not their creation.
    const auto srgb = oru::icc::ColorProfile::createFromStandard(oru::icc::SRGB);
    const auto adobe = oru::icc::ColorProfile::createFromStandard(oru::icc::ADOBE_RGB_1998);
    for (auto _ : state)
        computeAll(run<ColorManagementFilterCPU>(image, srgb, adobe, false, 0));
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_ColorManagementCpuRgb16)->Unit(benchmark::kMillisecond);

// Factor 1.5 on RGBA float, with the vector line filter (arg 1) and the plain loop (arg 0).
void BM_BiCubicDownSamplingRgba32F(benchmark::State& state)
{
    static const auto image = makeImage<PfRGBA32F>(3000, 2000, 512);
    auto& simd = oru::math::IntrinsicsSupport::instance();
    // The switch belongs to a shared instance, so the old value is put back after the loop;
    // otherwise the benchmarks that follow would run with this one's setting.
    const bool saved = simd.limitScalar;
    simd.limitScalar = state.range(0) == 0;
    for (auto _ : state) {
        FilterReference filter = (new BiCubicDownSamplingFilter(Vec2i(2000, 1333), false))->sharedFromThis();
        filter->lock()->setParameter("clamp_result", 0.0f);
        // The original size repeats the input's 3000 x 2000, which against the 2000 x 1333 target
        // gives the factor of 1.5.
        filter->lock()->setParameter("originalWidth", 3000.0f);
        filter->lock()->setParameter("originalHeight", 2000.0f);
        computeAll(filter->lock()->createImageSource({image}));
    }
    simd.limitScalar = saved;
    state.SetItemsProcessed(state.iterations() * 2000 * 1333);
}
BENCHMARK(BM_BiCubicDownSamplingRgba32F)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CurveToTexture(benchmark::State& state)
{
    for (auto _ : state) {
        FilterReference filter = (new CurveToTextureFilter2(false))->sharedFromThis();
        // Of the four points only two are placed here; the others stay as the filter has them. The
        // source list below is empty because the curve is computed from parameters alone.
        filter->lock()->setParameter("numPoints", 4.0f);
        filter->lock()->setParameter("point2", 0.3f, 0.2f);
        filter->lock()->setParameter("point3", 0.7f, 0.9f);
        computeAll(filter->lock()->createImageSource({}));
    }
}
BENCHMARK(BM_CurveToTexture)->Unit(benchmark::kMicrosecond);

} // namespace
