#pragma once
// Gradient fix: re-integrates the luminance of "processedImage" so that its gradients follow a
// target field made from the gradients of "inputImage". Channel mode 1 gives the luminance alone
// (one 16-bit channel), channel mode 0 the processed colours re-lit to it.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class GradfixFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // modifierMode 0 repair, 1 sharpen, 2 equalise, 3 band (which alone declares "modifier_A".."D").
    GradfixFilterCPU(int32_t modifierMode, int32_t channelMode, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

    int32_t modifierMode() const { return _modifierMode; }
    int32_t channelMode() const { return _channelMode; }

private:
    int32_t _modifierMode;
    int32_t _channelMode;
};

class GradfixFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, int32_t modifierMode, int32_t channelMode);

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The tile grown by max(5, trunc(deltaT * numberOfTimesteps)) on every side, clipped; the same
    // for both sources.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;

private:
    int32_t _modifierMode;
    int32_t _channelMode;
};

class GradfixFilterCPU::Task : public CPUFilter::Task
{
public:
    Task(FilterImageSource* source, const TaskInfo& info, int32_t modifierMode, int32_t channelMode);

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;

private:
    int32_t _modifierMode;
    int32_t _channelMode;
};

// The parameters a gradient fix of the modifier mode declares.
void declareGradfixParameters(FilterData& filter, int32_t modifierMode);

struct GradfixSettings;
// The kernel's settings from a gradient fix's parameters, for a result `resultWidth` wide.
GradfixSettings gradfixSettings(const FilterData& data, int32_t modifierMode, int32_t resultWidth);

// The luminance the kernel takes of source 0 over `area` (stride area.width()), read from its tiles.
void readGradfixLuminance(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                          const std::vector<math::Vec2i>& sourceOffsets, const math::Recti& area, float* l);

} // namespace oru::filtering
