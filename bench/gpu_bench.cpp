// Texture kernels: the CPU mip halving of a 2048 x 2048 level and texture uploads and read-backs
// of a 1024 x 1024 tile on Mesa's software renderer (set LIBGL_ALWAYS_SOFTWARE=1).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "gpu/Texture.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gpu/gl2/TextureMipmaps.h"

using namespace oru;
using namespace oru::gpu;

namespace {

template <class T> void BM_HalveMipChain(benchmark::State& state)
{
    const int size = 2048;
    auto source = imaging::ImageData<T, 4>::createShared(size, size);
    for (int y = 0; y < size; ++y)
        for (int i = 0; i < size * 4; ++i)
            source->line(y)[i] = static_cast<T>((i * 7 + y * 3) & 0x7F);
    auto work = imaging::ImageData<T, 4>::createShared(size, size);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = imaging::ImageData<T, 4>::createOnBuffer(size, size, work->data(), work->stride(), false);
        view->copyRectFrom(math::Vec2i(0, 0), source, math::Recti(0, 0, size, size));
        state.ResumeTiming();
        while (view->width() > 1)
            mipmaps::halveWithBorder(*view, 0, mipmaps::HalveBoth);
        benchmark::DoNotOptimize(view->data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size) * size * 4 * sizeof(T));
}
BENCHMARK_TEMPLATE(BM_HalveMipChain, std::uint8_t)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_HalveMipChain, float)->Unit(benchmark::kMillisecond);

struct LoadedGL
{
    LoadedGL() { loaded = loadRenderer(GLContextType()); }
    ~LoadedGL()
    {
        if (loaded)
            unloadRenderer();
    }
    bool loaded = false;
};

void BM_UploadReadBackRGBA8(benchmark::State& state)
{
    static LoadedGL r;
    if (!r.loaded) {
        state.SkipWithError("no GL renderer");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    util::SharedPtr<Texture> tex =
        renderer()->createTexture(math::Vec2i(size, size), imaging::PfRGBA8, DrawParameters());
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(size, size);
    for (int y = 0; y < size; ++y)
        std::memset(img->line(y), y & 0xFF, static_cast<std::size_t>(size) * 4);
    auto back = imaging::ImageData<std::uint8_t, 4>::createShared(tex->texSize().x, tex->texSize().y);
    for (auto _ : state) {
        tex->uploadRGBA(img);
        tex->readBackRGBA8(back);
        benchmark::DoNotOptimize(back->data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size) * size * 4 * 2);
}
BENCHMARK(BM_UploadReadBackRGBA8)->Arg(1000)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
