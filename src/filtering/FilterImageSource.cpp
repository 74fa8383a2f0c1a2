#include "filtering/FilterImageSource.h"

#include "assert/Assert.h"

namespace oru::filtering {

FilterTask::FilterTask(FilterImageSource* source) : _source(source)
{
    sync::ScopedLock lock(_source->_tasksMutex);
    _source->_tasks.insert(this);
}

FilterTask::~FilterTask()
{
    sync::ScopedLock lock(_source->_tasksMutex);
    _source->_tasks.erase(this);
}

const FilterReference& FilterTask::filterReference() const
{
    return _source->filterReference();
}

FilterImageSource::FilterImageSource(const FilterReference& filter, const math::Vec2i& size,
                                     imaging::PixelFormat pixelFormat)
    : ImageSource(size, pixelFormat), _filter(filter)
{
    Filter* f = _filter->unsafeGet();
    {
        sync::ScopedLock lock(_dataMutex);
        _filterData = f->snapshot();
        ORU_ASSERT(_filterData);
    }
    // No self pointer exists yet, so the flag is set directly rather than through the dependants walk.
    _useTileCache = f->cacheTiles();
    // One below the current version, so that the first request pre-processes.
    _preprocessVersion = static_cast<int64_t>(version()) - 1;
}

FilterImageSource::~FilterImageSource()
{
    if (_registered)
        _filter->unsafeGet()->unregisterImageSource(this);
}

imaging::ImageSource::Ptr FilterImageSource::selfPointer()
{
    if (Ptr existing = sharedFromThis())
        return existing;
    Ptr res = ImageSource::selfPointer();
    ORU_ASSERT(res);
    _registered = true;
    _filter->unsafeGet()->registerImageSource(
        util::WeakPtr<FilterImageSource>(util::staticPointerCast<FilterImageSource>(res)));
    return res;
}

bool FilterImageSource::cachesTiles() const
{
    return _filter->unsafeGet()->cacheTiles();
}

void FilterImageSource::invalidate()
{
    std::set<FilterTask*> tasks;
    {
        sync::ScopedLock lock(_tasksMutex);
        tasks = _tasks;
    }
    for (FilterTask* task : tasks)
        task->invalidate();
    outdate();
}

template <class Call>
void FilterImageSource::notifyTasks(Call call)
{
    {
        sync::ScopedLock lock(_tasksMutex);
        for (FilterTask* task : _tasks)
            call(*task);
    }
    outdate();
}

void FilterImageSource::handleAdded(uint64_t id)
{
    notifyTasks([id](FilterTask& t) { t.handleAdded(id); });
}

void FilterImageSource::handleRemoved(uint64_t id, uintptr_t word)
{
    notifyTasks([id, word](FilterTask& t) { t.handleRemoved(id, word); });
}

void FilterImageSource::parameterChanged(int32_t i, Filter* filter)
{
    notifyTasks([i, filter](FilterTask& t) { t.parameterChanged(i, filter); });
}

void FilterImageSource::handleParameterChanged(uint64_t id, int32_t pidx, Filter* filter)
{
    notifyTasks([id, pidx, filter](FilterTask& t) { t.handleParameterChanged(id, pidx, filter); });
}

util::SharedPtr<FilterData> FilterImageSource::filterData() const
{
    sync::ScopedLock lock(_dataMutex);
    return _filterData;
}

void FilterImageSource::setFilterData(const util::SharedPtr<FilterData>& data)
{
    sync::ScopedLock lock(_dataMutex);
    _filterData = data;
    ORU_ASSERT(_filterData);
}

std::set<SourceTileKey> FilterImageSource::preprocessTiles(const FilterData&) const
{
    return {};
}

bool FilterImageSource::needsPreprocessing(const FilterData&) const
{
    return false;
}

FilterPreprocessData* FilterImageSource::preprocess(const FilterData& data, const std::vector<SourceTileGrid>& grids,
                                                    const FilterPreprocessData* previous)
{
    SourceTileMap tiles;
    for (size_t i = 0; i < grids.size(); ++i) {
        const SourceTileGrid& g = grids[i];
        for (uint64_t r = 0; r < g.rows; ++r)
            for (uint64_t c = 0; c < g.columns; ++c)
                tiles[SourceTileKey(int32_t(i), int32_t(c), int32_t(r))] = g.tiles[r * g.columns + c];
    }
    return computePreprocessData(data, grids, previous, tiles);
}

FilterPreprocessData* FilterImageSource::computePreprocessData(const FilterData&, const std::vector<SourceTileGrid>&,
                                                               const FilterPreprocessData*, const SourceTileMap&)
{
    return nullptr;
}

FilterImageSource::PreprocessDataPtr FilterImageSource::preprocessData() const
{
    sync::ScopedLock lock(_dataMutex);
    return _preprocessData;
}

int64_t FilterImageSource::preprocessVersion() const
{
    sync::ScopedLock lock(_dataMutex);
    return _preprocessVersion;
}

} // namespace oru::filtering
