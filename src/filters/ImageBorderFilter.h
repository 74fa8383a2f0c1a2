#pragma once
// Image borders: an "Off" type, twelve textured borders of a dark band next to the picture and a
// light band outside it, shaped by the edge distance, two grunge samples, a variation texture, edge
// stripes and corner textures, and two plain frames (black, white). In colorize mode black and white
// come from the first and last pixel of a style lookup.

#include <cstdint>

#include "filtering/CPUFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"

namespace oru::filtering {

constexpr int numBorderTypes = 15;

struct BorderTypeRow
{
    std::int32_t stripeSelector;
    std::int32_t grungeTextureSelector;
    std::int32_t grungeChannelSelector;
    float border[9]; // border1 .. border9
};

// The row of a type in 0 .. numBorderTypes - 1.
const BorderTypeRow& borderTypeRow(std::int32_t type);

// "borderType" to the nearest integer, halves away from zero.
std::int32_t borderTypeIndex(float value);

// The sources and the parameters both twins declare: the picture, five textures and, when it can be
// colorized, the style lookup ("borderType" carries its twin's flags).
void declareImageBorderSources(FilterData& filter, bool canBeColorized);
void declareImageBorderParameters(FilterData& filter, bool canBeColorized, std::uint8_t borderTypeFlags);

// Whether a parameter snapshot asks for colorize mode.
bool isColorizing(const FilterData& data);

class ImageBorderFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    ImageBorderFilterCPU(bool cacheTiles, bool canBeColorized);
    ~ImageBorderFilterCPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    // The style lookup is needed only in colorize mode.
    bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const override;
};

class ImageBorderFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The picture under the tile; every texture and the style lookup whole.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class ImageBorderFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// The GLSL twin: the per-type table and the derived values reach the program as uniforms.
class ImageBorderFilterGPU : public ShaderFilterGT
{
public:
    ImageBorderFilterGPU(bool cacheTiles, bool canBeColorized);
    ~ImageBorderFilterGPU() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const override;
};

class ImageBorderFilterAutoSwitch : public GPUAutoSwitchFilter
{
public:
    ImageBorderFilterAutoSwitch(bool cacheTiles, bool canBeColorized);
    ~ImageBorderFilterAutoSwitch() override;

protected:
    // Without a border the picture is shown as it comes, not copied tile by tile.
    void onParameterChanged(int32_t i) override;
};

} // namespace oru::filtering
