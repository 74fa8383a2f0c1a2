#pragma once
// The image source a filter creates: tiles computed from the filter's sources with the values of
// a private parameter snapshot, which the filter replaces whole on every change.

#include "filtering/Filter.h"
#include "filtering/FilterPreprocessData.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "thread/JobQueue.h"
#include "sync/Mutex.h"
#include "util/BlockPool.h"

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace oru::filtering {

class FilterImageSource;

// Empty base of the families' task descriptions.
class FilterTaskInfo
{
public:
    virtual ~FilterTaskInfo() = default;
};

// Unit of work of a filter image source; registered with it while alive. One is made for every
// tile a request reaches, while its graph is built: they come from the block pool.
class FilterTask : public util::PoolAllocated
{
public:
    using Ptr = util::SharedPtr<FilterTask>;

    explicit FilterTask(FilterImageSource* source);
    virtual ~FilterTask();
    FilterTask(const FilterTask&) = delete;
    FilterTask& operator=(const FilterTask&) = delete;

    virtual void invalidate() {}
    virtual void handleAdded(uint64_t) { onChanged(); }
    virtual void handleRemoved(uint64_t, uintptr_t) { onChanged(); }
    virtual void parameterChanged(int32_t, Filter*) { onChanged(); }
    virtual void handleParameterChanged(uint64_t, int32_t, Filter*) { onChanged(); }
    virtual void onChanged() {}

    const FilterReference& filterReference() const;
    FilterImageSource* imageSource() const { return _source; }

protected:
    FilterImageSource* _source;
};

// The tiles of one filter source that pre-processing reads, in the coordinates of the source's region.
struct SourceTileGrid
{
    imaging::TileLayout layout;
    uint64_t columns = 0;
    uint64_t rows = 0;
    std::vector<imaging::ImageTile::Ptr> tiles; // row-major
};

// (source index, tile column, tile row)
using SourceTileKey = std::tuple<int32_t, int32_t, int32_t>;
using SourceTileMap = std::map<SourceTileKey, imaging::ImageTile::Ptr>;

class FilterImageSource : public imaging::ImageSource
{
public:
    class PreprocessJob;
    using PreprocessDataPtr = util::SharedPtr<FilterPreprocessData>;

    FilterImageSource(const FilterReference& filter, const math::Vec2i& size, imaging::PixelFormat pixelFormat);
    ~FilterImageSource() override;

    // Registers with the filter the first time.
    Ptr selfPointer() override;
    bool cachesTiles() const override;

    // Tells every live task, then outdates the source.
    virtual void invalidate();
    virtual FilterTask::Ptr createTask(const FilterTaskInfo& info) = 0;
    virtual bool runsOnGpu() const { return false; }

    // Pre-processing: the source tiles it needs (default none), whether it is needed without tiles
    // (default no), and the computation. The default preprocess gathers the tiles into a map for
    // computePreprocessData, which returns none. Returning previous means "unchanged".
    virtual std::set<SourceTileKey> preprocessTiles(const FilterData& data) const;
    virtual bool needsPreprocessing(const FilterData& data) const;
    virtual FilterPreprocessData* preprocess(const FilterData& data, const std::vector<SourceTileGrid>& grids,
                                             const FilterPreprocessData* previous);
    virtual FilterPreprocessData* computePreprocessData(const FilterData& data,
                                                        const std::vector<SourceTileGrid>& grids,
                                                        const FilterPreprocessData* previous,
                                                        const SourceTileMap& tiles);

    virtual void handleAdded(uint64_t id);
    virtual void handleRemoved(uint64_t id, uintptr_t word);
    virtual void parameterChanged(int32_t i, Filter* filter);
    virtual void handleParameterChanged(uint64_t id, int32_t pidx, Filter* filter);

    // The pre-processing job of a tile request (merged with an equal one already in the request's
    // job set), or none when the source needs no pre-processing. Called while the request holds
    // this source's version lock.
    thread::DependentJobPtr createPreprocessJob(const std::vector<imaging::Image::Ptr>& sources,
                                                thread::JobQueue::Set& existingJobs,
                                                const util::SharedPtr<FilterData>& snapshot);

    // The current snapshot; jobs take it when they are made and compute with it.
    util::SharedPtr<FilterData> filterData() const;
    void setFilterData(const util::SharedPtr<FilterData>& data);
    const FilterReference& filterReference() const { return _filter; }
    // The published pre-processing result and the version it was computed for.
    PreprocessDataPtr preprocessData() const;
    int64_t preprocessVersion() const;

private:
    friend class FilterTask;
    friend class PreprocessJob;
    template <class Call>
    void notifyTasks(Call call);

    FilterReference _filter;
    sync::Mutex _tasksMutex;
    std::set<FilterTask*> _tasks;
    mutable sync::Mutex _dataMutex; // guards _filterData
    util::SharedPtr<FilterData> _filterData;
    PreprocessDataPtr _preprocessData;  // guarded by _dataMutex
    int64_t _preprocessVersion = -1;     // guarded by _dataMutex
    bool _registered = false;
};

} // namespace oru::filtering
