#pragma once
// Bounds the slope of the curves held in the columns of an RGBA8 column image (one curve per byte
// channel and column of each row) and optionally pins their white or black end.

#include "filtering/GenericTiledFilter.h"

namespace oru::filtering {

class ColumnLemmingFilter : public GenericTiledFilter
{
public:
    class ImageSource;
    class Task;

    explicit ColumnLemmingFilter(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class ColumnLemmingFilter::ImageSource : public GenericTiledFilter::ImageSource
{
public:
    using GenericTiledFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // Whole columns: x widened (input) or narrowed (output) to multiples of the column size.
    math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                              const math::Recti& sourceRect) override;
    math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                             const math::Recti& destinationRect) override;
};

class ColumnLemmingFilter::Task : public TiledFilter::Task
{
public:
    using TiledFilter::Task::Task;

    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<imaging::ImageTile::Ptr>& sourceTiles,
                 const FilterData& filterData) override;
};

} // namespace oru::filtering
