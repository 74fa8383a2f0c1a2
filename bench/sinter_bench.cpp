// The sinter composites on a 24-megapixel photograph (6000 x 4000 in 256-pixel tiles) through the
// filter framework: the curve image for each lemming type from fresh histograms, the curves applied
// to the photograph, and the dual blend.

#include "filters/DualSinterFilter.h"
#include "filters/FloatResampling.h"
#include "filters/SinterFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::Image;
using math::Vec2i;

// Times filter graphs from the source picture to the last result tile. The three benchmarks share
// one input from photo(), set up their filter and result image before the loop, then in each
// iteration outdate the input and have requestAll fetch the whole result. The outdating must come
// before the request, or an iteration could be answered with tiles left from the one before.
constexpr int kW = 6000, kH = 4000, kTile = 256;

// A synthetic photograph: smooth gradients with texture, 8 bits per channel.
const util::SharedPtr<Image>& photo()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. The
    // benchmarks outdate this same object, which works because they run one after another.
    static const util::SharedPtr<Image> image = [] {
        // Rounds up to 24 x 16 tiles; the last column is 6000 - 23 * 256 = 112 wide and the last
        // row 4000 - 15 * 256 = 160 high.
        const int cols = (kW + kTile - 1) / kTile, rows = (kH + kTile - 1) / kTile;
        imaging::ImageTileGrid grid(cols, rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                auto t = imaging::ImageTile::createTile(
                    Vec2i(std::min(kTile, kW - c * kTile), std::min(kTile, kH - r * kTile)), imaging::PfRGB8);
                auto d = t->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGB8>();
                for (int y = 0; y < d->height(); ++y)
                    for (int x = 0; x < d->width(); ++x) {
                        // Positions in the whole picture, not in the tile, so the pattern runs on
                        // across tile borders without seams.
                        const int X = c * kTile + x, Y = r * kTile + y;
                        std::uint8_t* p = d->pixelAt(x, y);
                        // A diagonal ramp that wraps at 256: at the last pixel (5999, 3999) it is
                        // 249 + 129 = 378, stored as 122.
                        p[0] = std::uint8_t((X / 24 + Y / 31) & 255);
                        p[1] = std::uint8_t(((X ^ Y) >> 3) & 255);
                        // The shift binds tighter than the mask, so the sum is divided by 64
                        // first: X = 1000, Y = 200 gives 3200 >> 6 = 50.
                        p[2] = std::uint8_t((X * 3 + Y) >> 6 & 255);
                    }
                grid(c, r) = t;
            }
        return filters::imageFromTileGrid(Vec2i(kW, kH), Vec2i(kTile, kTile), grid, imaging::PfRGB8);
    }();
    return image;
}

// Takes the indices from the result's own layout, which need not match the photograph's. The
// merger and the grid are new on each call, so no tile is carried over through them.
void requestAll(const util::SharedPtr<Image>& image)
{
    imaging::TileIndexSet all;
    image->source()->tileLayout().allTiles(all);
    imaging::ImageTileGrid grid;
    imaging::TileRequestTaskMerger::create()->requestTiles(image->source(), all, {}, {}, &grid, nullptr);
    benchmark::DoNotOptimize(grid.columns());
}

// Histograms, both column blurs, the divide and the lemming; argument: the lemming type.
void BM_SinterCurveImage(benchmark::State& state)
{
    const auto& input = photo();
    // Mode 2 ends the graph at the curve image; BM_SinterTransfer runs the other two modes through
    // to the photograph.
    FilterReference sinter = SinterFilter::create(2, false);
    sinter->lock()->setParameter("lemmingType", float(state.range(0)));
    const auto result = sinter->lock()->createImageSource({input});
    for (auto _ : state) {
        // The pause keeps the cost of outdating out of the figure, leaving only the recomputation
        // it causes.
        state.PauseTiming();
        input->source()->outdate();
        state.ResumeTiming();
        requestAll(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_SinterCurveImage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole composite up to the photograph through its curves; argument: the result mode (1 one
// channel, 0 colour).
void BM_SinterTransfer(benchmark::State& state)
{
    const auto& input = photo();
    FilterReference sinter = SinterFilter::create(int32_t(state.range(0)), false);
    const auto result = sinter->lock()->createImageSource({input});
    for (auto _ : state) {
        state.PauseTiming();
        input->source()->outdate();
        state.ResumeTiming();
        requestAll(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_SinterTransfer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DualSinter(benchmark::State& state)
{
    const auto& input = photo();
    // The block below ends the life of the locked pointer before lock() is called again for
    // createImageSource.
    FilterReference dual = DualSinterFilter::create(0, false);
    {
        auto locked = dual->lock();
        // The three weights add up to one: 0.5 for the original, 0.3 and 0.2 for the two sources.
        locked->setParameter("originalWeight", 0.5f);
        locked->setParameter("sourceWeight_0", 0.3f);
        locked->setParameter("sourceWeight_1", 0.2f);
        locked->setParameter("tileSize_1", 0.05f, 0.05f);
    }
    const auto result = dual->lock()->createImageSource({input});
    for (auto _ : state) {
        state.PauseTiming();
        input->source()->outdate();
        state.ResumeTiming();
        requestAll(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
// Wall time, since the tiles are computed on pool threads that the main thread's CPU clock does
// not see.
BENCHMARK(BM_DualSinter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
