#pragma once
// The image source a filter creates: tiles computed from the filter's sources with the values of
// a private parameter snapshot, which the filter replaces whole on every change.

#include "filtering/Filter.h"
#include "imaging/ImageSource.h"
#include "thread/sync/Mutex.h"

#include <cstdint>
#include <set>

namespace oru::filtering {

class FilterImageSource;

// Empty base of the families' task descriptions.
class FilterTaskInfo
{
public:
    virtual ~FilterTaskInfo() = default;
};

// Unit of work of a filter image source; registered with it while alive.
class FilterTask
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

class FilterImageSource : public imaging::ImageSource
{
public:
    FilterImageSource(const FilterReference& filter, const math::Vec2i& size, imaging::PixelFormat pixelFormat);
    ~FilterImageSource() override;

    // Registers with the filter the first time.
    Ptr selfPointer() override;
    bool cachesTiles() const override;

    // Tells every live task, then outdates the source.
    virtual void invalidate();
    virtual FilterTask::Ptr createTask(const FilterTaskInfo& info) = 0;
    virtual bool runsOnGpu() const { return false; }

    virtual void handleAdded(uint64_t id);
    virtual void handleRemoved(uint64_t id, uintptr_t word);
    virtual void parameterChanged(int32_t i, Filter* filter);
    virtual void handleParameterChanged(uint64_t id, int32_t pidx, Filter* filter);

    // The current snapshot; jobs take it when they are made and compute with it.
    util::SharedPtr<FilterData> filterData() const;
    void setFilterData(const util::SharedPtr<FilterData>& data);
    const FilterReference& filterReference() const { return _filter; }

private:
    friend class FilterTask;
    template <class Call>
    void notifyTasks(Call call);

    FilterReference _filter;
    thread::Mutex _tasksMutex;
    std::set<FilterTask*> _tasks;
    mutable thread::Mutex _dataMutex; // guards _filterData
    util::SharedPtr<FilterData> _filterData;
    bool _registered = false;
};

} // namespace oru::filtering
