// The canvas's hot paths: ear clipping of non-convex outlines, the geometry of anti-aliased fills
// (through a canvas that draws nothing), and whole GPU canvas frames of widget-like drawing on Mesa's
// software renderer (set LIBGL_ALWAYS_SOFTWARE=1).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "gpu/RenderTarget.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gui/CanvasGPU.h"
#include "gui/PolygonFill.h"

using namespace oru;
using namespace oru::gui;

namespace {

// A star of n points: every other point pulled in, so about half the corners are reflex.
CanvasPoints star(int n, double cx, double cy, double r)
{
    CanvasPoints p;
    p.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, k = i % 2 ? 0.45 : 1.0;
        p.emplace_back(cx + r * k * std::cos(a), cy - r * k * std::sin(a));
    }
    return p;
}

void BM_TriangulateStar(benchmark::State& state)
{
    const CanvasPoints p = star(int(state.range(0)), 0, 0, 500);
    for (auto _ : state)
        benchmark::DoNotOptimize(triangulate(p));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriangulateStar)->Arg(16)->Arg(128)->Arg(1024);

// Takes every primitive and draws nothing: what is left is the canvas's own geometry.
class NullCanvas : public Canvas
{
public:
    GuiVec2 size() const override { return {1000, 1000}; }
    void pushTransform(const GuiTransform& t) override { _t = _t * t; }
    void popTransform() override {}
    GuiTransform transform() const override { return _t; }
    void clear(const ColorRGBAf&) override {}
    void drawTriangles(const std::vector<int>& i, const CanvasPoints&, const ColorRGBAf&) override { n += i.size(); }
    void drawTile(const util::SharedPtr<imaging::ImageTile>&, const GuiRect&, const GuiRect&, const CornerColors&,
                  int) override
    {
    }
    void drawPolygonOutline(const CanvasPoints&, const LineStyle&) override {}
    void drawLine(const GuiVec2&, const GuiVec2&, const LineStyle&) override {}
    void fillRect(const GuiRect&, const CornerColors&) override {}
    void drawTexturedPolygon(const CanvasPoints& p, const util::SharedPtr<imaging::Image>&, const GuiTransform&, bool,
                             const CanvasColors&) override
    {
        n += p.size();
    }
    void doFillConvexPolygon(const CanvasPoints& p, const ColorRGBAf&) override { n += p.size(); }
    size_t n = 0;

private:
    GuiTransform _t;
};

void BM_AntialiasedCircleGeometry(benchmark::State& state)
{
    NullCanvas c;
    for (auto _ : state)
        c.fillCircle(GuiVec2(500, 500), double(state.range(0)), ColorRGBAf(1, 1, 1, 1));
    benchmark::DoNotOptimize(c.n);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AntialiasedCircleGeometry)->Arg(4)->Arg(40);

struct LoadedGL
{
    LoadedGL() { loaded = gpu::loadRenderer(gpu::GLContextType()); }
    ~LoadedGL()
    {
        if (loaded)
            gpu::unloadRenderer();
    }
    bool loaded = false;
};

// One frame as a panel of widgets draws it: backgrounds, rounded buttons, round knobs, outlines.
void BM_CanvasGPUWidgetFrame(benchmark::State& state)
{
    static LoadedGL r;
    if (!r.loaded) {
        state.SkipWithError("no GL renderer");
        return;
    }
    auto target = gpu::renderer()->createTextureTarget(math::Vec2i(512, 512), imaging::PfRGBA8, gpu::DrawParameters());
    CanvasGPU c;
    const int widgets = int(state.range(0));
    auto pixel = RGBA8ImageData::createShared(1, 1);
    for (auto _ : state) {
        c.beginRender(target);
        c.clear(ColorRGBAf(0.2f, 0.2f, 0.2f, 1));
        for (int i = 0; i < widgets; ++i) {
            const double x = (i * 37) % 480, y = (i * 53) % 480;
            c.fillRect(GuiRect(GuiVec2(x, y), GuiVec2(x + 30, y + 20)), ColorRGBAf(0.3f, 0.3f, 0.3f, 1));
            c.fillRoundedRect(GuiRect(GuiVec2(x + 2, y + 2), GuiVec2(x + 28, y + 18)), 4, ColorRGBAf(0.5f, 0.5f, 0.6f, 1));
            c.fillCircle(GuiVec2(x + 15, y + 10), 5, ColorRGBAf(0.9f, 0.9f, 0.9f, 1));
            c.drawRect(GuiRect(GuiVec2(x + 0.5, y + 0.5), GuiVec2(x + 29.5, y + 19.5)), LineStyle());
        }
        // Reading one pixel waits for the frame to be drawn.
        c.readPixels(Recti(math::Vec2i(0, 0), math::Vec2i(1, 1)), pixel);
        c.endRender();
    }
    state.SetItemsProcessed(state.iterations() * widgets);
}
BENCHMARK(BM_CanvasGPUWidgetFrame)->Arg(50)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace
