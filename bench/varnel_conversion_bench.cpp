// The whole black-and-white conversion with the default model over a 24-megapixel 16-bit picture on
// the CPU: each iteration builds a fresh conversion graph and requests every tile of its result in
// one request, so every node computes the whole picture on the worker pool.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/TileTransfer.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"

using namespace oru;

namespace {

const math::Vec2i kSize(6000, 4000);

template <std::uint32_t PF>
imaging::Image::Ptr makeImage(math::Vec2i size, unsigned seed)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const imaging::TileLayout layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r);
            auto tile = imaging::ImageTile::create(math::Vec2i(rect.width(), rect.height()), imaging::PixelFormat(PF));
            auto data = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width() * C; ++x) {
                    const unsigned v = unsigned((rect.mins.x * C + x) * (31 + seed) + (rect.mins.y + y) * 17);
                    if constexpr (sizeof(T) == 4)
                        data->line(y)[x] = T(float(v & 0xFFFF) / 65535.0f);
                    else
                        data->line(y)[x] = T(v & 0xFFFF);
                }
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, math::Vec2i(256, 256), grid, imaging::PixelFormat(PF)));
}

// 64 curve samples per tile of the transfer grid a node with this tile size reads.
imaging::Image::Ptr transferImage(float tileSize, unsigned seed)
{
    filtering::FullResolutionSettings s;
    s.originalWidth = kSize.x;
    s.originalHeight = kSize.y;
    s.tileSizeX = s.tileSizeY = tileSize;
    s.histogramWidth = 64;
    const filtering::FullTileGrid grid = filtering::fullTileGrid(s);
    return makeImage<imaging::PfRGBA32F>(math::Vec2i((grid.lastX + 1) * 64, grid.lastY + 1), seed);
}

void BM_VarnelConversionDefaults24MP(benchmark::State& state)
{
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    std::vector<imaging::Image::Ptr> inputs{makeImage<imaging::PfRGB16>(kSize, 0)};
    for (int t = 1; t <= 5; ++t)
        inputs.push_back(inputs[0]);
    const float tileSizes[] = {0.03125f, 0.05f, 0.05f, 0.02f, 0.15f, 0.2f, 0.167f};
    for (int i = 0; i < 7; ++i)
        inputs.push_back(transferImage(tileSizes[i], 10u + unsigned(i)));
    auto merger = imaging::TileRequestTaskMerger::create();
    for (auto _ : state) {
        state.PauseTiming();
        filtering::FilterReference filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
        {
            varnel::VarnelFilterModel model(filter, true);
            auto f = filter->lock();
            f->setParameter("originalWidth", float(kSize.x));
            f->setParameter("originalHeight", float(kSize.y));
        }
        imaging::Image::Ptr output = filter->lockShared()->createImageSource(inputs);
        imaging::TileIndexSet all;
        output->source()->tileLayout().allTiles(all);
        state.ResumeTiming();
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.x) * kSize.y);
}

BENCHMARK(BM_VarnelConversionDefaults24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
