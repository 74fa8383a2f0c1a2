// Conversion loops on a 24-megapixel image (6000 x 4000), the size of a typical camera photograph.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/ImageDataConversion.h"
#include "imaging/PixelFormat.h"

using namespace oru::imaging;

namespace {

constexpr std::uint64_t kWidth = 6000, kHeight = 4000;

// S and D are chosen separately from the pixel formats, so each caller has to pair them, PfRGB16
// with std::uint16_t and PfRGBA32F with float. A mismatched pair would size the buffers wrongly.
template <class D, class S> void convertBench(benchmark::State& state, std::int32_t dstPf, std::int32_t srcPf)
{
    const unsigned sc = RAW_PF_EXTRACT_NUM_CHANNELS(srcPf), dc = RAW_PF_EXTRACT_NUM_CHANNELS(dstPf);
    std::vector<S> src(kWidth * kHeight * sc);
    for (std::size_t i = 0; i < src.size(); ++i) {
        // Floats run from 0 to 1 inclusive, since the remainder peaks at 1020. Integers keep the
        // low bits of the product: for 8 bits, samples 0, 1 and 2 become 0, 177 and 98.
        if constexpr (std::is_same_v<S, float>)
            src[i] = static_cast<float>(i % 1021) / 1020.0f;
        else
            src[i] = static_cast<S>(i * 2654435761u);
    }
    std::vector<D> dst(kWidth * kHeight * dc);
    // The row stride is counted in samples, not bytes: an RGB16 row is passed as 6000 * 3 = 18000.
    const ImageDataDesc dd{dstPf, kWidth * dc, kWidth, kHeight};
    const ImageDataDesc sd{srcPf, kWidth * sc, kWidth, kHeight};
    for (auto _ : state) {
        convertImageData(dd, dst.data(), sd, src.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWidth * kHeight));
    // Bytes read and bytes written both count. RGB8 to RGB16 is 3 + 6 = 9 bytes a pixel, or 216
    // million per iteration.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kWidth * kHeight * (sc * sizeof(S) + dc * sizeof(D))));
}

void BM_RGB8_to_RGB16(benchmark::State& s)
{
    convertBench<std::uint16_t, std::uint8_t>(s, PfRGB16, PfRGB8);
}
void BM_RGB16_to_RGBA32F(benchmark::State& s)
{
    convertBench<float, std::uint16_t>(s, PfRGBA32F, PfRGB16);
}
void BM_RGBA32F_to_RGB8(benchmark::State& s)
{
    convertBench<std::uint8_t, float>(s, PfRGB8, PfRGBA32F);
}
void BM_RGBA32F_to_RGB16(benchmark::State& s)
{
    convertBench<std::uint16_t, float>(s, PfRGB16, PfRGBA32F);
}

} // namespace

BENCHMARK(BM_RGB8_to_RGB16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB16_to_RGBA32F)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBA32F_to_RGB8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBA32F_to_RGB16)->Unit(benchmark::kMillisecond);

// Rectangle copies of a 256 x 256 RGBA8 tile, straight and mirrored.
#include "imaging/ImageData.h"
#include "imaging/ImageDataOps.h"

namespace {

void BM_CopyRect_RGBA8(benchmark::State& state)
{
    using Img = ImageData<std::uint8_t, 4>;
    auto src = Img::createShared(256, 256);
    auto dst = Img::createShared(256, 256);
    // x walks samples rather than pixels, 256 * 4 = 1024 per line. The cast keeps eight bits, so
    // the pattern repeats after 64 pixels.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 1024; ++x)
            src->line(y)[x] = static_cast<std::uint8_t>(x ^ y);
    const unsigned flags = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        copyRect<std::uint8_t, 4>(dst, src, oru::math::Recti(0, 0, 256, 256), oru::math::Vec2i(0, 0), flags);
        benchmark::DoNotOptimize(dst->data());
        benchmark::ClobberMemory();
    }
    // Unlike the conversions above, a copied byte is counted once, giving 262144 per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 256 * 256 * 4));
}

} // namespace

BENCHMARK(BM_CopyRect_RGBA8)->Arg(0)->Arg(HFlip)->Arg(HFlip | VFlip);
