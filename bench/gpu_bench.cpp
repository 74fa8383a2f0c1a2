// Texture kernels: the CPU mip halving of a 2048 x 2048 level, texture uploads and read-backs
// of a 1024 x 1024 tile, and a preview tile's texture made and filled (a new name, or one the cache
// gives back) on Mesa's software renderer (set LIBGL_ALWAYS_SOFTWARE=1).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "gpu/Texture.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "gpu/gl2/TextureCache.h"
#include "gpu/gl2/TextureGL.h"

#include <GL/glew.h>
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

// A 256 x 256 8-bit tile arriving for the preview: its texture made, filled and let go. Arg 0 empties
// the cache's free list first, so every texture is a new name; arg 1 leaves it, so the cache gives
// the released name back.
void BM_NewTileTexture(benchmark::State& state)
{
    static LoadedGL r;
    if (!r.loaded) {
        state.SkipWithError("no GL renderer");
        return;
    }
    const bool reuse = state.range(0) != 0;
    const int size = 256;
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(size, size);
    for (int y = 0; y < size; ++y)
        std::memset(img->line(y), y & 0xFF, static_cast<std::size_t>(size) * 4);
    for (auto _ : state) {
        if (!reuse) {
            state.PauseTiming();
            TextureGL::textureCache()->FreeUnusedTextures();
            state.ResumeTiming();
        }
        util::SharedPtr<Texture> tex =
            renderer()->createTexture(math::Vec2i(size, size), imaging::PfRGBA8, DrawParameters());
        tex->uploadRGBA(img);
        tex.reset();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size) * size * 4);
}
BENCHMARK(BM_NewTileTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The driver's side of a new name for a tile of range(1) x range(1) pixels: arg 0 allocates
// without pixels and then uploads them, arg 1 hands the pixels to the allocation itself.
void BM_TexImageWithOrWithoutPixels(benchmark::State& state)
{
    static LoadedGL r;
    if (!r.loaded) {
        state.SkipWithError("no GL renderer");
        return;
    }
    const bool oneCall = state.range(0) != 0;
    const int size = static_cast<int>(state.range(1));
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(size, size);
    for (int y = 0; y < size; ++y)
        std::memset(img->line(y), y & 0xFF, static_cast<std::size_t>(size) * 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(img->stride() / 4));
    for (auto _ : state) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        if (oneCall) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, img->data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, img->data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &id);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    state.SetBytesProcessed(state.iterations() * std::int64_t(size) * size * 4);
}
BENCHMARK(BM_TexImageWithOrWithoutPixels)
    ->Args({0, 256})
    ->Args({1, 256})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Unit(benchmark::kMicrosecond);

} // namespace
