// The weighted sum of three 24-megapixel RGBA16 images on the CPU, normalised: every tile requested
// after a weight change, so each iteration computes the whole image on the thread pool.

#include <benchmark/benchmark.h>

#include "filtering/WeightedSumFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"

using namespace oru;
using namespace oru::filtering;

namespace {

// Builds one synthetic input tile by tile. The pattern uses tile-local x and y, so it starts
// afresh in each tile, and k changes its horizontal slope so that the three inputs differ.
imaging::Image::Ptr makeInput(math::Vec2i size, int k)
{
    const imaging::TileLayout layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r);
            auto tile = imaging::ImageTile::create(math::Vec2i(rect.width(), rect.height()), imaging::PfRGBA16);
            auto data = tile->getDataTargetRGBA16();
            // x counts samples, four to a pixel. The largest value in a 256-pixel tile with k = 2
            // is 1023 * 33 + 255 * 17 = 38094, so the mask does not come into play.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width() * 4; ++x)
                    data->line(y)[x] = uint16_t((x * (31 + k) + y * 17) & 0xFFFF);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(imaging::TilingImageSource::create(size, math::Vec2i(256, 256), grid, imaging::PfRGBA16));
}

void BM_WeightedSum3x24MP(benchmark::State& state)
{
    const math::Vec2i size(6000, 4000);
    std::vector<imaging::Image::Ptr> inputs{makeInput(size, 0), makeInput(size, 1), makeInput(size, 2)};
    FilterReference filter = (new WeightedSumFilter(3, true))->sharedFromThis();
    {
        // The scope ends this lock before the filter is locked again to create the image source.
        auto locked = filter->lock();
        locked->setParameter("normalize", 1.0f);
        locked->setParameter("sourceWeight0", 0.2f);
        locked->setParameter("sourceWeight1", 0.3f);
    }
    imaging::Image::Ptr output = filter->lock()->createImageSource(inputs);
    imaging::TileIndexSet all;
    output->source()->tileLayout().allTiles(all);
    auto merger = imaging::TileRequestTaskMerger::create();
    float w = 0.25f;
    for (auto _ : state) {
        filter->lock()->setParameter("sourceWeight2", w);
        // Climbs from 0.25 to just past 0.9 and starts over, so two iterations in a row never ask
        // for the same weight.
        w = w > 0.9f ? 0.25f : w + 0.01f;
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
    }
    // Items are pixels, 24 million per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(size.x) * size.y);
}
// The tiles are computed on pool threads, so wall time is measured; the calling thread's CPU time
// would leave that work out.
BENCHMARK(BM_WeightedSum3x24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
