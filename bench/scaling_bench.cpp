// Scaling kernels on a 24-megapixel RGB16 image held as 1024 x 1024 tiles, and the bicubic scaling
// of a photograph to its screen image: read tile by tile in linear light (through the decode table
// for 16-bit samples), against the general bicubic filter on the same input.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "filtering/Filter.h"
#include "filtering/FilteringUtilities.h"
#include "filters/FloatResampling.h"
#include "filters/ScalingOperations.h"
#include "imaging/Image.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "thread/ThreadPool.h"

using namespace oru::imaging;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

constexpr int Width = 6000, Height = 4000, Tile = 1024;

ImageDataGrid<std::uint16_t, 3> makeGrid(int w, int h, bool fill)
{
    const int cols = (w + Tile - 1) / Tile, rows = (h + Tile - 1) / Tile;
    ImageDataGrid<std::uint16_t, 3> grid(cols, rows);
    std::mt19937 rng(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto d = ImageData<std::uint16_t, 3>::createShared(std::min(Tile, w - c * Tile), std::min(Tile, h - r * Tile));
            if (fill)
                for (int y = 0; y < d->height(); ++y) {
                    std::uint16_t* row = d->line(y);
                    for (int x = 0; x < d->width() * 3; ++x)
                        row[x] = static_cast<std::uint16_t>(rng());
                }
            grid(c, r) = d;
        }
    return grid;
}

const ImageDataGrid<std::uint16_t, 3>& source()
{
    static const ImageDataGrid<std::uint16_t, 3> grid = makeGrid(Width, Height, true);
    return grid;
}

void BM_DownscaleByTwo_RGB16_24MP(benchmark::State& state)
{
    const auto src = readOnlyCopy(source());
    auto dst = makeGrid(Width / 2, Height / 2, false);
    for (auto _ : state)
        downscaleByTwo<std::uint16_t, 3, true, true>(src, Recti(0, 0, Width, Height), dst,
                                                      Recti(0, 0, Width / 2, Height / 2));
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_DownscaleByTwo_RGB16_24MP)->Unit(benchmark::kMillisecond);

// Two halvings (one from the source, one in place), then the linear step.
void BM_DownscaleArbitrary_RGB16_24MP(benchmark::State& state)
{
    const int dw = static_cast<int>(state.range(0)), dh = dw * 2 / 3;
    const auto src = readOnlyCopy(source());
    auto dst = makeGrid(dw, dh, false);
    for (auto _ : state)
        downscaleArbitrary<std::uint16_t, 3>(src, Recti(0, 0, Width, Height), dst, Recti(0, 0, dw, dh));
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_DownscaleArbitrary_RGB16_24MP)->Arg(1000)->Arg(2500)->Arg(4500)->Unit(benchmark::kMillisecond);

// Box reduction by four: sixteen cursors per destination pixel.
void BM_DownscaleByN4_RGB16_24MP(benchmark::State& state)
{
    const auto src = readOnlyCopy(source());
    auto dst = makeGrid(Width / 4, Height / 4, false);
    for (auto _ : state)
        downscaleByN<std::uint16_t, 3>(src, Recti(0, 0, Width, Height), dst, Recti(0, 0, Width / 4, Height / 4), 4);
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_DownscaleByN4_RGB16_24MP)->Unit(benchmark::kMillisecond);

template <std::uint32_t PF, class T> Image::Ptr tiledImage(int w, int h, T (*sample)(std::mt19937&))
{
    const int cols = (w + Tile - 1) / Tile, rows = (h + Tile - 1) / Tile;
    ImageTileGrid grid(cols, rows);
    std::mt19937 rng(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto tile = ImageTile::createTile(Vec2i(std::min(Tile, w - c * Tile), std::min(Tile, h - r * Tile)),
                                              static_cast<PixelFormat>(PF));
            auto d = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            for (int y = 0; y < d->height(); ++y) {
                T* row = d->line(y);
                for (int x = 0; x < d->width() * 3; ++x)
                    row[x] = sample(rng);
            }
            grid(c, r) = tile;
        }
    return oru::filters::imageFromTileGrid(Vec2i(w, h), Vec2i(Tile, Tile), grid, static_cast<PixelFormat>(PF));
}

std::uint16_t sample16(std::mt19937& rng) { return static_cast<std::uint16_t>(rng()); }
float sampleFloat(std::mt19937& rng) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }

// The general filter over the image (raised to gamma in float unless gamma is 1).
Image::Ptr bicubicFilter(const Image::Ptr& image, Vec2i target, float gamma)
{
    const Image::Ptr work = gamma == 1.0f ? image : oru::filters::applyGammaToFloat(image, gamma);
    auto filter = oru::filters::createBiCubicDownSamplingFilter(target);
    auto locked = filter->lock();
    locked->setParameter("clamp_result", 0.0f);
    locked->setParameter("originalWidth", static_cast<float>(image->size().x));
    locked->setParameter("originalHeight", static_cast<float>(image->size().y));
    return oru::filtering::computeWholeImage(locked->createImageSource({work}));
}

// Arg 0: the general filter; 1: the tile-reading resampler. Whole photograph (RGB16, gamma 1.8) to a
// screen image larger than its first halving.
void BM_BicubicScreenFromPhotograph_RGB16_24MP(benchmark::State& state)
{
    const Image::Ptr image = tiledImage<PfRGB16>(Width, Height, &sample16);
    const Vec2i target(3400, 2267);
    for (auto _ : state)
        benchmark::DoNotOptimize(state.range(0) == 0 ? bicubicFilter(image, target, 1.8f)
                                                     : oru::filters::scaleImageBicubicLinear(image, target, 1.8f, false));
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_BicubicScreenFromPhotograph_RGB16_24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same from the linear first halving (RGB32F) to a screen image between it and the next halving.
void BM_BicubicScreenFromHalving_RGB32F(benchmark::State& state)
{
    const Image::Ptr image = tiledImage<PfRGB32F>(Width / 2, Height / 2, &sampleFloat);
    const Vec2i target(2176, 1450);
    for (auto _ : state)
        benchmark::DoNotOptimize(state.range(0) == 0 ? bicubicFilter(image, target, 1.0f)
                                                     : oru::filters::scaleImageBicubicLinear(image, target, 1.0f, false));
    state.SetItemsProcessed(state.iterations() * (Width / 2) * (Height / 2));
}
BENCHMARK(BM_BicubicScreenFromHalving_RGB32F)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
