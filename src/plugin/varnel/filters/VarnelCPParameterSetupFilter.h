#pragma once
// Packs every control point of the conversion into one row of an 8 x 99 RGBA float image: slider
// values, the mean colour around the centre as a colour key, and the centre and size in pixels of
// the current pyramid level. The central processing and inking filters read it as a source.

#include "plugin/common/filtering/ControlPointSetupFilter.h"

namespace oru::varnel {

class VarnelCPParameterSetupFilter : public plugin_common::ControlPointSetupFilter
{
public:
    class ImageSource;
    class Task;

    explicit VarnelCPParameterSetupFilter(bool cacheTiles);

    static math::Vec2i parameterImageSize() { return math::Vec2i(8, 99); }

    math::Vec2i resultSize(const ImageList& sources) const override;
    // Always one tile: rows are addressed directly, whatever CPU tile size is configured.
    math::Vec2i maxTileSize(const ImageList& sources) const override;
    util::SharedPtr<imaging::ImageSource> createSource(const filtering::FilterReference& filter,
                                                       const math::Vec2i& size, const ImageList& sources,
                                                       const math::Vec2i& tileSize) override;
};

class VarnelCPParameterSetupFilter::ImageSource : public plugin_common::ControlPointSetupFilter::ImageSource
{
public:
    using plugin_common::ControlPointSetupFilter::ImageSource::ImageSource;

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
};

class VarnelCPParameterSetupFilter::Task : public filtering::GenericCPUFilter::Task
{
public:
    using filtering::GenericCPUFilter::Task::Task;

    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<filtering::CPUSourceTileMap>& sourceTiles,
                 const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                 const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::varnel
