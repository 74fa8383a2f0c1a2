// The central CPU filter through the filter framework over a 24-megapixel 16-bit image: every tile
// requested after a parameter change, so each iteration converts the whole image on the thread pool.
// Defaults read the colour input only; all stages read every prepared image and three control points.
// "Row/<setting>" runs the per-pixel kernel alone on one thread over a 256 x 64 block of a tile, in
// ns per pixel: the defaults, one structure slider moved, the look of bench/look_state.xml (with a
// film curve) and three control points (which take the single-pixel path). "LuminanceLevels" is the
// luma filter over the same 16-bit RGB image on the pool.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/Image.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"
#include "plugin/varnel/filters/CentralCpuFilter.h"
#include "plugin/varnel/filters/LuminanceFilterCPU.h"
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"

using namespace oru;
using namespace oru::varnel;

namespace {

// Neither side is a multiple of the 256-pixel tile: 6000 = 23 * 256 + 112 and 4000 = 15 * 256 +
// 160. The last column and row are partial tiles, so code that fills tiles must size them from the
// layout's rect.
const math::Vec2i kSize(6000, 4000);

// Builds a tiled image in memory, one ImageTile per layout cell, then wraps the filled grid as an
// image source. PF selects the sample type and channel count at compile time and is also passed as
// the runtime format, so the two always agree.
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
            // x counts samples, not pixels, so neighbouring channels differ. The value depends on
            // the position in the whole image, which lets the ramp run on across tile borders:
            // with four channels and seed 0, the first sample of tile column 1 is 256 * 4 * 31 =
            // 31744. The seed changes the horizontal step, and the mask wraps larger sums into 16
            // bits.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width() * C; ++x)
                    data->line(y)[x] = T(((rect.mins.x * C + x) * (31 + seed) + (rect.mins.y + y) * 17) & 0xFFFF);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    // The tile size given here must match the one in the layout above, because the grid was filled
    // by that layout's columns and rows.
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, math::Vec2i(256, 256), grid, imaging::PixelFormat(PF)));
}

// The benchmark library may call this several times while it settles on an iteration count. Each
// call builds its own images and filters, outside the timed loop.
void run(benchmark::State& state, bool allStages)
{
    const imaging::Image::Ptr colour = makeImage<imaging::PfRGBA16>(kSize, 0);
    // The filter receives its inputs by position: colour at 0, this RGB image at 1, seven planes
    // at 2 to 8 and the setup filter's output at 9. Keep the push order.
    std::vector<imaging::Image::Ptr> sources{colour, makeImage<imaging::PfRGB16>(kSize, 1)};
    // One image serves as all seven planes, so their pixels are held once instead of seven times.
    const imaging::Image::Ptr plane = makeImage<imaging::PfRed16>(kSize, 2);
    for (int i = 0; i < 7; ++i)
        sources.push_back(plane);
    filtering::FilterReference setup = (new VarnelCPParameterSetupFilter(true))->sharedFromThis();
    filtering::FilterReference filter = (new CentralCpuFilter(true))->sharedFromThis();
    if (allStages) {
        // handleCount must equal the number of handles added below. globalBrightness is replaced
        // before the first request, since the timed loop sets it on every pass.
        const std::pair<const char*, float> values[] = {
            {"globalBrightness", 10}, {"loBrightness", 20},    {"adaptiveBrightness", 30}, {"globalContrast", 25},
            {"adaptiveWP", 20},       {"adaptiveBP", 10},      {"softContrast", 15},       {"globalStructure", 30},
            {"hiStructure", 20},      {"fineStructure", 10},   {"protectShadows", 30},     {"protectHighlights", 30},
            {"colorFilterHue", 40},   {"colorFilterStrength", 50}, {"sensR", 20},          {"vigStrength", -40},
            {"beStrengthTop", 30},    {"handleCount", 3}};
        {
            // The enclosing braces end this lock before the loop below locks the same filter
            // again.
            auto f = filter->lock();
            for (auto [name, v] : values)
                f->setParameter(name, v);
        }
        // Both filters get identical control points, since setup produces an input that filter
        // consumes. Each id comes from the filter it is then used on.
        for (const filtering::FilterReference& ref : {setup, filter}) {
            auto f = ref->lock();
            for (int i = 0; i < 3; ++i) {
                const uint64_t id = f->addHandle();
                // The centres lie at x = 0.2, 0.5 and 0.8, all with y = 0.4.
                f->setHandleParameter(id, "center", 0.2f + 0.3f * float(i), 0.4f);
                f->setHandleParameter(id, "brightness", 0.3f);
                f->setHandleParameter(id, "structure", 0.2f);
            }
        }
    }
    sources.push_back(setup->lock()->createImageSource({colour}));
    imaging::Image::Ptr output = filter->lock()->createImageSource(sources);
    imaging::TileIndexSet all;
    output->source()->tileLayout().allTiles(all);
    auto merger = imaging::TileRequestTaskMerger::create();
    float brightness = 0;
    for (auto _ : state) {
        filter->lock()->setParameter("globalBrightness", brightness);
        // Steps through 0 to 51 and then restarts: 50 still goes to 51, and 51 goes back to 0. Two
        // successive passes never set the same value, so each pass after the first is a real
        // parameter change.
        brightness = brightness > 50 ? 0 : brightness + 1;
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
    }
    // Items are pixels, 24 million per iteration, so the reported rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.x) * kSize.y);
    // Takes this output out of the shared tile cache, so that its entries do not carry over into
    // the next run.
    imaging::TileCache::removeSource(output->source().get());
}

// The values travel through Arg as plain integers and are cast back in the benchmark, so they also
// appear in its reported name, as in setting:2.
enum RowSetting { kRowDefaults, kRowStructure, kRowLook, kRowControlPoints };

void BM_CentralConversionRow(benchmark::State& state)
{
    const auto setting = RowSetting(state.range(0));
    const int w = 256, h = 64;
    CentralConversionParameters p;
    if (setting == kRowStructure)
        p.globalStructure = 10;
    if (setting == kRowLook) {
        p.globalStructure = 35, p.hiStructure = 25, p.loStructure = 20, p.fineStructure = 30, p.softContrast = 25;
        p.adaptiveBrightness = 40, p.globalContrast = 15, p.colorFilterHue = 30, p.colorFilterStrength = 60;
        p.sensR = 20, p.sensYe = 10, p.sensG = -10, p.sensB = -20;
        p.vigStrength = -20, p.vigSize = 100;
        p.beStrengthLeft = p.beStrengthRight = p.beStrengthTop = p.beStrengthBottom = 20;
        p.beSizeLeft = p.beSizeRight = p.beSizeTop = p.beSizeBottom = 20;
        p.beTransitionLeft = p.beTransitionRight = p.beTransitionTop = p.beTransitionBottom = 40;
    }
    ControlPointRecord records[3] = {};
    const int recordCount = setting == kRowControlPoints ? 3 : 0;
    for (int i = 0; i < recordCount; ++i) {
        records[i].px = 1000.0f + 300.0f * float(i), records[i].py = 1500.0f;
        records[i].scale = 0.002f, records[i].offset = 1.0f;
        records[i].key[0] = 0.5f, records[i].key[1] = 0.5f, records[i].key[2] = 0.5f;
        records[i].first[0] = 0.3f, records[i].first[3] = 0.2f;
    }
    // Kept equal to the record count passed to the conversion, so both describe the same number of
    // points.
    p.handleCount = float(recordCount);
    std::vector<float> curve(256);
    // A gentle lift of the midtones with fixed ends: entry 0 is 0, entry 255 is 1 and entry 128 is
    // about 0.538 instead of 0.502.
    for (int i = 0; i < 256; ++i)
        curve[size_t(i)] = std::pow(float(i) / 255.0f, 0.9f);
    const CentralConversion conversion(p, 6000, 4000, setting == kRowLook ? curve.data() : nullptr, records,
                                       recordCount);

    std::vector<uint16_t> colour(size_t(4 * w * h)), denoised(size_t(3 * w * h)), planes(size_t(7 * w * h));
    // The fixed start value gives every run the same pixels. The generator wraps modulo 2^32,
    // where the low bits repeat quickly, so next returns the upper 16; the first result is 15496.
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return uint16_t(seed >> 16);
    };
    for (auto& v : colour)
        v = next();
    for (auto& v : denoised)
        v = next();
    for (auto& v : planes)
        v = next();
    std::vector<float> out(size_t(4 * w * h));
    const CentralHandleValues handle{0.2f, 0, 0, 0};
    bool used[kCentralSourceCount];
    for (int i = 0; i < kCentralSourceCount; ++i)
        used[i] = centralUsesSource(i, p, &handle, recordCount);
    // The block starts at x = 2048, y = 1024. The column terms must be built for the same start
    // and width that convertRow gets below.
    for (auto _ : state) {
        // Once per block, as the filter does once per tile.
        const CentralConversion::ColumnTerms columns = conversion.columnTerms(2048, w);
        for (int y = 0; y < h; ++y) {
            CentralConversionRow row;
            row.layout = CentralInputLayout::Rgba16;
            row.input = colour.data() + 4 * w * y;
            row.denoised = used[kDenoisedImage] ? denoised.data() + 3 * w * y : nullptr;
            // The planes lie one after another in a single buffer, h rows each: plane 2, row 5
            // starts at (2 * 64 + 5) * 256 = 34048. Sources the setting does not use stay null.
            for (int k = 0; k < 7; ++k)
                row.planes[k] = used[kSinterImage1 + k] ? planes.data() + (k * h + y) * w : nullptr;
            conversion.convertRow(row, w, 2048, 1024 + y, out.data() + 4 * w * y, &columns);
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the writes to out count as observed, so the compiler cannot drop the conversion.
        benchmark::ClobberMemory();
    }
    // Seconds per pixel, shown with its prefix (n for ns).
    state.counters["per_px"] = benchmark::Counter(double(state.iterations()) * w * h,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LuminanceLevels24MP(benchmark::State& state)
{
    // Same format and seed as the second input in run, hence the same pixels.
    const imaging::Image::Ptr input = makeImage<imaging::PfRGB16>(kSize, 1);
    filtering::FilterReference filter = (new LuminanceFilterCPU(false))->sharedFromThis();
    imaging::Image::Ptr output = filter->lock()->createImageSource({input});
    imaging::TileIndexSet all;
    output->source()->tileLayout().allTiles(all);
    auto merger = imaging::TileRequestTaskMerger::create();
    for (auto _ : state) {
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize.x) * kSize.y);
    imaging::TileCache::removeSource(output->source().get());
}

// Both variants supply all ten inputs; only the parameters and control points differ.
void BM_CentralCpuFilterDefaults24MP(benchmark::State& state) { run(state, false); }
void BM_CentralCpuFilterAllStages24MP(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_CentralConversionRow)
    ->ArgName("setting")
    ->Arg(kRowDefaults)
    ->Arg(kRowStructure)
    ->Arg(kRowLook)
    ->Arg(kRowControlPoints)
    ->Unit(benchmark::kMicrosecond);
// The work runs on pool threads, whose CPU time the calling thread's clock does not include. Wall
// time therefore has to drive the iteration count and the rates.
BENCHMARK(BM_CentralCpuFilterDefaults24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CentralCpuFilterAllStages24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LuminanceLevels24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
