/*
 * Smooths an image on the GPU with three shader passes per patch. The image source creates one
 * task per patch and grows the patch by the passes' reach, so the task's source texture holds the
 * surrounding pixels too. The task takes its three programs from the filter, which compiles them
 * on demand and shares them between tasks under a mutex. It then renders from source to a, from a
 * to b, and from b into the destination tile.
 */
#include "filters/SSBOptimizedFilterGPU.h"

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/GPUPatchSupport.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/TextureOperator.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"
#include "text/FastString.h"
#include "text/Format.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

constexpr int32_t Reach = 84; // three passes of up to 28 pixels

} // namespace

SSBOptimizedFilterGPU::SSBOptimizedFilterGPU(bool cacheTiles, imaging::PixelFormat pixelFormat)
    : GenericTiledFilter(0, cacheTiles), _pixelFormat(pixelFormat)
{
    // The only source: compute asserts a count of one, and compileStep writes the count into the
    // shader header.
    addSource("inputImage");
    // Declared as the CPU twin declares it; the GPU passes do not read it.
    const float def = 0.0f, lo = 0.0f, hi = 1.0f;
    addParameter("forceNoSimd", 1, &def, &lo, &hi);
}

// Defined here, where gpu::Shader is a complete type; the header only forward-declares it.
SSBOptimizedFilterGPU::~SSBOptimizedFilterGPU() = default;

imaging::Image::Ptr SSBOptimizedFilterGPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(false);
        return {};
    }
    const std::vector<Vec2i> sizes = sizesOf(sources);
    // One task per patch, so that each patch renders its own source region.
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes), _pixelFormat,
                                   TaskPerSubTile);
    source->setMaxTileSize(Vec2i(1024, 1024));
    return imaging::Image::create(source->selfPointer());
}

void SSBOptimizedFilterGPU::invalidate()
{
    {
        // Held only while the slots are cleared, not during the base call. A task that has already
        // fetched its programs keeps them alive through its own shared pointers.
        sync::ScopedLock lock(_programsMutex);
        for (auto& p : _programs)
            p.reset();
    }
    Filter::invalidate();
}

Vec2i SSBOptimizedFilterGPU::maxTileSize(const std::vector<Vec2i>&) const
{
    return imaging::ImageSource::gpuTileSize();
}

// Runs with _programsMutex held by stepShader. One shader source yields three programs, told apart
// by the header: step 2 with one source gets SOURCECOUNT 1 and STEP 2.
util::SharedPtr<gpu::Shader> SSBOptimizedFilterGPU::compileStep(int32_t step)
{
    const uint64_t count = sourceCount();
    text::FormatStream header = text::makeStringBufferFormat("#define SOURCECOUNT %*\n#define STEP %*\n");
    header = header % count % step;
    util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    // Without a renderer the program stays null and ends in the same exception as a failed
    // compile.
    util::SharedPtr<gpu::Shader> program = r ? r->createShader(ShaderKey, header.str().toStdString()) : nullptr;
    if (!program) {
        text::FormatStream message = text::makeStringBufferFormat("Could not compile & link shader for: %* with %* sources");
        message = message % ShaderKey % count;
        throw imaging::ImagingException(2, message.str().toStdString());
    }
    return program;
}

util::SharedPtr<gpu::Shader> SSBOptimizedFilterGPU::stepShader(int32_t step)
{
    if (step < 1 || step > 3) {
        ORU_ASSERT(false);
        // Keeps the index below within 0 to 2 if execution continues past the assertion.
        step = 3;
    }
    // Held during compilation too, so two callers cannot compile the same step twice. If
    // compileStep throws, the slot stays empty and the next call tries again.
    sync::ScopedLock lock(_programsMutex);
    util::SharedPtr<gpu::Shader>& slot = _programs[step - 1];
    if (!slot)
        slot = compileStep(step);
    return slot;
}

FilterTask::Ptr SSBOptimizedFilterGPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new SSBOptimizedFilterGPUTask(this, static_cast<const TiledFilter::TaskInfo&>(info)));
}

Recti SSBOptimizedFilterGPU::ImageSource::getInputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes,
                                                       int32_t i, const Recti& d)
{
    if (i != 0 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    const Vec2i size = sourceSizes[0];
    // In an image 2000 pixels wide, a patch spanning x 1024 to 2000 needs 940 to 2000: the left
    // edge moves out by 84, the right one is clipped.
    return Recti(Vec2i(std::max(d.mins.x - Reach, 0), std::max(d.mins.y - Reach, 0)),
                 Vec2i(std::min(d.maxs.x + Reach, size.x), std::min(d.maxs.y + Reach, size.y)));
}

// Undoes getInputRect: an edge inside the image moves in by the reach, one on the border stays, as
// no pixels are missing beyond it. With a width of 2000, source x 940 to 2000 gives 1024 to 2000.
Recti SSBOptimizedFilterGPU::ImageSource::getOutputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes,
                                                        int32_t i, const Recti& s)
{
    if (i != 0 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    const Vec2i size = sourceSizes[0];
    return Recti(Vec2i(s.mins.x == 0 ? 0 : s.mins.x + Reach, s.mins.y == 0 ? 0 : s.mins.y + Reach),
                 Vec2i(s.maxs.x == size.x ? size.x : s.maxs.x - Reach, s.maxs.y == size.y ? size.y : s.maxs.y - Reach));
}

void SSBOptimizedFilterGPUTask::compute(const ImageTile::Ptr& destinationTile, const std::vector<ImageTile::Ptr>& sourceTiles,
                                        const FilterData&)
{
    const TiledFilter::SubItem& item = info();
    util::SharedPtr<gpu::Shader> programs[3];
    {
        // The filter is locked only long enough to fetch the programs. If it is gone, the cast
        // yields null and the tile is left unrendered.
        util::SharedPtr<Filter> locked = filterReference()->lock();
        auto* sfilter = dynamic_cast<SSBOptimizedFilterGPU*>(locked.get());
        ORU_ASSERT(sfilter);
        if (!sfilter)
            return;
        ORU_ASSERT(sfilter->sourceCount() == 1);
        for (int32_t step = 1; step <= 3; ++step)
            programs[step - 1] = sfilter->stepShader(step);
    }
    if (!destinationTile || sourceTiles.empty() || !sourceTiles[0] || item.sources.empty()) {
        ORU_ASSERT(false);
        return;
    }
    const util::SharedPtr<gpu::Texture> source = tileTexture(sourceTiles[0]);
    if (!source)
        throw imaging::ImagingException(2, "No texture to bind for: " + std::string(SSBOptimizedFilterGPU::ShaderKey));
    const Vec2i size = source->size();
    // Two intermediates are needed because step 2 reads a while it writes b. Both match the source
    // texture's size, so pixels keep their places from pass to pass.
    const GPUPatchTarget a(size), b(size);
    const Recti region = item.sources[0].tile;
    // Moves the tile-relative rectangle by the tile's position: x 0 to 976 in a tile at 1024
    // becomes 1024 to 2000.
    const Recti patch(item.dstRect.mins + item.tilePos, item.dstRect.maxs + item.tilePos);
    util::SharedPtr<gpu::TextureTarget> destination = destinationTarget(destinationTile);

    for (int32_t step = 1; step <= 3; ++step) {
        const bool last = step == 3;
        // The first two passes fill their whole intermediate, since the next pass also reads
        // around the patch; the last draws only the patch's part of the tile.
        gpu::TextureOperator op(last ? destination : (step == 1 ? a.target : b.target),
                                last ? item.dstRect : Recti(size));
        op.setShader(programs[step - 1]);
        op.setUniform("x_min", float(region.mins.x));
        op.setUniform("x_max", float(region.maxs.x));
        op.setUniform("y_min", float(region.mins.y));
        op.setUniform("y_max", float(region.maxs.y));
        const util::SharedPtr<gpu::Texture> input = step == 1 ? source : (step == 2 ? a.texture : b.texture);
        bindPatchSampler(op, 0, input, region.mins);
        setTexCoordRect(op, last ? patch : region);
        op.apply(nullptr);
        op.setUniform("S0", util::SharedPtr<gpu::Texture>());
    }
    destinationTile->setNativeData(text::FastString(gpu::NativeTextureTargetTypeName), &destination);
}

} // namespace oru::filtering
