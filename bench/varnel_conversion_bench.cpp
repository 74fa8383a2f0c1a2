// The whole black-and-white conversion with the default model over a 24-megapixel 16-bit picture on
// the CPU: each iteration builds a fresh conversion graph and requests every tile of its result in
// one request, so every node computes the whole picture on the worker pool. "Streamed" takes the
// tiles the way the image saver does (line order, tile caching off, each tile read as 16-bit RGB
// and dropped), so its peak memory is that of a file-to-file conversion.
// --threads=N sets the number of pool workers (default: one per processor), --iterations=N the number
// of conversions (default 3), --size=WxH the picture (default 6000x4000; smaller ones let callgrind
// count instructions in reasonable time); the peak resident memory of the process is reported as peak_MB.
//
// "Look/<stage>" converts a photograph (a real one scaled to the picture's size and written as a
// 16-bit TIFF once, read back by each conversion as the file converter reads its input; the synthetic
// picture when none is found) file to file (streamed, the local-contrast and sinter images computed
// from it by their own filters, as the file converter does) with the default model
// plus one stage of the look recorded in bench/look_state.xml (or a value of its own: darkening
// adaptive brightness, amplify whites, midtone structure), or the whole look. Each conversion
// runs in a child process of its own, so that peak_MB is that conversion's peak and not the highest
// of all runs before it; cpu_s is its processor time. A table of each stage's time added over the
// default closes the output. --state=FILE reads another recorded look; --fingerprint prints a hash of
// each conversion's result (it costs time: leave it off for timings).
//
// "LookGraph/default" and "LookGraph/look" time only the building of the request's job graph for
// every tile (a serial step before any tile is computed), in a fresh child process as well.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BenchContext.h"
#include "filesystem/RandomAccessFile.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filters/LSCFilter.h"
#include "filters/ScalingOperations.h"
#include "filters/SinterFilter.h"
#include "filters/TileTransfer.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageDataConversion.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileJobCreation.h"
#include "imaging/TileJobOrder.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/TiffSaver.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "thread/JobQueue.h"
#include "thread/ThreadPool.h"

using namespace oru;

namespace {

math::Vec2i kSize(6000, 4000); // --size=WxH; smaller for callgrind
int gThreads = 0; // pool workers; 0 is one per processor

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
    thread::defaultThreadPool(gThreads);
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

bool gFingerprint = false; // --fingerprint: a hash of the streamed result, to show a change computes the same

// FNV-1a over 16-bit RGB rows of a tile and its place; tiles arrive in any order, so the caller sums them.
struct TileHash
{
    std::uint64_t h;
    explicit TileHash(math::Vec2i pos)
        : h(1469598103934665603ull ^ (std::uint64_t(std::uint32_t(pos.x)) << 32 | std::uint32_t(pos.y)))
    {
    }
    void row(const std::uint16_t* line, int width)
    {
        for (int x = 0; x < width * 3; ++x)
            h = (h ^ line[x]) * 1099511628211ull;
    }
};

// A result tile as 16-bit RGB rows, read as the saver reads it: in the format it is stored in,
// converted a row at a time, without a second copy of the tile.
template <class Row> void rgb16Rows(const imaging::ImageTile::Ptr& tile, Row&& row)
{
    const auto raw = tile ? tile->getRawImageStorage() : nullptr;
    if (!raw)
        return;
    if (raw->getCurrentPixelFormat() == imaging::PfRGBA32F) {
        const auto data = raw->getData<imaging::PfRGBA32F>();
        if (!data)
            return;
        const std::uint64_t w = std::uint64_t(data->width());
        std::vector<std::uint16_t> line(w * 3);
        const imaging::ImageDataDesc to{std::int32_t(imaging::PfRGB16), w * 3, w, 1};
        const imaging::ImageDataDesc from{std::int32_t(imaging::PfRGBA32F), w * 4, w, 1};
        for (int y = 0; y < data->height(); ++y) {
            imaging::convertImageData(to, line.data(), from, data->line(y));
            row(line.data(), data->width());
        }
        return;
    }
    const auto data = raw->getData<imaging::PfRGB16>();
    if (data)
        for (int y = 0; y < data->height(); ++y)
            row(data->line(y), data->width());
}

// Requests every tile of the result the way the image saver does and waits for the last; returns
// how many result tiles were computed. As the saver does, the callback only hands each tile over and
// this thread reads it as 16-bit RGB: the callback runs on the thread that dispatches the jobs.
std::int64_t requestStreamed(const imaging::ImageSource::Ptr& source, std::uint64_t* fingerprint = nullptr)
{
    imaging::TileIndexSet all;
    source->tileLayout().allTiles(all);
    struct Done
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool finished = false;
        std::vector<std::pair<math::Vec2i, imaging::ImageTile::Ptr>> arrived;
    };
    auto done = std::make_shared<Done>();
    auto handle = source->requestTilesWithCallback(
        all, util::SharedPtr<thread::JobScoreFunction>(new imaging::LineOrderScoreFunction()),
        [done, result = source.get()](const imaging::ComputedTileInfo& info) {
            {
                std::lock_guard<std::mutex> lock(done->mutex);
                if (info.kind == imaging::ComputedTileInfo::TileComputed) {
                    // Tiles of the nodes inside the graph are reported as well: only the result's
                    // wake the reader, as in the saver.
                    if (info.source.get() != result)
                        return;
                    done->arrived.emplace_back(info.pos, info.tile);
                } else {
                    done->finished = true;
                }
            }
            done->cond.notify_one();
        });
    std::int64_t tiles = 0;
    std::uint64_t hash = 0;
    std::vector<std::pair<math::Vec2i, imaging::ImageTile::Ptr>> batch;
    for (;;) {
        bool finished;
        {
            std::unique_lock<std::mutex> lock(done->mutex);
            done->cond.wait(lock, [&] { return done->finished || !done->arrived.empty(); });
            batch.swap(done->arrived);
            finished = done->finished;
        }
        for (const auto& [pos, tile] : batch) {
            ++tiles;
            TileHash h(pos);
            rgb16Rows(tile, [&](const std::uint16_t* line, int width) {
                benchmark::DoNotOptimize(line);
                if (gFingerprint)
                    h.row(line, width);
            });
            hash += h.h;
        }
        batch.clear();
        if (finished)
            break;
    }
    if (fingerprint)
        *fingerprint = hash;
    handle.reset();
    return tiles;
}

void BM_VarnelConversionDefaults24MPStreamed(benchmark::State& state)
{
    thread::defaultThreadPool(gThreads);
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
        const std::int64_t tiles = requestStreamed(source);
        state.PauseTiming();
        missing += std::int64_t(all.size()) - tiles;
        setTileCachingRecursive(source, true);
        state.ResumeTiming();
    }
    if (missing != 0)
        state.SkipWithError(("tiles not computed: " + std::to_string(missing)).c_str());
    reportMemory(state);
}


// --- The look, one stage at a time.

std::string gStatePath = ORU_BENCH_DIR "/look_state.xml";

// The parameters of the recorded look that make each stage; "look" takes them all.
struct Stage
{
    const char* name;
    std::vector<const char*> parameters;
    // Values set over the recorded look's, for stages the look does not use.
    std::vector<std::pair<const char*, const char*>> values = {};
};

const std::vector<Stage>& stages()
{
    static const std::vector<Stage> all = {
        {"default", {}},
        {"adaptive_brightness", {"adaptiveBrightness"}},
        {"adaptive_brightness_down", {}, {{"adaptiveBrightness", "-20"}}},
        {"amplify_whites", {}, {{"adaptiveWP", "20"}}},
        {"midtone_structure", {}, {{"medStructure", "35"}}},
        {"global_structure", {"globalStructure"}},
        {"highlight_structure", {"hiStructure"}},
        {"shadow_structure", {"loStructure"}},
        {"fine_structure", {"fineStructure"}},
        {"soft_contrast", {"softContrast"}},
        {"contrast", {"globalContrast"}},
        {"colour_filter", {"colorFilterHue", "colorFilterStrength"}},
        {"film_grain", {"filmTypesPresets", "grainSliderStrength", "grainSliderSoftness"}},
        {"toning", {"toningPresets", "toningStrength"}},
        {"vignette", {"vignettePresets", "vigStrength", "vigShape", "vigSize"}},
        {"burned_edges",
         {"burnEdgesPresets", "beStrengthLeft", "beStrengthRight", "beStrengthTop", "beStrengthBottom", "beSizeLeft",
          "beSizeRight", "beSizeTop", "beSizeBottom", "beTransitionLeft", "beTransitionRight", "beTransitionTop",
          "beTransitionBottom"}},
        {"look", {}},
    };
    return all;
}

// Applies the recorded look's entries the stage names (all of them for "look").
void applyStage(varnel::VarnelFilterModel& model, const Stage& stage)
{
    if (std::strcmp(stage.name, "default") == 0)
        return;
    plugin_common::FilterModuleXMLConfiguration recorded;
    if (!recorded.load(text::FastString(gStatePath.c_str())))
        throw std::runtime_error("cannot read " + gStatePath);
    const auto& ids = recorded.filterIds();
    const auto at = std::find(ids.begin(), ids.end(), text::FastString("VarnelFilter"));
    if (at == ids.end())
        throw std::runtime_error(gStatePath + " has no VarnelFilter entry");
    plugin_common::ParameterEntryList chosen;
    for (const auto& entry : recorded.filterParameters(size_t(at - ids.begin()))) {
        const bool all = std::strcmp(stage.name, "look") == 0;
        if (all || std::any_of(stage.parameters.begin(), stage.parameters.end(),
                               [&](const char* n) { return entry->name == text::FastString(n); }))
            chosen.push_back(entry);
    }
    for (const auto& [name, value] : stage.values)
        chosen.push_back(util::makeShared<plugin_common::ParameterEntry>(plugin_common::ParameterEntry{
            text::FastString(name), text::FastString(value), text::FastString("float")}));
    plugin_common::FilterModuleXMLConfiguration subset;
    subset.addFilter(text::FastString("VarnelFilter"), chosen, text::FastString());
    plugin_common::createFilterModuleSerializer()->deserializeParameters(model, subset, 0, true, false);
}

struct TransferSetting
{
    float tileSize, sigma2, maxDeriv, lemmingType;
};

// The file converter's local-contrast and sinter images, filtered from the picture where read.
std::vector<imaging::Image::Ptr> lookInputs(const imaging::Image::Ptr& photo)
{
    std::vector<imaging::Image::Ptr> inputs{photo};
    for (int t = 1; t <= 5; ++t)
        inputs.push_back(photo);
    const TransferSetting lsc[] = {{0.03125f, 7.0f, 0, 0}, {0.02f, 5.0f, 0, 0}, {0.05f, 41.0f, 0, 0}};
    for (const TransferSetting& t : lsc) {
        filtering::FilterReference f = filtering::LSCFilter::create(true, 2);
        {
            auto l = f->lock();
            l->setParameter("tileSize", t.tileSize, t.tileSize);
            l->setParameter("sigma2", t.sigma2);
            l->setParameter("rgbMode", 0.0f);
        }
        inputs.push_back(f->lockShared()->createImageSource({photo}));
    }
    const TransferSetting sinter[] = {
        {0.02f, 28.4f, 2.4f, 0.0f}, {0.15f, 50.4f, 4.0f, 1.0f}, {0.2f, 50.4f, 4.0f, 2.0f}, {0.167f, 50.0f, 4.0f, 0.0f}};
    for (const TransferSetting& t : sinter) {
        filtering::FilterReference f = filtering::SinterFilter::create(2, true);
        {
            auto l = f->lock();
            l->setParameter("tileSize", t.tileSize, t.tileSize);
            l->setParameter("sigma2", t.sigma2);
            l->setParameter("maxDeriv", t.maxDeriv);
            l->setParameter("lemmingType", t.lemmingType);
        }
        inputs.push_back(f->lockShared()->createImageSource({photo}));
    }
    return inputs;
}

// --- The photograph the look converts.

std::string gPhotoTiff; // empty: the synthetic picture

std::string photoSource()
{
    return bench::photo("Path.jpg");
}

// The photograph scaled to the picture's size as an uncompressed 16-bit TIFF, made in a child process
// while this one still has a single thread (the look's conversions fork later). Empty on failure.
std::string makePhotoTiff()
{
    const std::string source = photoSource();
    const std::string out = "/tmp/oru_look_photo_" + std::to_string(getpid()) + ".tif";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        int rc = 1;
        try {
            thread::defaultThreadPool(gThreads);
            filesystem::RandomAccessFileStd file{text::FastString(source), filesystem::RandomAccessFileStd::ReadOnly};
            const util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(file);
            const util::SharedPtr<imaging::ImageSource> loaded = loader ? loader->load() : nullptr;
            if (loaded) {
                const imaging::Image::Ptr big = filters::scaleImage(imaging::Image::create(loaded), kSize, 2.2f, 2.2f);
                const auto saver = imgio::TiffSaver::create(big, {}, {}, imgio::TiffSaver::None, 0);
                rc = saver->save(text::FastString(out.c_str()), imaging::PfRGB16, {}) == 0 ? 0 : 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot make the photograph: %s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

// The look's input: the photograph's TIFF read whole, else the synthetic picture.
imaging::Image::Ptr lookPhoto()
{
    if (gPhotoTiff.empty())
        return makeImage<imaging::PfRGB16>(kSize, 0);
    filesystem::RandomAccessFileStd file{text::FastString(gPhotoTiff.c_str()), filesystem::RandomAccessFileStd::ReadOnly};
    const util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(file);
    const util::SharedPtr<imaging::ImageSource> loaded = loader ? loader->load() : nullptr;
    if (!loaded)
        throw std::runtime_error("cannot read " + gPhotoTiff);
    return imaging::Image::create(loaded);
}

struct StageRun
{
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMB = 0;
    std::int64_t missingTiles = 0;
    std::uint64_t fingerprint = 0;
    bool ok = false;
};

double cpuSecondsNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peakMBNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A stage's conversion graph over the photograph, its result's tile caching off as the saver has it.
struct StageGraph
{
    filtering::FilterReference filter;
    std::unique_ptr<varnel::VarnelFilterModel> model;
    imaging::Image::Ptr output;
    imaging::ImageSource::Ptr source;
};

StageGraph stageGraph(const Stage& stage, const imaging::Image::Ptr& photo)
{
    StageGraph g;
    g.filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
    g.model = std::make_unique<varnel::VarnelFilterModel>(g.filter, true);
    applyStage(*g.model, stage);
    {
        auto f = g.filter->lock();
        f->setParameter("originalWidth", float(kSize.x));
        f->setParameter("originalHeight", float(kSize.y));
    }
    g.output = g.filter->lockShared()->createImageSource(lookInputs(photo));
    g.source = g.output->source();
    setTileCachingRecursive(g.source, false);
    return g;
}

// One conversion in this (child) process: the picture is made first, the clock runs from building
// the graph to the last tile.
StageRun convertOnce(const Stage& stage)
{
    thread::defaultThreadPool(gThreads);
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    const imaging::Image::Ptr photo = lookPhoto();
    StageRun run;
    const double cpu0 = cpuSecondsNow();
    const auto t0 = std::chrono::steady_clock::now();
    {
        const StageGraph g = stageGraph(stage, photo);
        imaging::TileIndexSet all;
        g.source->tileLayout().allTiles(all);
        run.missingTiles = std::int64_t(all.size()) - requestStreamed(g.source, &run.fingerprint);
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpuSeconds = cpuSecondsNow() - cpu0;
    run.peakMB = peakMBNow();
    run.ok = true;
    return run;
}

// Only the building of the request's job graph for every tile of the result, in a process that
// has computed nothing yet (as in a one-off conversion); the jobs are dropped unrun.
StageRun graphOnce(const Stage& stage)
{
    thread::defaultThreadPool(gThreads);
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    const imaging::Image::Ptr photo = lookPhoto();
    StageRun run;
    const StageGraph g = stageGraph(stage, photo);
    const imaging::ImageSource::Ptr& source = g.source;
    imaging::TileIndexList all;
    source->tileLayout().allTiles(all);
    const double cpu0 = cpuSecondsNow();
    const auto t0 = std::chrono::steady_clock::now();
    {
        thread::JobSet requestJobs;
        thread::JobQueue::Set existingJobs;
        bool outOfDate = false;
        const std::vector<imaging::TileSupplier> suppliers = imaging::createTileJobsForTiles(
            *source, all, requestJobs, existingJobs, source->version(), &outOfDate);
        run.missingTiles = outOfDate ? std::int64_t(all.size()) : std::int64_t(all.size() - suppliers.size());
        run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.cpuSeconds = cpuSecondsNow() - cpu0;
    }
    run.peakMB = peakMBNow();
    run.ok = true;
    return run;
}

template <class Once>
StageRun runInChild(const Stage& stage, Once once)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        StageRun run;
        try {
            run = once(stage);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", stage.name, e.what());
        }
        const ssize_t written = write(fds[1], &run, sizeof run);
        _exit(written == ssize_t(sizeof run) ? 0 : 1);
    }
    close(fds[1]);
    StageRun run;
    if (pid < 0 || read(fds[0], &run, sizeof run) != ssize_t(sizeof run))
        run = StageRun{};
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.ok = false;
    return run;
}

// Per stage: the runs' median wall and processor time and the highest peak.
std::map<std::string, StageRun> gStageResults;

StageRun convertInChild(const Stage& stage) { return runInChild(stage, convertOnce); }

// The graph of a stage's conversion built once per child process: its wall and processor time.
void BM_LookGraph(benchmark::State& state, const Stage& stage)
{
    std::vector<double> cpu;
    for (auto _ : state) {
        const StageRun run = runInChild(stage, graphOnce);
        if (!run.ok || run.missingTiles != 0) {
            state.SkipWithError("the graph could not be built");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        cpu.push_back(run.cpuSeconds);
    }
    std::sort(cpu.begin(), cpu.end());
    state.counters["cpu_s"] = cpu[cpu.size() / 2];
}

void BM_Look(benchmark::State& state, const Stage& stage)
{
    std::vector<StageRun> runs;
    for (auto _ : state) {
        const StageRun run = convertInChild(stage);
        if (!run.ok || run.missingTiles != 0) {
            state.SkipWithError("the conversion failed or left tiles out");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        if (gFingerprint)
            std::fprintf(stderr, "%s: result fingerprint %016llx\n", stage.name,
                         static_cast<unsigned long long>(run.fingerprint));
        runs.push_back(run);
    }
    auto median = [&](double StageRun::*field) {
        std::vector<double> v;
        for (const StageRun& r : runs)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    StageRun summary;
    summary.wallSeconds = median(&StageRun::wallSeconds);
    summary.cpuSeconds = median(&StageRun::cpuSeconds);
    for (const StageRun& r : runs)
        summary.peakMB = std::max(summary.peakMB, r.peakMB);
    summary.ok = true;
    gStageResults[stage.name] = summary;
    state.counters["cpu_s"] = summary.cpuSeconds;
    state.counters["peak_MB"] = summary.peakMB;
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.x) * kSize.y);
}

void printStageTable()
{
    const auto base = gStageResults.find("default");
    if (base == gStageResults.end())
        return;
    std::printf("\n%-22s %9s %9s %9s %9s %9s\n", "stage", "wall_s", "added_s", "cpu_s", "added_cpu", "peak_MB");
    for (const Stage& stage : stages()) {
        const auto r = gStageResults.find(stage.name);
        if (r == gStageResults.end())
            continue;
        std::printf("%-22s %9.3f %9.3f %9.2f %9.2f %9.0f\n", stage.name, r->second.wallSeconds,
                    r->second.wallSeconds - base->second.wallSeconds, r->second.cpuSeconds,
                    r->second.cpuSeconds - base->second.cpuSeconds, r->second.peakMB);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int iterations = 3;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            gThreads = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            iterations = std::max(1, std::atoi(argv[i] + 13));
        else if (std::strncmp(argv[i], "--state=", 8) == 0)
            gStatePath = argv[i] + 8;
        else if (std::strcmp(argv[i], "--fingerprint") == 0)
            gFingerprint = true;
        else if (std::strncmp(argv[i], "--size=", 7) == 0) {
            int w = 0, h = 0;
            if (std::sscanf(argv[i] + 7, "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
                kSize = math::Vec2i(w, h);
        }
        else
            rest.push_back(argv[i]);
    }
    // The pool starts with the first benchmark run in this process: the look's conversions fork
    // first, while the process still has a single thread.
    int n = int(rest.size());
    if (const int status = bench::initialize(
            &n, rest.data(),
            "  --threads=N      the thread pool's workers (default: one per processor)\n"
            "  --iterations=N   conversions per benchmark (default 3)\n"
            "  --size=WxH       the picture's size (default 6000x4000)\n"
            "  --state=FILE     the recorded look (default bench/look_state.xml)\n"
            "  --fingerprint    prints a hash of each conversion's result\n");
        status >= 0)
        return status;
    for (const Stage& stage : stages())
        benchmark::RegisterBenchmark((std::string("Look/") + stage.name).c_str(), BM_Look, stage)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(iterations);
    // The graph of the default, of the stage with the most nodes and of the whole look.
    for (const Stage& stage : stages())
        if (std::strcmp(stage.name, "default") == 0 || std::strcmp(stage.name, "adaptive_brightness") == 0 ||
            std::strcmp(stage.name, "look") == 0)
            benchmark::RegisterBenchmark((std::string("LookGraph/") + stage.name).c_str(), BM_LookGraph, stage)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(iterations);
    for (auto* b : {benchmark::RegisterBenchmark("BM_VarnelConversionDefaults24MP", BM_VarnelConversionDefaults24MP),
                    benchmark::RegisterBenchmark("BM_VarnelConversionDefaults24MPStreamed",
                                                 BM_VarnelConversionDefaults24MPStreamed)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
    gPhotoTiff = makePhotoTiff();
    if (gPhotoTiff.empty())
        std::fprintf(stderr, "note: no photograph found; the look converts the synthetic picture\n");
    benchmark::RunSpecifiedBenchmarks();
    if (!gPhotoTiff.empty())
        std::filesystem::remove(gPhotoTiff);
    printStageTable();
    benchmark::Shutdown();
    return 0;
}
