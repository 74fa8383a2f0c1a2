// Halving, resizing and alpha operations on 8-bit RGBA buffers the size of large GUI images.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "imaging/ImageDataOperations.h"

using namespace oru::imaging;

namespace {

// The pattern depends only on position, so every run sees the same bytes. Alpha varies like the
// colours: in row 0 the first pixel is 0, 31, 62, 93, and byte 9 wraps from 279 to 23.
ImageData4bPtr makeImage(int w, int h)
{
    auto img = ImageData<std::uint8_t, 4>::create(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = img->line(y);
        for (int i = 0; i < w * 4; ++i)
            p[i] = static_cast<std::uint8_t>((i * 31 + y * 17) & 255);
    }
    return img;
}

void BM_CreateHalved(benchmark::State& state)
{
    auto src = makeImage(4096, 4096);
    for (auto _ : state)
        benchmark::DoNotOptimize(createHalved(src));
    // Counts source bytes only, 67,108,864 per pass.
    state.SetBytesProcessed(state.iterations() * 4096LL * 4096 * 4);
}
BENCHMARK(BM_CreateHalved)->Unit(benchmark::kMillisecond);

void BM_ResizeKeepAspect(benchmark::State& state)
{
    auto src = makeImage(3000, 2000);
    // The box is square and the source 3:2, so the axes ask for different factors, 256/3000 and
    // 256/2000.
    for (auto _ : state)
        benchmark::DoNotOptimize(resize(src, 256, 256, true));
}
BENCHMARK(BM_ResizeKeepAspect)->Unit(benchmark::kMillisecond);

void BM_ResampleLinearUp(benchmark::State& state)
{
    auto src = makeImage(512, 512);
    // Three times the size on each axis: nine result pixels per source pixel.
    for (auto _ : state)
        benchmark::DoNotOptimize(resampleLinear(src, 1536, 1536));
}
BENCHMARK(BM_ResampleLinearUp)->Unit(benchmark::kMillisecond);

void BM_PremultiplyAndSwap(benchmark::State& state)
{
    auto src = makeImage(2048, 2048);
    for (auto _ : state) {
        auto pre = premultiplyAlpha(src);
        swapRedBlue(pre);
        benchmark::DoNotOptimize(pre);
    }
    // Both calls are timed together, yet the image's 16,777,216 bytes are counted once per pass.
    state.SetBytesProcessed(state.iterations() * 2048LL * 2048 * 4);
}
BENCHMARK(BM_PremultiplyAndSwap)->Unit(benchmark::kMillisecond);

} // namespace
