// The software canvas of safe mode: solid and translucent fills, smoothed outlines, tiles copied and
// scaled, and a widget-like frame, on a surface the size of a window.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gui/CanvasGDI.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"

using namespace oru;
using namespace oru::gui;

namespace {

constexpr int W = 1280;
constexpr int H = 800;

struct Surface
{
    // Declared before the canvas, which is given a pointer into it: members are destroyed in
    // reverse order, so the pixels outlive the canvas.
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(W) * H, 0xFF202020u);
    CanvasGDI canvas;
    Surface()
    {
        // The buffer holds exactly W * H pixels, so its rows follow each other without padding.
        canvas.attachDC(pixels.data(), W, H, W);
        canvas.setClipRect(Recti(math::Vec2i(0, 0), math::Vec2i(W, H)));
    }
};

// The second pair is the opposite corner, not a width and height.
GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// Opaque test pattern. The casts keep the low eight bits, so x = 300 gives 44 and a 512 x 512
// image repeats the pattern twice each way.
util::SharedPtr<imaging::Image> gradient(int w, int h)
{
    auto data = imaging::ImageData<std::uint8_t, 4>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = data->pixelAt(x, y);
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(x ^ y);
            p[3] = 255;
        }
    return imaging::Image::fromImageData(data);
}

// range(0): alpha in 1/255.
void BM_GdiFillWholeSurface(benchmark::State& state)
{
    Surface s;
    const ColorRGBAf c(0.3f, 0.5f, 0.7f, float(state.range(0)) / 255.0f);
    for (auto _ : state) {
        s.canvas.fillRect(rectXY(0, 0, W, H), c);
        benchmark::DoNotOptimize(s.pixels.data());
    }
    // Items are pixels: 1280 * 800 = 1,024,000 per fill.
    state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_GdiFillWholeSurface)->Arg(255)->Arg(128);

void BM_GdiStrokeCircles(benchmark::State& state)
{
    Surface s;
    const LineStyle pen(ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f), 1.5);
    // Centres run from x = 60 to 1200 in steps of 60; with radius 25 the circles neither touch
    // each other nor leave the surface.
    for (auto _ : state)
        for (int i = 0; i < 20; ++i)
            s.canvas.drawCircle(GuiVec2(60 + 60 * i, 400), 25, pen);
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_GdiStrokeCircles);

// range(0): target size in percent of the 512 x 512 image.
void BM_GdiDrawImage(benchmark::State& state)
{
    Surface s;
    const auto image = gradient(512, 512);
    // 100 gives a side of 512 and 150 one of 768, which ends at 778 and so still fits the height
    // of 800.
    const double side = 512.0 * double(state.range(0)) / 100.0;
    for (auto _ : state)
        s.canvas.drawImage(rectXY(10, 10, 10 + side, 10 + side), CornerColors(), 0, image, true, 0);
    // Counts target pixels, not source pixels, so the rates at both sizes can be compared: 768 *
    // 768 = 589,824 at 150 percent.
    state.SetItemsProcessed(state.iterations() * std::int64_t(side * side));
}
BENCHMARK(BM_GdiDrawImage)->Arg(100)->Arg(150);

// A panel of a window: background, 40 controls with frames and fills, separators.
void BM_GdiWidgetFrame(benchmark::State& state)
{
    Surface s;
    for (auto _ : state) {
        s.canvas.clear(ColorRGBAf(0.16f, 0.16f, 0.16f, 1.0f));
        for (int i = 0; i < 40; ++i) {
            // Four columns by ten rows. The last control, i = 39, starts at (920, 695) and ends at
            // (1200, 755), inside the surface.
            const double x = 20 + (i % 4) * 300, y = 20 + (i / 4) * 75;
            s.canvas.fillRect(rectXY(x, y, x + 280, y + 60), ColorRGBAf(0.22f, 0.22f, 0.22f, 1.0f));
            s.canvas.drawRect(rectXY(x + 0.5, y + 0.5, x + 279.5, y + 59.5),
                              LineStyle(ColorRGBAf(0.35f, 0.35f, 0.35f, 1.0f)));
            // A bar of varying length, like a slider's: i = 15 gives 105 % 100 = 5 and a width of
            // 13, while i = 0 gives zero width. The factor 2.6 keeps it below the separator's 260.
            s.canvas.fillRect(rectXY(x + 10, y + 40, x + 10 + 2.6 * (i * 7 % 100), y + 46),
                              ColorRGBAf(0.95f, 0.62f, 0.2f, 0.9f));
            s.canvas.drawLine(GuiVec2(x + 10, y + 30.5), GuiVec2(x + 270, y + 30.5),
                              LineStyle(ColorRGBAf(1, 1, 1, 0.2f)));
        }
        benchmark::DoNotOptimize(s.pixels.data());
    }
}
BENCHMARK(BM_GdiWidgetFrame);

} // namespace
