// Scaling kernels on a 24-megapixel RGB16 image held as 1024 x 1024 tiles.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "imaging/ImageScalingOps.h"

using namespace oru::imaging;
using oru::math::Recti;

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

} // namespace
