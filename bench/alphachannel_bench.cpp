// Splitting a 24-megapixel RGBA16 image into colour and alpha, and merging them back through the
// merge filter on the thread pool (a fresh filter each time, so nothing comes from the tile cache).

#include <benchmark/benchmark.h>

#include "filtering/FilteringUtilities.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageTile.h"
#include "imaging/TilingImageSource.h"
#include "plugin/common/filtering/ImageProcessingUtils.h"

using namespace oru;

namespace {

// Builds the image from separate tiles laid out on a 256-pixel grid. The size passed here need not
// be a multiple of 256: 6000 = 23 * 256 + 112, so each tile takes its size from the layout's
// rectangle.
imaging::Image::Ptr makeInput(math::Vec2i size)
{
    const imaging::TileLayout layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r);
            auto tile = imaging::ImageTile::create(math::Vec2i(rect.width(), rect.height()), imaging::PfRGBA16);
            auto data = tile->getDataTargetRGBA16();
            // x counts samples, four to a pixel, and both counters start again in each tile.
            // Sample 4 of row 1 is 4 * 31 + 17 = 141.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width() * 4; ++x)
                    data->line(y)[x] = uint16_t((x * 31 + y * 17) & 0xFFFF);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    // The tile size must be the one the layout above used, since the grid was filled by that
    // layout.
    return imaging::Image::create(imaging::TilingImageSource::create(size, math::Vec2i(256, 256), grid, imaging::PfRGBA16));
}

void BM_SplitAlpha24MP(benchmark::State& state)
{
    // Made before the loop, so building the input is not timed.
    imaging::Image::Ptr input = makeInput(math::Vec2i(6000, 4000));
    for (auto _ : state) {
        plugin_common::SplitImages split = plugin_common::splitAlphaChannel({input});
        benchmark::DoNotOptimize(split.alpha.data());
    }
    // Items are pixels, 24,000,000 per iteration, so the rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * 6000LL * 4000LL);
}
BENCHMARK(BM_SplitAlpha24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeAlpha24MP(benchmark::State& state)
{
    // Filled by the split below, which returns the colour part; both are prepared once and reused
    // by every iteration.
    imaging::ImagePyramid::Ptr alpha;
    imaging::ImagePyramid::Ptr rgb =
        plugin_common::splitAlphaChannel(imaging::ImagePyramid::fromImage(makeInput(math::Vec2i(6000, 4000))), alpha);
    for (auto _ : state) {
        imaging::ImagePyramid::Ptr merged = plugin_common::mergeAlphaChannel(rgb, alpha);
        imaging::Image::Ptr whole = filtering::computeWholeImage(merged->getLevel(0));
        benchmark::DoNotOptimize(whole.get());
    }
    state.SetItemsProcessed(state.iterations() * 6000LL * 4000LL);
}
// Wall time is the figure to use: work done on pool threads does not show in the CPU time of the
// benchmark's own thread.
BENCHMARK(BM_MergeAlpha24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
