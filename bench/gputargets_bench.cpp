// Render-target kernels on Mesa's software renderer (set LIBGL_ALWAYS_SOFTWARE=1): read-back of a
// sub-rectangle through a frame-buffer object, texture copies by drawing and through the CPU, and
// the batch drawer joining many small quads.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "gpu/BatchDrawer.h"
#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Texture.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/TextureTargetGL.h"

using namespace oru;
using namespace oru::gpu;

namespace {

struct LoadedGL
{
    LoadedGL() { loaded = loadRenderer(GLContextType()); }
    ~LoadedGL()
    {
        // Unloads only what the constructor managed to load.
        if (loaded)
            unloadRenderer();
    }
    bool loaded = false;
};

bool haveRenderer(benchmark::State& state)
{
    // Built at the first call and kept until the program ends, so the benchmarks of this file
    // share one renderer, and a failed load is not tried again.
    static LoadedGL r;
    // The error only marks the run as skipped; the caller has to return on false before it uses
    // renderer().
    if (!r.loaded)
        state.SkipWithError("no GL renderer");
    return r.loaded;
}

util::SharedPtr<TextureTarget> filledTarget(int size, imaging::PixelFormat format)
{
    auto t = renderer()->createTextureTarget(math::Vec2i(size, size), format, DrawParameters());
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(size, size);
    // The cast keeps the low eight bits, so the pattern wraps: x = 40 and y = 10 give 290, stored
    // as 34. The fill is always 8-bit RGBA, even when the target has another format such as
    // PfRGBA16F.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size * 4; ++x)
            img->line(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    t->texture()->uploadRGBA(img, math::Recti(0, 0, size, size), math::Vec2i(0, 0));
    return t;
}

template <class T, int C> void BM_ReadBackSubrect(benchmark::State& state)
{
    if (!haveRenderer(state))
        return;
    const int size = 1024;
    auto target = filledTarget(size, imaging::PfRGBA16F);
    // Given as two corners, (128, 64) and (896, 832), which makes it 768 x 768. It has to match
    // the size of data and lie inside the 1024 x 1024 target.
    const math::Recti part(math::Vec2i(128, 64), math::Vec2i(128 + 768, 64 + 768));
    auto data = imaging::ImageData<T, C>::createShared(768, 768);
    for (auto _ : state) {
        target->readBack(data, part);
        benchmark::DoNotOptimize(data->data());
    }
    // Counts bytes as they arrive in memory, not as the target stores them: 2359296 per pass for
    // four 8-bit channels, 7077888 for three floats.
    state.SetBytesProcessed(state.iterations() * std::int64_t(768) * 768 * C * sizeof(T));
}
BENCHMARK_TEMPLATE(BM_ReadBackSubrect, std::uint8_t, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadBackSubrect, float, 3)->Unit(benchmark::kMillisecond);

void BM_CopyFromTexture(benchmark::State& state)
{
    if (!haveRenderer(state))
        return;
    const int size = 1024;
    const bool cpu = state.range(0) != 0;
    auto source = filledTarget(size, imaging::PfRGBA8);
    auto dest = renderer()->createTextureTarget(math::Vec2i(size, size), imaging::PfRGBA8, DrawParameters());
    const math::Recti all(0, 0, size, size);
    for (auto _ : state) {
        // Both branches copy the same full square, so their rates compare directly. The casts to
        // TextureGL hold because the loaded renderer is the GL one.
        if (cpu)
            TextureTargetGL::cpuCopy(static_cast<TextureGL&>(*source->texture()), all,
                                     static_cast<TextureGL&>(*dest->texture()), math::Vec2i(0, 0), imaging::PfRGBA8);
        else
            dest->copyFromTexture(source->texture(), all, math::Vec2i(0, 0));
        // GL may only queue the commands, so without this wait a pass could end before its copy
        // has been carried out.
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size) * size * 4);
    state.SetLabel(cpu ? "through CPU memory" : "by drawing");
}
BENCHMARK(BM_CopyFromTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A target that only counts what reaches it, so that the batching itself is measured.
class CountingDrawer : public Drawer
{
public:
    // Never reset, so it adds up over all passes of a run; it is read once after the loop to keep
    // the work observable.
    std::int64_t points = 0;
    void endRendering() override {}
    void setClipRect(const math::Recti&) override {}
    void clear(const Vec4f&) override {}
    void setViewport(const math::Recti&) override {}
    void setProjection(float, float, float, float, float, float) override {}
    void drawArrays4(PrimitiveType, int count, const Vec3f*, const Vec4f*, const Vec4f*, const DrawState&) override
    {
        points += count;
    }
    void drawArrays(PrimitiveType, int count, const Vec3f*, const Vec2f*, const Vec4f*, const DrawState&) override
    {
        points += count;
    }
    // Adds the number of vertices; the unnamed int before the index pointer is left out of the
    // sum.
    void drawElements4(PrimitiveType, int, const std::uint32_t*, int count, const Vec3f*, const Vec4f*, const Vec4f*,
                       const DrawState&) override
    {
        points += count;
    }
    void drawElements(PrimitiveType, int, const std::uint32_t*, int count, const Vec3f*, const Vec2f*, const Vec4f*,
                      const DrawState&) override
    {
        points += count;
    }
};

void BM_BatchDrawerQuads(benchmark::State& state)
{
    util::SharedPtr<CountingDrawer> target(new CountingDrawer);
    BatchDrawer batch;
    batch.setDrawer(target);
    const int quads = 10000;
    for (auto _ : state) {
        batch.beginRendering();
        for (int i = 0; i < quads; ++i) {
            // The division is between integers, so quad 1234 lands at x = 34, y = 12. The 10000
            // unit quads fill a 100 x 100 grid, touching but not overlapping, and share one colour
            // and blend mode.
            const double x = i % 100, y = i / 100;
            batch.fillQuad({Vec2d(x, y), Vec2d(x, y + 1), Vec2d(x + 1, y + 1), Vec2d(x + 1, y)},
                           Vec4f(1, 1, 1, 1), BlendAlpha);
        }
        // Inside the timed loop, so the cost of finishing a batch counts towards the pass that
        // filled it.
        batch.endRendering();
    }
    benchmark::DoNotOptimize(target->points);
    state.SetItemsProcessed(state.iterations() * quads);
}
BENCHMARK(BM_BatchDrawerQuads)->Unit(benchmark::kMicrosecond);

} // namespace
