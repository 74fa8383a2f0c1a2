// Whole-image scaling of a 24-megapixel photograph held as 1024 x 1024 tiles.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "filters/FloatResampling.h"
#include "filters/ScaleImageToTiles.h"
#include "filters/ScaledImageSource.h"
#include "filters/ScalingByFactor.h"
#include "filters/ScalingOperations.h"
#include "filtering/FilteringUtilities.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

using namespace oru::imaging;
using namespace oru::filters;
using oru::math::Vec2i;

namespace {

// Times several routes from one large picture to a smaller one, plus a gamma conversion at full
// size. makeImage builds the input from random samples, and each benchmark keeps it in a
// function-local static, so the filling runs once per function and stays outside the timed loop.
// Results go through DoNotOptimize so that the compiler cannot drop the work. The rates count
// source pixels, not output pixels, so routes with different output sizes compare directly.
constexpr int Width = 6000, Height = 4000, Tile = 1024;

// Builds a w x h image of format PF from separately allocated tiles. Rounding up gives 6 x 4 tiles
// for 6000 x 4000, and tiles at the right and bottom edges are cut to what remains: the last
// column is 6000 - 5 * 1024 = 880 wide, the last row 4000 - 3 * 1024 = 928 high.
template <std::uint32_t PF> oru::util::SharedPtr<Image> makeImage(int w, int h)
{
    const int cols = (w + Tile - 1) / Tile, rows = (h + Tile - 1) / Tile;
    ImageTileGrid grid(cols, rows);
    // The fixed seed gives the same samples in every run, so timings of two runs rest on equal
    // input.
    std::mt19937 rng(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto t = ImageTile::createTile(Vec2i(std::min(Tile, w - c * Tile), std::min(Tile, h - r * Tile)),
                                           static_cast<PixelFormat>(PF));
            auto d = t->getOrCreateRawImageStorage()->getDataTarget<PF>();
            for (int y = 0; y < d->height(); ++y) {
                auto* row = d->pixelAt(0, y);
                // Counts samples, not pixels: row is walked straight across the interleaved
                // channels, so a row has to hold width * NumChannels contiguous values.
                for (int x = 0; x < d->width() * PixelFormatTraits<PF>::NumChannels; ++x) {
                    // Float samples come from the low 16 bits and span 0 to 1 inclusive: 0 gives
                    // 0.0 and 0xFFFF gives 1.0. Any other sample type takes the cast to 16 bits.
                    if constexpr (std::is_same_v<typename PixelFormatTraits<PF>::DataType, float>)
                        row[x] = static_cast<float>(rng() & 0xFFFF) / 65535.0f;
                    else
                        row[x] = static_cast<std::uint16_t>(rng());
                }
            }
            grid(c, r) = t;
        }
    return imageFromTileGrid(Vec2i(w, h), Vec2i(Tile, Tile), grid, static_cast<PixelFormat>(PF));
}

// 6000 x 4000 fits 1920 x 1080 as 1620 x 1080.
void BM_ScaleImageToTilesRgb16ToFit1080p(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps those calls from generating 24 million pixels again.
    static const auto image = makeImage<PfRGB16>(Width, Height);
    for (auto _ : state)
        benchmark::DoNotOptimize(scaleImageToTiles(image, Vec2i(1620, 1080), Vec2i(Tile, Tile)));
    // 24 million pixels per iteration need 64-bit arithmetic: the total passes the range of a
    // 32-bit int at 90 iterations.
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}
BENCHMARK(BM_ScaleImageToTilesRgb16ToFit1080p)->Unit(benchmark::kMillisecond);

void BM_DownscaleByFactorTwoRgb16(benchmark::State& state)
{
    static const auto image = makeImage<PfRGB16>(Width, Height);
    // The output size has to agree with the factor 2 passed below: 6000 x 4000 becomes 3000 x
    // 2000.
    const Vec2i half(Width / 2, Height / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            downscaleByFactor<PfRGB16>(image, TileLayout(half, Vec2i(Tile, Tile), Vec2i(0, 0), half), 2, {}));
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}
BENCHMARK(BM_DownscaleByFactorTwoRgb16)->Unit(benchmark::kMillisecond);

// Halving then the final linear step, as the gamma-aware scaling does on linear float images.
void BM_HalvingAndResampleFloatRgbToFit1080p(benchmark::State& state)
{
    // Three 4-byte floats per pixel make this picture 288 MB, twice an RGB16 one, and like the
    // other statics it stays allocated until the program ends.
    static const auto image = makeImage<PfRGB32F>(Width, Height);
    for (auto _ : state) {
        // One halving gives 3000 x 2000, still above the target on both sides; a second would give
        // 1500 x 1000, below it. Both steps are inside the timed loop.
        auto reduced = downscaleByHalving(image, Vec2i(1620, 1080), 3);
        benchmark::DoNotOptimize(resampleFloat<3>(reduced, Vec2i(1620, 1080)));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}
BENCHMARK(BM_HalvingAndResampleFloatRgbToFit1080p)->Unit(benchmark::kMillisecond);

// The lazy form: every tile of a new scaled source requested at once, computed by scale jobs on the
// thread pool (a new source each time, so nothing comes from the tile cache).
void BM_ScaledImageSourceRgb16ToFit1080p(benchmark::State& state)
{
    static const auto image = makeImage<PfRGB16>(Width, Height);
    for (auto _ : state) {
        const ImageSource::Ptr scaled = oru::filtering::ScaledImageSource::create(image, Vec2i(1620, 1080), Vec2i(Tile, Tile));
        const TileLayout layout = scaled->tileLayout();
        // Tile indices are (column, row) and come from the layout of the scaled source, not of the
        // input, whose grid is larger.
        TileIndexSet all;
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c)
                all.insert(Vec2i(c, r));
        ImageTileGrid tiles;
        scaled->requestTiles(tiles, all, false, nullptr, RequestHandleCallback());
        benchmark::DoNotOptimize(tiles);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}
// Real time is needed because the default clock counts only the CPU time of the benchmark's own
// thread and would miss the pool's work.
BENCHMARK(BM_ScaledImageSourceRgb16ToFit1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen copy: linearised with gamma 2.2, halved and finished by the bicubic filter, converted
// back to RGB16.
void BM_ScaleToPreferredSizeRgb16To1080p(benchmark::State& state)
{
    static const auto image = makeImage<PfRGB16>(Width, Height);
    for (auto _ : state)
        benchmark::DoNotOptimize(scaleToPreferredSize(image, Vec2i(1920, 1080), 2.2f, 2.2f, ProgressFunction()));
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}
BENCHMARK(BM_ScaleToPreferredSizeRgb16To1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The gamma filter alone: RGB16 raised to 2.2 into RGB float, every tile computed.
void BM_GammaToFloatRgb16(benchmark::State& state)
{
    static const auto image = makeImage<PfRGB16>(Width, Height);
    for (auto _ : state)
        benchmark::DoNotOptimize(oru::filtering::computeWholeImage(applyGammaToFloat(image, 2.2f)));
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}
BENCHMARK(BM_GammaToFloatRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
