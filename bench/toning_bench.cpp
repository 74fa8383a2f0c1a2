// Toning and inking over a 24-megapixel image, one thread, row by row as a tile task runs them. The
// rows share one synthetic row of pixels; the coordinates still vary per row. Then grain and toning
// over a 24-megapixel float picture through the filters.

#include "filters/FloatResampling.h"
#include "filters/GrainPrecalculateFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "plugin/varnel/filters/GrainBlurAndMixAndToningFilter.h"
#include "plugin/varnel/filters/InkingFilterCPU.h"
#include "plugin/varnel/filters/ToningFilterCPU.h"
#include "plugin/varnel/filters/ToningTables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace oru::varnel;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Mostly grey with a colourful stretch, as a conversion with selective colorization leaves it.
std::vector<float> toningRow() {
    std::vector<float> row(4 * kWidth);
    for (int x = 0; x < kWidth; ++x) {
        const float g = static_cast<float>(x % 1000) / 999.0f;
        const bool colourful = x % 10 == 0;
        row[4 * x] = colourful ? g * 0.5f : g;
        row[4 * x + 1] = g;
        row[4 * x + 2] = colourful ? 1.0f - g : g;
        row[4 * x + 3] = 1.0f;
    }
    return row;
}

// RGBA rows (arg 4), or the same pixels as RGB (arg 3), the grain's output.
void BM_ToningCPU(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    std::vector<float> in = toningRow();
    std::vector<float> out(in.size());
    if (channels == 3)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) in[size_t(3 * x + c)] = in[size_t(4 * x + c)];
    const ToningValues values{250, 40, -30, 80, 40};
    std::vector<float> s(kToningTableSize), h(kToningTableSize);
    for (auto _ : state) {
        // Each worker builds the tables once per setting; count them once per image here.
        ToningTableFunctions(values).fillSaturation(s.data());
        ToningTableFunctions(values).fillHue(h.data());
        for (int y = 0; y < kHeight; ++y) toneRow(s.data(), h.data(), 0.8f, in.data(), out.data(), kWidth, channels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_InkingCPU(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<InkingRecord> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        records[static_cast<size_t>(i)] = {float(i * 500 % kWidth), float(i * 333 % kHeight), 0.02f, 5.0f,
                                           {0.5f, -0.3f, -0.2f}, i % 2 == 0};
    std::vector<uint16_t> in(3 * kWidth);
    for (int x = 0; x < 3 * kWidth; ++x) in[static_cast<size_t>(x)] = static_cast<uint16_t>(x * 97 % 65536);
    std::vector<float> out(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint16_t* p = &in[3 * static_cast<size_t>(x)];
                out[static_cast<size_t>(x)] = inkingWeight(float(x), float(y), p[0] * (1.0f / 65535.0f),
                                                           p[1] * (1.0f / 65535.0f), p[2] * (1.0f / 65535.0f),
                                                           records.data(), n);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// A float RGBA picture in the conversion's 256-pixel tiles: grey with a little colour.
oru::imaging::Image::Ptr conversionOutput() {
    using namespace oru::imaging;
    constexpr int tile = 256;
    const int cols = (kWidth + tile - 1) / tile, rows = (kHeight + tile - 1) / tile;
    ImageTileGrid grid(cols, rows);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto t = ImageTile::createTile(oru::math::Vec2i(std::min(tile, kWidth - c * tile), std::min(tile, kHeight - r * tile)),
                                           static_cast<PixelFormat>(PfRGBA32F));
            auto d = t->getOrCreateRawImageStorage()->getDataTarget<PfRGBA32F>();
            for (int y = 0; y < d->height(); ++y)
                for (int x = 0; x < d->width(); ++x) {
                    float* p = d->pixelAt(x, y);
                    const float g = unit(rng);
                    p[0] = g, p[1] = std::min(g + 0.01f, 1.0f), p[2] = g, p[3] = 1.0f;
                }
            grid(c, r) = t;
        }
    return oru::filters::imageFromTileGrid(oru::math::Vec2i(kWidth, kHeight), oru::math::Vec2i(tile, tile), grid,
                                           static_cast<PixelFormat>(PfRGBA32F));
}

// Grain and toning as the conversion runs them on the CPU, tile after tile: one job per tile (arg 0),
// or the grain's and the toning's filters chained (arg 1).
void BM_GrainAndToning24MP(benchmark::State& state) {
    using oru::filtering::FilterReference;
    oru::filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    static const oru::imaging::Image::Ptr picture = conversionOutput();
    const struct {
        const char* name;
        float value;
    } settings[] = {{"grainSliderStrength", 257.0f}, {"originalWidth", float(kWidth)}, {"originalHeight", float(kHeight)},
                    {"toneStrengthLow", 40.0f},      {"toneStrengthHigh", 20.0f}};
    const bool chained = state.range(0) == 1;
    FilterReference stage = (new GrainBlurAndMixAndToningFilter(false))->sharedFromThis();
    FilterReference grain = (new oru::filtering::GrainFilterCPUWithTable(false))->sharedFromThis();
    FilterReference toning = (new ToningFilterCPU(false))->sharedFromThis();
    for (const auto& s : settings)
        for (FilterReference* f : {&stage, &grain, &toning})
            if ((*f)->lockShared()->hasParameter(s.name)) (*f)->lock()->setParameter(s.name, s.value);
    for (auto _ : state) {
        oru::imaging::Image::Ptr result;
        if (chained)
            result = toning->lockShared()->createImageSource({grain->lockShared()->createImageSource({picture})});
        else
            result = stage->lockShared()->createImageSource({picture});
        const oru::imaging::TileLayout layout = result->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c)
                benchmark::DoNotOptimize(result->getTile(c, r, false, nullptr, oru::imaging::RequestHandleCallback()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

} // namespace

BENCHMARK(BM_ToningCPU)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkingCPU)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrainAndToning24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
