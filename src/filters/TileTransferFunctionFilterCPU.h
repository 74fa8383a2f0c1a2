#pragma once
// Sends every pixel's luminance through the per-tile curves of a transfer-function image built at
// this image's size, blending the curves of neighbouring tiles so that no seams appear.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class TileTransferFunctionFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // transferMode: 0 linear, 1 smooth, 2 smooth with the structure curve (others as 0);
    // outputMode: 1 one channel (the new luminance), otherwise RGBA colour.
    TileTransferFunctionFilterCPU(int32_t transferMode, int32_t outputMode, bool cacheTiles);
    static FilterReference create(int32_t transferMode, int32_t outputMode, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    int32_t _transferMode;
    int32_t _outputMode;
};

class TileTransferFunctionFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, int32_t transferMode,
                int32_t outputMode);

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // Source 1: the curves of the destination's tiles with two tiles of margin.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;

private:
    int32_t _transferMode;
    int32_t _outputMode;
};

class TileTransferFunctionFilterCPU::Task : public CPUFilter::Task
{
public:
    Task(FilterImageSource* source, const TaskInfo& info, int32_t transferMode, int32_t outputMode)
        : CPUFilter::Task(source, info), _transferMode(transferMode), _outputMode(outputMode)
    {
    }
    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;

private:
    int32_t _transferMode;
    int32_t _outputMode;
};

// Sources and parameters both twins declare.
void declareTileTransferFunctionParameters(FilterData& filter);

// Input 0 of the twins is the image, input 1 the curve image, which needs both source sizes; any
// other index is the caller's fault.
bool isCurveImageInput(int32_t i, const std::vector<math::Vec2i>& sourceSizes);

// The curve image's grid for an image of `imageSize`: tile edge in pixels and the histogram width,
// or false while either parameter is missing.
bool transferGrid(const FilterData& data, math::Vec2i imageSize, math::Vec2i& tileSize, int32_t& histogramWidth);

struct TransferRegion;
// The curves of source 1 of a task over `region` (transfer-image coordinates) as the kernels read
// them: the first channel; the data lives until the thread's next call.
TransferRegion readTransferCurves(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                                  const std::vector<math::Vec2i>& sourceOffsets, const math::Recti& region,
                                  math::Vec2i transferSize);

} // namespace oru::filtering
