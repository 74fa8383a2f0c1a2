#pragma once
// Filters whose output tiles are computed patch by patch from areas of their sources. The image
// source keeps a tiling: for every output tile its patches (sub-tiles), each with a destination
// rectangle inside the tile and the source rectangle it reads per source. Subclasses decide the
// tiling; it is rebuilt only when the sources or the needed source areas change, and the tasks
// that compute the patches live in it.

#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"
#include "imaging/Image.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {

class TiledFilter : public Filter
{
public:
    class ImageSource;
    class Task;
    struct SourceArea;
    struct SubItem;
    class TaskInfo;

    // One task per sub-tile, or one per tile computing all its patches.
    enum Mode : int32_t { TaskPerSubTile = 0, TaskPerTile = 1 };

    using Filter::Filter;

    virtual math::Vec2i resultSize(const std::vector<math::Vec2i>& sourceSizes) const;
    virtual math::Vec2i maxTileSize(const std::vector<math::Vec2i>& sourceSizes) const;
};

struct TiledFilter::SourceArea
{
    imaging::Image::Ptr image; // set only when the source is used
    math::Recti tile;          // the area read, in the source region's coordinates
    bool used = false;
};

struct TiledFilter::SubItem
{
    std::vector<SourceArea> sources;
    math::Vec2i tilePos;  // top-left corner of the output tile holding the patch
    math::Recti dstRect;  // the patch, relative to tilePos
    util::Function0<FilterImageSource::PreprocessDataPtr> preprocessResult;
    TiledFilter::ImageSource* imageSource = nullptr;
};

class TiledFilter::TaskInfo : public FilterTaskInfo
{
public:
    std::vector<SubItem> subItems;
};

class TiledFilter::Task : public FilterTask
{
public:
    using Ptr = util::SharedPtr<Task>;

    Task(FilterImageSource* source, const TaskInfo& info) : FilterTask(source), _info(info) {}

    const SubItem& info(size_t idx = 0) const;
    size_t itemCount() const { return _info.subItems.size(); }

    // All patches of a tile; sourceTiles[k][i] is the assembled area of source i for item k.
    virtual void compute(const imaging::ImageTile::Ptr& destinationTile,
                         const std::vector<std::vector<imaging::ImageTile::Ptr>>& sourceTiles, const FilterData& filterData);
    // The one patch of a sub-tile task; an unused source's tile is empty.
    virtual void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<imaging::ImageTile::Ptr>& sourceTiles,
                         const FilterData& filterData) = 0;

    // The pre-processing data of the request that runs the task.
    FilterImageSource::PreprocessDataPtr preprocessData() const;
    void setPreprocessResult(const util::Function0<FilterImageSource::PreprocessDataPtr>& getter);

protected:
    TaskInfo _info;
    mutable sync::Mutex _preprocessMutex; // guards _info.subItems[0].preprocessResult
};

class TiledFilter::ImageSource : public FilterImageSource
{
public:
    struct SubTile
    {
        SubItem info;
        Task::Ptr task;
    };
    struct TileEntry
    {
        std::vector<SubTile> subTiles;
        math::Recti tileRect;
        Task::Ptr task;
    };

    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, Mode mode);
    ~ImageSource() override;

    void setSource(int32_t index, const imaging::Image::Ptr& image);

    imaging::TileLayout tileLayout() const override { return _layout; }
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& dependencies,
                                         thread::JobQueue::Set& existingJobs) override;
    void collectInputSources(imaging::ImageSourceList& sources) override;

    // The destination rectangle computable from sourceRect of source i, and the rectangle of source
    // i that destinationRect needs.
    virtual math::Recti getOutputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                                      const math::Recti& sourceRect) = 0;
    virtual math::Recti getInputRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                                     const math::Recti& destinationRect) = 0;
    // Fills the source layouts and the tile entries.
    virtual void createTiling(const FilterData& data, const math::Vec2i& imageSize) = 0;

    math::Recti getInputRect(const FilterData& data, int32_t i, const math::Recti& destinationRect)
    {
        return getInputRect(data, sourceSizes(), i, destinationRect);
    }
    math::Recti getOutputRect(const FilterData& data, int32_t i, const math::Recti& sourceRect)
    {
        return getOutputRect(data, sourceSizes(), i, sourceRect);
    }
    std::vector<math::Vec2i> sourceSizes() const;

    bool tilingChanged(const FilterData& data);
    void clearTiling();
    void ensureTiling(const FilterData& data);
    void ensureTasks(TileEntry& entry);

    Mode mode() const { return _mode; }
    const text::FastString& name() const { return _name; }
    // For tests and diagnostics: the entry of an output tile (no tiling: none).
    const TileEntry* tileEntry(int32_t column, int32_t row) const;

protected:
    struct SourceRecord
    {
        imaging::Image::Ptr img;
        util::Connection connection;
        imaging::TileLayout layout; // region layout
    };

    // Source i's tile grid in its region's coordinates, origin normalised.
    imaging::TileLayout regionLayout(size_t i) const { return _sources[i].img->tileLayout(); }
    // Stores every source's region layout and makes the empty entries of the output grid.
    void resetTiles(const math::Vec2i& imageSize);
    // Appends sub-tiles of destination rectangle d (output pixels) along the output tile grid, each
    // reading sourceRects[i] of every used source i.
    void appendSubTiles(const FilterData& data, const math::Recti& d, const std::vector<math::Recti>& sourceRects);

    std::vector<SourceRecord> _sources;
    imaging::TileLayout _layout;
    math::Vec2i _tileSize;
    uint64_t _tileColumns = 0;
    uint64_t _tileRows = 0;
    std::vector<TileEntry> _tiles;
    uint64_t _tilingVersion = 0;
    Mode _mode;
    text::FastString _name;
    // Two requests of one image source may be served at once.
    sync::Mutex _tilingMutex;
};

} // namespace oru::filtering
