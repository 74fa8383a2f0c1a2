#pragma once
// Blur along the rows of a column image (rows cut into blocks of "histogramWidth" pixels) that never
// reads across a block: a symmetric and a one-sided (left) variant, each with three kernels.

#include "filtering/CPUFilter.h"

namespace oru::filtering {

class ColumnBlurFilterBaseCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // blurMode: 0 Gaussian over a zero-padded column, 1 Gaussian renormalised inside the column, 2 box.
    ColumnBlurFilterBaseCPU(bool cacheTiles, int32_t blurMode, bool left);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

    int32_t blurMode() const { return _blurMode; }
    bool left() const { return _left; }

private:
    bool _left;
    int32_t _blurMode;
};

class ColumnBlurFilterBaseCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, bool left, int32_t blurMode);

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The destination widened to whole columns; no vertical reach.
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;

private:
    bool _left;
    int32_t _blurMode;
};

class ColumnBlurFilterBaseCPU::Task : public CPUFilter::Task
{
public:
    Task(FilterImageSource* source, const TaskInfo& info, bool left, int32_t blurMode)
        : CPUFilter::Task(source, info), _left(left), _blurMode(blurMode)
    {
    }

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;

    virtual void blurGaussianPadded(const imaging::ImageTile::Ptr& destinationTile,
                                    const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                    const std::vector<math::Vec2i>& sourceOffsets);
    virtual void blurGaussianInColumn(const imaging::ImageTile::Ptr& destinationTile,
                                      const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                      const std::vector<math::Vec2i>& sourceOffsets);
    virtual void blurBox(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                         const FilterData& filterData, const std::vector<math::Vec2i>& sourceOffsets);

private:
    void blurRows(int32_t mode, const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                  const FilterData& filterData, const std::vector<math::Vec2i>& sourceOffsets);

    bool _left;
    int32_t _blurMode;
};

class ColumnBlurFilterCPU : public ColumnBlurFilterBaseCPU
{
public:
    ColumnBlurFilterCPU(bool cacheTiles, int32_t blurMode) : ColumnBlurFilterBaseCPU(cacheTiles, blurMode, false) {}
    static FilterReference create(bool cacheTiles, int32_t blurMode);
};

// Scales each tap by how far it lies left of the bin's own level, so a bin sees mostly what is
// below it.
class ColumnLeftBlurFilterCPU : public ColumnBlurFilterBaseCPU
{
public:
    ColumnLeftBlurFilterCPU(bool cacheTiles, int32_t blurMode) : ColumnBlurFilterBaseCPU(cacheTiles, blurMode, true) {}
    static FilterReference create(bool cacheTiles, int32_t blurMode);
};

} // namespace oru::filtering
