#pragma once
// Gradient fix: re-integrates the luminance of "processedImage" so that its gradients follow a
// target field made from the gradients of "inputImage". Channel mode 1 gives the luminance alone
// (one 16-bit channel), channel mode 0 the processed colours re-lit to it.

#include "filtering/CPUFilter.h"
#include "filters/ThreadScratch.h"

#include <cstddef>
#include <cstdint>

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

// The tiles of every gradient fix, fused or not, from the preferred CPU tile size: twice as wide. A
// tile's work area is the tile grown by the margin, so wider tiles repeat less of the margin's work
// and read less of the picture again; the fused filters and their GPU twins' fix keep one layout so
// that both give the same result.
math::Vec2i gradfixTileSize(const math::Vec2i& preferred);

// The parameters a gradient fix of the modifier mode declares.
void declareGradfixParameters(FilterData& filter, int32_t modifierMode);

struct GradfixSettings;
// The kernel's settings from a gradient fix's parameters, for a result `resultWidth` wide.
GradfixSettings gradfixSettings(const FilterData& data, int32_t modifierMode, int32_t resultWidth);

// The luminance the kernel takes of source 0 over `area` (stride area.width()), read from its tiles.
void readGradfixLuminance(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                          const std::vector<math::Vec2i>& sourceOffsets, const math::Recti& area, float* l);

// The work buffers of a job that makes its processed levels itself, over `count` samples in one borrow
// of the thread's first job slot: the input's luminance, and the levels as floats and as 16 bits.
class GradfixJobBuffers
{
    Scratch<float> _memory;

public:
    explicit GradfixJobBuffers(std::size_t count)
        : _memory(ScratchSlot::Job0, count * 2 + (count + 1) / 2), luminance(_memory.data()),
          levels(luminance + count), levels16(reinterpret_cast<std::uint16_t*>(levels + count))
    {
    }

    float* const luminance;
    float* const levels;
    std::uint16_t* const levels16;
};

} // namespace oru::filtering
