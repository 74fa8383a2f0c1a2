#pragma once
// Applies per-tile transfer curves built on the original photograph to an image of any scale of it:
// every pixel is mapped to original coordinates, goes through the curves of the tiles around it and
// the results are blended by distance.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class TileTransferFullResolutionFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // options: bit value 2 applies the structure curve (4 only concerns the GPU twin);
    // outputMode: 1 one 16-bit channel, otherwise RGBA floats.
    TileTransferFullResolutionFilterCPU(int32_t options, int32_t outputMode, bool cacheTiles);
    static FilterReference create(int32_t options, int32_t outputMode, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    int32_t _options;
    int32_t _outputMode;
};

class TileTransferFullResolutionFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, int32_t options, int32_t outputMode);

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // Source 1: the original-image tiles under the destination with one tile of margin.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;

private:
    int32_t _options;
    int32_t _outputMode;
};

class TileTransferFullResolutionFilterCPU::Task : public CPUFilter::Task
{
public:
    Task(FilterImageSource* source, const TaskInfo& info, int32_t options, int32_t outputMode)
        : CPUFilter::Task(source, info), _options(options), _outputMode(outputMode)
    {
    }
    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;

private:
    int32_t _options;
    int32_t _outputMode;
};

// Sources and parameters both twins declare.
void declareTileTransferFullResolutionParameters(FilterData& filter);
// Those of the parameters that place and shape the curves, from "originalHeight" to "structureSpread".
void declareFullResolutionTransferParameters(FilterData& filter);

struct FullResolutionSettings;
struct TransferRegion;
// The kernel's settings from a filter's parameters, for an image of the given size.
FullResolutionSettings fullResolutionSettings(const FilterData& data, int32_t options, int32_t outputMode,
                                              math::Vec2i imageSize);

// Source sizes: the input's, then the curves'. The curves `dst` of the input needs, with the check that
// it lies inside the original.
math::Recti fullResolutionCurvesRect(const FilterData& data, int32_t options, int32_t outputMode,
                                     const std::vector<math::Vec2i>& sourceSizes, const math::Recti& dst);

// The curves `dst` needs read from source 1 of the task; the region's data lives until the thread's
// next call.
TransferRegion readFullResolutionCurves(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                                        const std::vector<math::Vec2i>& sourceOffsets,
                                        const FullResolutionSettings& s, const math::Recti& dst,
                                        math::Vec2i transferSize);

} // namespace oru::filtering
