// Text on the installed faces: measuring from a warm glyph cache, filling a cold one, laying out a
// wrapped paragraph, and whole GPU frames of labels on Mesa's software renderer (set
// LIBGL_ALWAYS_SOFTWARE=1).

#include <benchmark/benchmark.h>

#include "gpu/RenderTarget.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gui/CanvasGPU.h"
#include "gui/FontGDI.h"
#include "gui/FontMultiRes.h"
#include "gui/TextLayout.h"

#include <string>

using namespace oru;
using namespace oru::gui;

namespace {

const text::FastString Label("Contrast 42 %, Film grain: Kodak Tri-X 400, Vignette -12");
const text::FastString Paragraph("Colour filters darken or lighten the grey of each hue. A red filter "
                                 "deepens a blue sky and brightens skin; "
                                 "green separates foliage, yellow keeps the sky a little darker than the eye "
                                 "sees it. Toning adds a colour to "
                                 "the shadows and highlights of the print.");

FontManagerGDI& manager()
{
    static FontManagerGDI m;
    return m;
}

void BM_MeasureWarm(benchmark::State& state)
{
    const Font::Ref f = manager().getFont("Roboto", 10);
    f->textExtent(Label);
    for (auto _ : state)
        benchmark::DoNotOptimize(f->textExtent(Label));
    state.SetItemsProcessed(state.iterations() * int64_t(Label.length()));
}
BENCHMARK(BM_MeasureWarm);

// A new font each time: every glyph of the label is loaded and rendered once.
void BM_MeasureCold(benchmark::State& state)
{
    for (auto _ : state) {
        FontGDI f(manager(), FontDescription{"Roboto", 10, 0, 0, 0.0f, text::FastString()});
        benchmark::DoNotOptimize(f.textExtent(Label));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Label.length()));
}
BENCHMARK(BM_MeasureCold)->Unit(benchmark::kMicrosecond);

void BM_LayoutWrapWord(benchmark::State& state)
{
    TextStyle style(manager().getFont("Roboto", 10), ColorRGBAf(1, 1, 1, 1), AlignLeft | AlignTop);
    const GuiRect rect(GuiVec2(0, 0), GuiVec2(double(state.range(0)), 400));
    std::vector<TextLine> lines;
    for (auto _ : state) {
        lines.clear();
        layoutText(rect, Paragraph, style, WrapWord, lines);
    }
    benchmark::DoNotOptimize(lines.size());
    state.SetItemsProcessed(state.iterations() * int64_t(Paragraph.length()));
}
BENCHMARK(BM_LayoutWrapWord)->Arg(120)->Arg(400)->Unit(benchmark::kMicrosecond);

struct LoadedGL
{
    LoadedGL() { loaded = gpu::loadRenderer(gpu::GLContextType()); }
    ~LoadedGL()
    {
        releaseFontManager();
        if (loaded)
            gpu::unloadRenderer();
    }
    bool loaded = false;
};

// A frame of labels at a density: the glyphs come from the cache's pages after the first frame.
void BM_CanvasGPULabelFrame(benchmark::State& state)
{
    static LoadedGL r;
    if (!r.loaded) {
        state.SkipWithError("no GL renderer");
        return;
    }
    const double scale = double(state.range(0));
    auto target = gpu::renderer()->createTextureTarget(math::Vec2i(1024, 1024), imaging::PfRGBA8,
                                                       gpu::DrawParameters());
    const Font::Ref f = fontManager()->getFont("Roboto", 10);
    CanvasGPU c;
    auto pixel = RGBA8ImageData::createShared(1, 1);
    for (auto _ : state) {
        c.beginRender(target);
        c.clear(ColorRGBAf(0.16f, 0.16f, 0.16f, 1));
        c.setResolutionScale(scale);
        GuiTransform t;
        t.preScale(scale);
        c.pushTransform(t);
        for (int i = 0; i < 30; ++i)
            f->drawText(c, GuiVec2(8, 16 + 16 * i), Label, ColorRGBAf(0.9f, 0.9f, 0.9f, 1), 0);
        c.popTransform();
        // Reading one pixel waits for the frame to be drawn.
        c.readPixels(Recti(math::Vec2i(0, 0), math::Vec2i(1, 1)), pixel);
        c.endRender();
    }
    state.SetItemsProcessed(state.iterations() * 30 * int64_t(Label.length()));
}
BENCHMARK(BM_CanvasGPULabelFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
