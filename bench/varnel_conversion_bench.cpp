// The whole black-and-white conversion with the default model over a 24-megapixel 16-bit picture on
// the CPU: each iteration builds a fresh conversion graph and requests every tile of its result in
// one request, so every node computes the whole picture on the worker pool. "Streamed" takes the
// tiles the way the image saver does (line order, tile caching off, each tile read as 16-bit RGB
// and dropped), so its peak memory is that of a file-to-file conversion.
// --threads=N sets the number of pool workers (default: one per processor), --iterations=N the number
// of conversions (default 3); the peak resident memory of the process is reported as peak_MB.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/TileTransfer.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileJobOrder.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "thread/ThreadPool.h"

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

std::vector<imaging::Image::Ptr> conversionInputs()
{
    std::vector<imaging::Image::Ptr> inputs{makeImage<imaging::PfRGB16>(kSize, 0)};
    for (int t = 1; t <= 5; ++t)
        inputs.push_back(inputs[0]);
    const float tileSizes[] = {0.03125f, 0.05f, 0.05f, 0.02f, 0.15f, 0.2f, 0.167f};
    for (int i = 0; i < 7; ++i)
        inputs.push_back(transferImage(tileSizes[i], 10u + unsigned(i)));
    return inputs;
}

imaging::Image::Ptr conversionOf(const std::vector<imaging::Image::Ptr>& inputs)
{
    filtering::FilterReference filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
    {
        varnel::VarnelFilterModel model(filter, true);
        auto f = filter->lock();
        f->setParameter("originalWidth", float(kSize.x));
        f->setParameter("originalHeight", float(kSize.y));
    }
    return filter->lockShared()->createImageSource(inputs);
}

void reportMemory(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.x) * kSize.y);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["workers"] = double(thread::defaultThreadPoolThreadCount());
}

void BM_VarnelConversionDefaults24MP(benchmark::State& state)
{
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    const std::vector<imaging::Image::Ptr> inputs = conversionInputs();
    auto merger = imaging::TileRequestTaskMerger::create();
    for (auto _ : state) {
        state.PauseTiming();
        imaging::Image::Ptr output = conversionOf(inputs);
        imaging::TileIndexSet all;
        output->source()->tileLayout().allTiles(all);
        state.ResumeTiming();
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
        state.PauseTiming();
        // A fingerprint of the result, so that a faster build can be shown to compute the same.
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint64_t r = 0; r < grid.rows(); ++r)
            for (std::uint64_t c = 0; c < grid.columns(); ++c) {
                auto data = grid(c, r)->getRawImageStorage()->getData<imaging::PfRGBA32F>();
                for (int y = 0; y < data->height(); ++y) {
                    const auto* bytes = reinterpret_cast<const unsigned char*>(data->line(y));
                    for (std::size_t i = 0; i < std::size_t(data->width()) * 4 * sizeof(float); ++i)
                        hash = (hash ^ bytes[i]) * 1099511628211ull;
                }
            }
        std::fprintf(stderr, "result fingerprint %016llx\n", static_cast<unsigned long long>(hash));
        state.ResumeTiming();
    }
    reportMemory(state);
}

void setTileCachingRecursive(const imaging::ImageSource::Ptr& source, bool enable)
{
    std::set<imaging::ImageSource*> seen;
    imaging::ImageSourceList todo{source};
    while (!todo.empty()) {
        imaging::ImageSource::Ptr s = todo.back();
        todo.pop_back();
        if (!s || !seen.insert(s.get()).second)
            continue;
        s->setTileCaching(enable && s->cachesTiles());
        s->collectInputSources(todo);
    }
}

void BM_VarnelConversionDefaults24MPStreamed(benchmark::State& state)
{
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    const std::vector<imaging::Image::Ptr> inputs = conversionInputs();
    std::int64_t missing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        imaging::Image::Ptr output = conversionOf(inputs);
        const imaging::ImageSource::Ptr source = output->source();
        setTileCachingRecursive(source, false);
        imaging::TileIndexSet all;
        source->tileLayout().allTiles(all);
        state.ResumeTiming();
        struct Done
        {
            std::mutex mutex;
            std::condition_variable cond;
            bool finished = false;
            std::int64_t tiles = 0;
        };
        auto done = std::make_shared<Done>();
        auto handle = source->requestTilesWithCallback(
            all, util::SharedPtr<thread::JobScoreFunction>(new imaging::LineOrderScoreFunction()),
            [done, result = source.get()](const imaging::ComputedTileInfo& info) {
                if (info.kind == imaging::ComputedTileInfo::TileComputed) {
                    // Tiles of the nodes inside the graph are reported as well.
                    if (info.source.get() != result)
                        return;
                    if (info.tile)
                        if (auto raw = info.tile->getRawImageStorage())
                            benchmark::DoNotOptimize(raw->getData<imaging::PfRGB16>().get());
                    std::lock_guard<std::mutex> lock(done->mutex);
                    ++done->tiles;
                    return;
                }
                std::lock_guard<std::mutex> lock(done->mutex);
                done->finished = true;
                done->cond.notify_all();
            });
        {
            std::unique_lock<std::mutex> lock(done->mutex);
            done->cond.wait(lock, [&] { return done->finished; });
        }
        state.PauseTiming();
        missing += std::int64_t(all.size()) - done->tiles;
        handle.reset();
        setTileCachingRecursive(source, true);
        state.ResumeTiming();
    }
    if (missing != 0)
        state.SkipWithError(("tiles not computed: " + std::to_string(missing)).c_str());
    reportMemory(state);
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 0, iterations = 3;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            iterations = std::max(1, std::atoi(argv[i] + 13));
        else
            rest.push_back(argv[i]);
    }
    thread::defaultThreadPool(threads);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    for (auto* b : {benchmark::RegisterBenchmark("BM_VarnelConversionDefaults24MP", BM_VarnelConversionDefaults24MP),
                    benchmark::RegisterBenchmark("BM_VarnelConversionDefaults24MPStreamed",
                                                 BM_VarnelConversionDefaults24MPStreamed)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
