#pragma once
// Filters whose tiles are computed on the processor. The image source cuts the output into tiles
// of the preferred CPU tile size and keeps one task per tile; a requested tile that no cache holds
// becomes a job graph: the source tiles' jobs, the pre-processing job, one CPU filter job running
// the tile's task on the thread pool, and the finish job.

#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"
#include "imaging/Image.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileJobCreation.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "sync/Mutex.h"
#include "util/BlockPool.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>
#include <vector>

namespace oru::filtering {

// Source tiles of one source keyed by their index in the source region's tile grid.
using CPUSourceTileMap = std::map<math::Vec2i, imaging::ImageTile::Ptr, imaging::TileIndexLess>;

class GenericCPUFilter : public Filter
{
public:
    class TaskInfo;
    class Task;
    class ImageSource;

    using Filter::Filter;

    // The size of the first source's region.
    virtual math::Vec2i resultSize(const ImageList& sources) const;
    // The preferred CPU tile size.
    virtual math::Vec2i maxTileSize(const ImageList& sources) const;
};

class GenericCPUFilter::TaskInfo : public FilterTaskInfo
{
public:
    using PreprocessGetter = util::Function0<FilterImageSource::PreprocessDataPtr>;

    PreprocessGetter preprocessing;
    imaging::TileLayout layout;
    math::Vec2i tile;
    math::Recti rect;
    // Each source's tile grid in the coordinates of the source's region.
    std::vector<imaging::TileLayout> sourceLayouts;
};

class GenericCPUFilter::Task : public FilterTask
{
public:
    using Ptr = util::SharedPtr<Task>;

    Task(FilterImageSource* source, const TaskInfo& info);

    // Fills destinationTile (allocated with the tile's size and the source's pixel format) from the
    // source tiles. sourceRects are relative to sourceOffsets, the top-left pixel of each source's
    // first fetched tile; a source the tile does not use has an empty map and rectangle.
    virtual void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUSourceTileMap>& sourceTiles,
                         const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                         const std::vector<math::Vec2i>& sourceOffsets) = 0;

    const TaskInfo& info() const { return _info; }
    // The pre-processing data of the job that runs this task now (each job hands in its own).
    FilterImageSource::PreprocessDataPtr preprocessData() const;
    void setPreprocessing(const TaskInfo::PreprocessGetter& getter);

private:
    friend class GenericCPUFilter::ImageSource;
    TaskInfo _info;
    mutable sync::Mutex _infoMutex; // guards _info.preprocessing
};

class GenericCPUFilter::ImageSource : public FilterImageSource
{
public:
    class CPUFilterJob;

    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat);
    ~ImageSource() override;

    imaging::TileLayout tileLayout() const override { return _layout; }
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& dependencies,
                                         thread::JobQueue::Set& existingJobs) override;
    void collectInputSources(imaging::ImageSourceList& sources) override;

    // The rectangle of source i (region coordinates) that dst needs; adds the indices of the
    // source tiles covering it to tiles.
    virtual math::Recti collectSourceTiles(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                                           int32_t i, const math::Recti& dst, imaging::TileIndexSet& tiles) = 0;

    // The tile's task, made anew when a source's tile layout changed since it was made.
    Task::Ptr ensureTask(std::int32_t column, std::int32_t row);

    // Sources the filter does not use may be left unconnected: no image, or an image without source.
    const Filter::ImageList& sources() const { return _sources; }
    bool hasSource(size_t i) const;
    const std::vector<math::Vec2i>& sourceSizes() const { return _sourceSizes; }
    const text::FastString& name() const { return _name; }

protected:
    // Source i's tile grid in the coordinates of its region, origin normalised.
    imaging::TileLayout sourceLayout(size_t i) const;
    // Whether the parameters use each source, asked of the filter once per parameter snapshot: a
    // graph asks for every tile, and some filters read many parameters to answer.
    std::vector<char> usedSources(const util::SharedPtr<FilterData>& data, const Filter& filter);

private:
    struct TileRecord
    {
        TaskInfo info;
        Task::Ptr task;
    };

    Filter::ImageList _sources;
    std::vector<util::Connection> _sourceConnections;
    std::vector<math::Vec2i> _sourceSizes;
    imaging::TileLayout _layout;
    uint64_t _columns = 0;
    uint64_t _rows = 0;
    std::vector<TileRecord> _tiles;
    sync::Mutex _tilesMutex; // two requests of one tile may be served at once
    text::FastString _name;
    // Held, so that an equal address is the same snapshot.
    util::SharedPtr<FilterData> _usedFor;
    std::vector<char> _used;
    sync::Mutex _usedMutex;
};

class GenericCPUFilter::ImageSource::CPUFilterJob : public imaging::ImageSourceJob
{
public:
    CPUFilterJob() { setTag(text::FastString("CPUFlt", text::FastString::Borrow)); }
    CPUFilterJob(const CPUFilterJob& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new CPUFilterJob(*this); }
    std::int32_t precondition() override { return 3; }
    text::FastString description() const override;
    void compute() override;
    void releaseInputs() override;

    Task::Ptr task;
    util::SharedPtr<FilterData> filterData;
    imaging::ImageTile::Ptr destinationTile;
    std::vector<std::map<math::Vec2i, imaging::TileSupplier, imaging::TileIndexLess,
                         util::PoolAllocator<std::pair<const math::Vec2i, imaging::TileSupplier>>>>
        sourceTiles;
    std::vector<math::Recti> sourceRects;
    std::vector<math::Vec2i> sourceOffsets;
    imaging::TileLayout layout;
    TaskInfo::PreprocessGetter preprocessing;
};

} // namespace oru::filtering
