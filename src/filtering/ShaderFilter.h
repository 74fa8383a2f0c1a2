#pragma once
// Filters that run a GLSL fragment program over every patch of their output on the GPU. The base
// keeps the program's key, the integer properties that become "#define" lines, the programs compiled
// so far (one per number of bound textures) and the bindings of parameters to uniforms. The GT form
// cuts patches to a maximal tile size, the bordered form reads a fixed border around every pixel.

#include "filtering/BorderTiledFilter.h"
#include "filtering/FilterPreprocessData.h"
#include "filtering/GenericTiledFilter.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "math/Vec.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oru::gpu {
class Shader;
}

namespace oru::filtering {

class ShaderFilterTask;

class ShaderFilterBase
{
public:
    using Values = std::array<float, 4>;
    // (parameter values, the task computing, the job's parameter snapshot) -> uniform values.
    using Converter = std::function<Values(const Values&, const ShaderFilterTask&, const FilterData&)>;

    struct UniformBinding
    {
        text::FastString parameter; // may be empty: the converter alone feeds the uniform
        Converter converter;
    };
    // (component count, uniform name), ordered by count, then name.
    using BindingKey = std::pair<int32_t, std::string>;
    using BindingMap = std::map<BindingKey, UniformBinding>;

    explicit ShaderFilterBase(const std::string& shaderKey);
    virtual ~ShaderFilterBase();
    ShaderFilterBase(const ShaderFilterBase&) = delete;
    ShaderFilterBase& operator=(const ShaderFilterBase&) = delete;

    const std::string& shaderKey() const { return _shaderKey; }

    // Properties are set while the filter is built, before any program exists.
    void setShaderProperty(const std::string& name, int32_t value);
    int32_t getShaderProperty(const std::string& name) const;

    // components 0: the parameter's own component count (the parameter must be declared).
    void addUniformParameter(const std::string& uniform, const text::FastString& parameter,
                             const Converter& converter = Converter(), int32_t components = 0);
    BindingMap uniformBindings() const;

    // The program for a number of bound textures, compiled on first use; empty when compiling failed
    // (it is then not tried again until the programs are dropped). GL thread.
    util::SharedPtr<gpu::Shader> programFor(uint64_t sourceCount);
    void compileProgram(uint64_t sourceCount);
    // The text put in front of the program: the source count and the properties as defines.
    std::string programHeader(uint64_t sourceCount) const;
    // How many program entries exist, failed ones included.
    size_t programCount() const;

    static Values identity(const Values& values, const ShaderFilterTask&, const FilterData&) { return values; }

protected:
    void dropPrograms();

private:
    const FilterData* declarations() const;

    std::string _shaderKey;
    std::map<std::string, int32_t> _shaderProperties;
    std::map<uint64_t, util::SharedPtr<gpu::Shader>> _shaderMap;
    BindingMap _uniformBindings;
    mutable sync::Mutex _mutex; // guards the maps; invalidate may come from another thread
};

// Pre-processing results of shader filters carry a tile that is bound as one more texture.
class ShaderPreprocessData : public FilterPreprocessData
{
public:
    explicit ShaderPreprocessData(const imaging::ImageTile::Ptr& tile) : _tile(tile) {}
    const imaging::ImageTile::Ptr& preprocessDataTile() const { return _tile; }

private:
    imaging::ImageTile::Ptr _tile;
};

class ShaderFilterTask : public TiledFilter::Task
{
public:
    using TiledFilter::Task::Task;

    void onChanged() override {}
    void compute(const imaging::ImageTile::Ptr& destinationTile,
                 const std::vector<std::vector<imaging::ImageTile::Ptr>>& sourceTiles,
                 const FilterData& filterData) override;
    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<imaging::ImageTile::Ptr>& sourceTiles,
                 const FilterData& filterData) override;

private:
    FilterImageSource::PreprocessDataPtr _preprocessData;
    imaging::ImageTile::Ptr _preprocessTile;
};

class ShaderFilterGT : public GenericTiledFilter, public ShaderFilterBase
{
public:
    class ImageSource;

    ShaderFilterGT(bool cacheTiles, const std::string& shaderKey, imaging::PixelFormat pixelFormat);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    void invalidate() override;
    math::Vec2i maxTileSize(const std::vector<math::Vec2i>& sourceSizes) const override;
    imaging::PixelFormat pixelFormat() const { return _pixelFormat; }

private:
    imaging::PixelFormat _pixelFormat;
};

class ShaderFilterGT::ImageSource : public GenericTiledFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat);

    bool runsOnGpu() const override { return true; }
    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    math::Recti getOutputRect(const FilterData&, const std::vector<math::Vec2i>&, int32_t,
                              const math::Recti& sourceRect) override
    {
        return sourceRect;
    }
    math::Recti getInputRect(const FilterData&, const std::vector<math::Vec2i>&, int32_t,
                             const math::Recti& destinationRect) override
    {
        return destinationRect;
    }
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& dependencies,
                                         thread::JobQueue::Set& existingJobs) override;
};

class ShaderFilter : public BorderTiledFilter, public ShaderFilterBase
{
public:
    class ImageSource;

    ShaderFilter(bool cacheTiles, const std::string& shaderKey, imaging::PixelFormat pixelFormat);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    void invalidate() override;
    math::Vec2i maxTileSize(const std::vector<math::Vec2i>& sourceSizes) const override;
    imaging::PixelFormat pixelFormat() const { return _pixelFormat; }

protected:
    // Subclasses with a border of their own construct their own image source.
    virtual ImageSource* newImageSource(const math::Vec2i& size, const ImageList& sources, const math::Vec2i& tileSize);

private:
    imaging::PixelFormat _pixelFormat;
};

class ShaderFilter::ImageSource : public BorderTiledFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat);

    bool runsOnGpu() const override { return true; }
    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    math::Vec2i border(const FilterData&) override { return math::Vec2i(0, 0); }
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& dependencies,
                                         thread::JobQueue::Set& existingJobs) override;
};

} // namespace oru::filtering
