// The edge-preserving smoothing, the gradient fix and the column lemming as filters: every tile of
// the result requested after a parameter change, so each iteration computes the whole image on the
// thread pool with the source copies and tile writes the filter classes add to their kernels.

#include "filters/ColumnLemmingFilter.h"
#include "filters/GradfixFilterCPU.h"
#include "filters/SSBOptimizedFilterCPU.h"
#include "filters/SSBSmoothing.h"
#include "imaging/Image.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

constexpr int kW = 6000, kH = 4000;

template <std::uint32_t PF, class Fill> imaging::Image::Ptr makeInput(math::Vec2i size, Fill fill)
{
    const imaging::TileLayout layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r);
            auto tile = imaging::ImageTile::create(math::Vec2i(rect.width(), rect.height()), imaging::PixelFormat(PF));
            auto data = tile->getOrCreateRawImageStorage()->getDataTarget<PF>();
            constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int k = 0; k < C; ++k)
                        data->pixelAt(x, y)[k] = fill(rect.mins.x + x, rect.mins.y + y, k);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, math::Vec2i(256, 256), grid, imaging::PixelFormat(PF)));
}

const imaging::Image::Ptr& photo()
{
    static const imaging::Image::Ptr image = makeInput<imaging::PfRGBA16>(math::Vec2i(kW, kH), [](int x, int y, int k) {
        return uint16_t(((x / 24 + y / 31) * 257 + ((x ^ y) & 63) * 40 + k * 3000) & 0xFFFF);
    });
    return image;
}

// Requests every tile once per iteration; `touch` outdates the result so nothing comes from the cache.
template <class Touch> void computeAll(benchmark::State& state, const FilterReference& filter,
                                       const imaging::Image::Ptr& output, Touch touch, int64_t pixels)
{
    imaging::TileIndexSet all;
    output->source()->tileLayout().allTiles(all);
    auto merger = imaging::TileRequestTaskMerger::create();
    int i = 0;
    for (auto _ : state) {
        {
            util::SharedPtr<Filter> locked = filter->lock();
            touch(*locked, i++);
        }
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    imaging::TileCache::removeSource(output->source().get());
}

// Arg 0: the vector path where the processor has it; 1: the scalar path.
void BM_SSBOptimizedFilterCPU24MP(benchmark::State& state)
{
    const imaging::Image::Ptr input = makeInput<imaging::PfRGB16>(math::Vec2i(kW, kH), [](int x, int y, int k) {
        return uint16_t(((x / 24 + y / 31) * 257 + ((x ^ y) & 63) * 40 + k * 3000) & 0xFFFF);
    });
    FilterReference filter = (new SSBOptimizedFilterCPU(false))->sharedFromThis();
    const imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
    {
        util::SharedPtr<Filter> locked = filter->lock();
        locked->setParameter("forceNoSimd", float(state.range(0)));
    }
    computeAll(state, filter, output, [](Filter& f, int) { f.invalidate(); }, int64_t(kW) * kH);
}
BENCHMARK(BM_SSBOptimizedFilterCPU24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smoothing kernel alone on one thread: one tile (arg 1: its side, as the filter's tiles) inside a
// 16-bit RGB picture, with its source region and destination reused, so the figure is the kernel's
// arithmetic and memory traffic.
void BM_SSBKernelTile(benchmark::State& state)
{
    const int w = 1000, h = 1000;
    std::vector<uint16_t> px(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                px[(std::size_t(y) * w + std::size_t(x)) * 3 + std::size_t(k)] =
                    uint16_t(((x / 24 + y / 31) * 257 + ((x ^ y) & 63) * 40 + k * 3000) & 0xFFFF);
    const bool simd = state.range(0) == 0 && ssbUsesSimd(0.0f);
    const int side = int(state.range(1));
    const math::Recti dst(math::Vec2i(172, 172), math::Vec2i(172 + side, 172 + side));
    const math::Recti in = ssbInputRect(simd, {w, h}, dst);
    const SsbSource src{px.data() + (std::size_t(in.mins.y) * w + std::size_t(in.mins.x)) * 3, int64_t(w) * 3, in,
                        SsbInput::Rgb16};
    std::vector<uint16_t> out(std::size_t(dst.width()) * std::size_t(dst.height()) * 3);
    for (auto _ : state) {
        if (simd)
            ssbComputeSimd(src, {w, h}, dst, out.data(), dst.width() * 3);
        else
            ssbComputeScalar(src, {w, h}, dst, out.data(), dst.width() * 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(dst.width()) * dst.height());
}
BENCHMARK(BM_SSBKernelTile)->Args({0, 512})->Args({1, 512})->Unit(benchmark::kMicrosecond);

// The structure image's settings: sharpening, two steps of deltaT 1, luminance out.
void BM_GradfixFilterCPU24MP(benchmark::State& state)
{
    const imaging::Image::Ptr luma = makeInput<imaging::PfRed16>(
        math::Vec2i(kW, kH), [](int x, int y, int) { return uint16_t(((x / 17 + y / 23) * 300) & 0xFFFF); });
    FilterReference filter = (new GradfixFilterCPU(1, 1, false))->sharedFromThis();
    {
        util::SharedPtr<Filter> locked = filter->lock();
        locked->setParameter("deltaT", 1.0f);
        locked->setParameter("originalWidth", float(kW));
        locked->setParameter("sharpenStrength", 1.5f);
    }
    const imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({photo(), luma});
    computeAll(state, filter, output, [](Filter& f, int i) { f.setParameter("sharpenStrength", i % 2 ? 1.5f : 1.4f); },
               int64_t(kW) * kH);
}
BENCHMARK(BM_GradfixFilterCPU24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The curve image of a 24-megapixel photograph at tile size 0.02: 42 x 28 tiles of 64 levels.
void BM_ColumnLemmingFilter(benchmark::State& state)
{
    const math::Vec2i size(42 * 64, 28);
    const imaging::Image::Ptr curves = makeInput<imaging::PfRGBA8>(
        size, [](int x, int y, int k) { return uint8_t(std::min(255, (x % 64) * (3 + k) + (y % 5) * 7)); });
    FilterReference filter = (new ColumnLemmingFilter(false))->sharedFromThis();
    {
        util::SharedPtr<Filter> locked = filter->lock();
        locked->setParameter("lemmingType", float(state.range(0)));
    }
    const imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({curves});
    computeAll(state, filter, output, [](Filter& f, int i) { f.setParameter("maxDeriv", i % 2 ? 2.0f : 1.9f); },
               int64_t(size.x) * size.y);
}
BENCHMARK(BM_ColumnLemmingFilter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
