// The histogram the editor shows beside the preview: its bins computed from a preview-sized image,
// and the widget taking them (zone shares and height scale).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "guiext/HistogramWidget.h"
#include "guiext/ImageHistogram.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"

using namespace oru;

namespace {

// A smooth ramp with noise on top, as a preview of a photograph has: every bin gets its share.
imaging::Image::Ptr previewImage(int w, int h)
{
    auto data = imaging::ImageData<std::uint8_t, 3>::create(w, h);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = data->pixelAt(0, y);
        for (int x = 0; x < w; ++x, p += 3)
            for (int c = 0; c < 3; ++c) {
                const int v = (x * 255 / w + y * 64 / h + c * 20) + noise(rng);
                p[c] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    }
    return imaging::Image::fromImageData(data);
}

void BM_ComputeImageHistogram(benchmark::State& state)
{
    const int w = int(state.range(0)), h = w * 5 / 8;
    const auto image = previewImage(w, h);
    for (auto _ : state)
        benchmark::DoNotOptimize(guiext::computeImageHistogram(image, 256));
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}
BENCHMARK(BM_ComputeImageHistogram)->Arg(1280)->Arg(2560)->Unit(benchmark::kMillisecond);

void BM_HistogramWidgetSetHistogram(benchmark::State& state)
{
    const auto histogram = guiext::computeImageHistogram(previewImage(1280, 800), int(state.range(0)));
    guiext::HistogramWidget widget(text::FastString("Histogram"));
    widget.setLuminanceZones(true, true, true, 0.0f, -1.0f, -1.0f, 0.995f);
    for (auto _ : state)
        widget.setHistogram(histogram);
}
BENCHMARK(BM_HistogramWidgetSetHistogram)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace
