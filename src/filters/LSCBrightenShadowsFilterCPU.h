#pragma once
// Lifts the dark parts of an image by a local-contrast image: each pixel is re-lit to a target
// luminance from its own luminance and the local-contrast value there, its hue kept.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class LSCBrightenShadowsFilterCPU : public CPUFilter
{
public:
    class Task;

    explicit LSCBrightenShadowsFilterCPU(bool cacheTiles);
    static FilterReference create(bool cacheTiles);

    // The result has the pixel format of "inputImage".
    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class LSCBrightenShadowsFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;
    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// Sources and parameter both twins declare.
void declareBrightenShadowsParameters(FilterData& filter);

} // namespace oru::filtering
