#pragma once
// Puts an alpha channel back: the result takes its colour channels from "inputImage1" and its alpha
// from the one-channel "originalImageAlpha". Used after a conversion that ran without the alpha.

#include "filtering/CPUFilter.h"
#include "filtering/CombinedFilter.h"

namespace oru::plugin_common {

class MergeAlphaChannelFilterCPU : public filtering::CPUFilter
{
public:
    class ImageSource;
    class Task;

    explicit MergeAlphaChannelFilterCPU(bool cacheTiles);

    // Both sources must have one size: there are no alpha pixels outside the second one.
    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class MergeAlphaChannelFilterCPU::ImageSource : public filtering::CPUFilter::ImageSource
{
public:
    using filtering::CPUFilter::ImageSource::ImageSource;

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
    math::Recti sourceRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                           int32_t i, const math::Recti& dst) override;
};

class MergeAlphaChannelFilterCPU::Task : public filtering::CPUFilter::Task
{
public:
    using filtering::CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                      const std::vector<filtering::CPUTileGrid>& sources,
                      const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

class MergeAlphaChannelFilter : public filtering::CombinedFilter
{
public:
    explicit MergeAlphaChannelFilter(bool cacheTiles);
    ~MergeAlphaChannelFilter() override;

private:
    filtering::FilterReference _cpuFilter;
};

// The RGBA format of the same sample type and depth: (pf & 0xFFF) | 0x7C000.
inline imaging::PixelFormat mergedAlphaFormat(std::uint32_t pf)
{
    return static_cast<imaging::PixelFormat>((pf & 0xFFFu) | 0x7C000u);
}

} // namespace oru::plugin_common
