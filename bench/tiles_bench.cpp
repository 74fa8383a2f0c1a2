// Tile requests end to end: a 24-megapixel source of cheap tiles requested whole through the
// merger, the sequentializer and the executor, with 1, 2 and all pool workers.

#include <benchmark/benchmark.h>

#include <thread>

#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"

using namespace oru;
using namespace oru::imaging;

namespace {

// Measures what it costs to request, schedule and deliver tiles, using a source whose tiles take
// almost no work to compute. Each run replaces the default pool with one of the wanted size, then
// asks the merger for the complete tile set over and over. The source is outdated before each
// request so that the rounds are comparable. Pool and dispatcher are released on both sides of the
// run, so no worker count carries over to the next.
class CheapSource : public ImageSource {
public:
    explicit CheapSource(math::Vec2i size)
        : ImageSource(size, PfRGBA8), _layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size)
    {
    }
    TileLayout tileLayout() const override { return _layout; }
    ImageTile::Ptr computeTile(std::int32_t c, std::int32_t r) override
    {
        const math::Recti tr = tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::create(math::Vec2i(tr.width(), tr.height()), PfRGBA8);
        // Writes a single byte per tile; the largest value, 23 + 15 = 38 for this image, fits in
        // it.
        tile->getDataTargetRGBA8()->pixelAt(0, 0)[0] = std::uint8_t(c + r);
        return tile;
    }

private:
    TileLayout _layout;
};

void BM_RequestWholeImage(benchmark::State& state)
{
    const int workers = state.range(0) ? int(state.range(0)) : int(std::thread::hardware_concurrency());
    thread::releaseDefaultJobDispatcher();
    thread::releaseDefaultThreadPool();
    thread::defaultThreadPool(workers);
    {
        auto merger = TileRequestTaskMerger::create();
        ImageSource::Ptr source((new CheapSource(math::Vec2i(6000, 4000)))->selfPointer());
        // 6000 x 4000 pixels in 256-pixel tiles make 24 x 16 = 384 indices, the last column 112
        // pixels wide and the last row 160 high.
        TileIndexSet all;
        const TileLayout l = source->tileLayout();
        for (int y = 0; y < l.tileCount.y; ++y)
            for (int x = 0; x < l.tileCount.x; ++x)
                all.insert(math::Vec2i(x, y));
        for (auto _ : state) {
            source->outdate(); // every round computes every tile again
            ImageTileGrid grid;
            merger->requestTiles(source, all, {}, {}, &grid, nullptr);
            benchmark::DoNotOptimize(grid(0, 0));
        }
        state.SetItemsProcessed(state.iterations() * std::int64_t(all.size()));
        state.counters["workers"] = workers;
        // Takes a raw pointer, so it has to run while source is still alive, inside this scope.
        TileCache::removeSource(source.get());
    }
    thread::releaseDefaultJobDispatcher();
    thread::releaseDefaultThreadPool();
}
BENCHMARK(BM_RequestWholeImage)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
