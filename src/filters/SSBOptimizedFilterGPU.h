#pragma once
// The edge-preserving smoothing as three GLSL passes ("filters/blur_ssb_optimized" with STEP 1, 2,
// 3): one GL task per patch, the first two passes over the patch's source region into two
// half-float intermediates, the third over the patch into the destination tile.

#include "filtering/GenericTiledFilter.h"
#include "imaging/PixelFormat.h"
#include "sync/Mutex.h"

#include <string>

namespace oru::gpu {
class Shader;
}

namespace oru::filtering {

class SSBOptimizedFilterGPU : public GenericTiledFilter
{
public:
    class ImageSource;

    static constexpr const char* ShaderKey = "filters/blur_ssb_optimized";

    SSBOptimizedFilterGPU(bool cacheTiles, imaging::PixelFormat pixelFormat);
    ~SSBOptimizedFilterGPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    // Drops the compiled programs; the next patch compiles them for the current source count on
    // the GL thread, as a filter graph may invalidate from any thread.
    void invalidate() override;
    // The GPU tile size.
    math::Vec2i maxTileSize(const std::vector<math::Vec2i>& sourceSizes) const override;

    // Program of step 1..3, compiled when none is stored; throws ImagingException (code 2) when
    // compiling fails. GL thread only.
    util::SharedPtr<gpu::Shader> stepShader(int32_t step);

    imaging::PixelFormat pixelFormat() const { return _pixelFormat; }

private:
    util::SharedPtr<gpu::Shader> compileStep(int32_t step);

    util::SharedPtr<gpu::Shader> _programs[3];
    sync::Mutex _programsMutex;
    imaging::PixelFormat _pixelFormat;
};

class SSBOptimizedFilterGPU::ImageSource : public GenericTiledFilter::ImageSource
{
public:
    using GenericTiledFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    bool runsOnGpu() const override { return true; }
    // Three passes reach 84 pixels; edges on the image border stay.
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class SSBOptimizedFilterGPUTask : public TiledFilter::Task
{
public:
    using TiledFilter::Task::Task;

    // Renders the task's patch (its one sub-item).
    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<imaging::ImageTile::Ptr>& sourceTiles,
                 const FilterData& filterData) override;
};

} // namespace oru::filtering
