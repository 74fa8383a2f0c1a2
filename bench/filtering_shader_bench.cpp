// A GLSL gain filter over a 2048 x 2048 RGBA8 image on Mesa's software renderer (run with
// LIBGL_ALWAYS_SOFTWARE=1): every tile requested after a parameter change, so each iteration
// uploads the source tiles, renders every patch and keeps the result in textures.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "filtering/ShaderFilter.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"
#include "thread/JobDispatcher.h"

using namespace oru;
using namespace oru::filtering;

namespace {

class GainShader : public ShaderFilterGT
{
public:
    GainShader() : ShaderFilterGT(false, "filters/testgain", imaging::PfRGBA8)
    {
        addSource("inputImage");
        // The values go to addParameter as default, lowest, highest, not in the order in which
        // they are declared here.
        const float lo = 0, hi = 2, def = 1;
        addParameter("gain", 1, &def, &lo, &hi);
        setShaderProperty("RADIUS", 0);
        setShaderProperty("SHOW", 0);
        // Ties the filter parameter to the shader uniform of the same name; the timed loop changes
        // the picture through it.
        addUniformParameter("gain", "gain");
    }
};

imaging::Image::Ptr makeInput(math::Vec2i size)
{
    // A side of 2048 divides exactly into four tiles of 512, so all 16 tiles can be made at full
    // size with no narrower ones at the edges.
    const math::Vec2i tileSize(512, 512);
    const imaging::TileLayout layout(size, tileSize, math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            auto tile = imaging::ImageTile::create(tileSize, imaging::PfRGBA8);
            auto data = tile->getDataTargetRGBA8();
            for (int y = 0; y < tileSize.y; ++y)
                for (int x = 0; x < tileSize.x * 4; ++x)
                    data->line(y)[x] = uint8_t((x * 31 + y * 17) & 0xFF);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(imaging::TilingImageSource::create(size, tileSize, grid, imaging::PfRGBA8));
}

void BM_GainShader4MP(benchmark::State& state)
{
    auto* m = imaging::ImageStorageManager::instance();
    // The library may call this function several times while it looks for an iteration count, so
    // areas registered by an earlier call are left as they are.
    if (!m->hasMemoryArea(1))
        m->registerMemoryArea(1, 1ull << 30);
    if (!m->hasMemoryArea(2))
        m->registerMemoryArea(2, 1ull << 30);
    // This comes before the dispatcher and the texture storage are touched, so the early return
    // has none of the teardown below to do.
    if (!gpu::loadRenderer(gpu::GLContextType())) {
        state.SkipWithError("no GL renderer");
        return;
    }
    // The environment variable wins over the path built into the program; in both cases the
    // shaders are looked for in a "shaders" folder below it.
    const char* resources = std::getenv("ORU_RESOURCES");
    static_cast<gpu::RendererGL&>(*gpu::renderer())
        .setSearchPaths({text::FastString((std::string(resources ? resources : ORU_SOURCE_RESOURCES) + "/shaders").c_str())});
    gpu::registerTextureImageFormat();
    util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    if (!dispatcher->isGLThread())
        dispatcher->setGLThread();
    gpu::TextureImageStorage::setJobDispatcher(dispatcher.get());
    {
        // The inner block destroys the images, the filter and the merger before the teardown that
        // follows it. Moving them out would let objects that may own textures outlive the
        // renderer.
        imaging::Image::Ptr input = makeInput(math::Vec2i(2048, 2048));
        FilterReference filter = (new GainShader)->sharedFromThis();
        imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
        imaging::TileIndexSet all;
        output->source()->tileLayout().allTiles(all);
        auto merger = imaging::TileRequestTaskMerger::create();
        float gain = 0.5f;
        for (auto _ : state) {
            filter->lock()->setParameter("gain", gain);
            // The new value is for the next pass, so the first one renders at 0.5, and no two
            // passes in a row use the same gain.
            gain = gain > 1.5f ? 0.5f : gain + 0.01f;
            imaging::ImageTileGrid grid;
            merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
            benchmark::DoNotOptimize(grid(0, 0).get());
        }
        state.SetItemsProcessed(state.iterations() * 2048LL * 2048LL);
    }
    // The storage was given a raw pointer, so it is cleared while the local shared pointer still
    // holds the dispatcher. Collecting comes next, because textures can only be deleted while the
    // renderer is loaded.
    gpu::TextureImageStorage::setJobDispatcher(nullptr);
    gpu::TextureStorageCollector::collect();
    gpu::unloadRenderer();
}
BENCHMARK(BM_GainShader4MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
