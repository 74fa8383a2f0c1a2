#pragma once
// The gradient fix on the GPU ("filters/gradfix"): per time step a horizontal and a vertical sweep,
// each solving its line systems by parallel cyclic reduction in a setup pass, log2(size) step
// passes and a final pass. Same sources, parameters and modes as GradfixFilterCPU; channel mode 1
// gives one half-float channel.

#include "filtering/GenericTiledFilter.h"
#include "sync/Mutex.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace oru::gpu {
class Shader;
}

namespace oru::filtering {

class GradfixFilterGPU : public GenericTiledFilter
{
public:
    class ImageSource;

    static constexpr const char* ShaderKey = "filters/gradfix";

    using Values = std::array<float, 4>;
    // (parameter values, result width at this level) -> uniform values.
    using Transform = std::function<Values(const Values&, const FilterData&, int32_t)>;
    struct Binding
    {
        std::string parameter;
        Transform transform;
    };
    // (component count, uniform name) -> binding.
    using BindingMap = std::map<std::pair<int32_t, std::string>, Binding>;

    GradfixFilterGPU(int32_t modifierMode, int32_t channelMode, bool cacheTiles);
    ~GradfixFilterGPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    // Drops the programs; the next patch compiles them on the GL thread.
    void invalidate() override;
    math::Vec2i maxTileSize(const std::vector<math::Vec2i>& sourceSizes) const override;

    // A component count of 0 takes the parameter's declared count.
    void bindUniform(const std::string& uniform, const std::string& parameter, const Transform& transform,
                     int32_t components);
    const BindingMap& uniformBindings() const { return _bindings; }

    // Variant 0..5: setup, step, final of the horizontal sweep, then of the vertical one. Throws
    // ImagingException (code 2) when compiling fails. GL thread only.
    util::SharedPtr<gpu::Shader> program(int32_t variant);

    int32_t modifierMode() const { return _modifierMode; }
    int32_t channelMode() const { return _channelMode; }

private:
    void declareAndBind(const char* name, float def, float lo, float hi, const Transform& transform = Transform());

    util::SharedPtr<gpu::Shader> _programs[6];
    sync::Mutex _programsMutex;
    BindingMap _bindings;
    int32_t _modifierMode;
    int32_t _channelMode;
};

class GradfixFilterGPU::ImageSource : public GenericTiledFilter::ImageSource
{
public:
    using GenericTiledFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    bool runsOnGpu() const override { return true; }
    // The margin max(5, trunc(deltaT * numberOfTimesteps)), kept on the image border.
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class GradfixFilterGPUTask : public TiledFilter::Task
{
public:
    using TiledFilter::Task::Task;

    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<imaging::ImageTile::Ptr>& sourceTiles,
                 const FilterData& filterData) override;
};

} // namespace oru::filtering
