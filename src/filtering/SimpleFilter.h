#pragma once
// Base of CPU filters whose output depends on the whole of their inputs (a histogram, a table
// computed from the image). One job computes every output tile at once from every source tile;
// each requested tile is handed out from that job's result.

#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"
#include "filtering/FilterJobSupport.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "imaging/ImageSourceJobs.h"
#include "thread/DependentJob.h"
#include "thread/JobQueue.h"
#include "sync/Mutex.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {

class SimpleFilter : public Filter
{
public:
    class TaskInfo;
    class Task;
    class ImageSource;

    SimpleFilter(uint64_t maxHandleCount, bool cacheTiles) : Filter(maxHandleCount, cacheTiles) {}

    // The size of the first source.
    virtual math::Vec2i resultSize(const ImageList& sources) const;
    // The preferred CPU tile size.
    virtual math::Vec2i maxTileSize(const ImageList& sources) const;
};

class SimpleFilter::TaskInfo : public FilterTaskInfo
{
public:
    std::vector<imaging::Image::Ptr> sources;
    // Each source's tile grid in the coordinates of its region.
    std::vector<imaging::TileLayout> sourceLayouts;
    imaging::TileLayout layout;
};

class SimpleFilter::Task : public FilterTask
{
public:
    using Ptr = util::SharedPtr<Task>;

    Task(FilterImageSource* source, const TaskInfo& info) : FilterTask(source), _info(info) {}
    const TaskInfo& info() const { return _info; }

    // Fills every (allocated) destination tile; each source grid holds all tiles of that source.
    virtual void compute(imaging::ImageTileGrid& destinationTiles, const std::vector<imaging::ImageTileGrid>& sources,
                         const FilterData& data) = 0;

private:
    TaskInfo _info;
};

class SimpleFilter::ImageSource : public FilterImageSource
{
public:
    class FilterJob;

    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat);
    ~ImageSource() override;

    imaging::TileLayout tileLayout() const override { return _layout; }
    // Reached through the image layer's job-creator interface or its virtual, whichever it has.
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                         thread::JobQueue::Set& existingJobs);
    void collectInputSources(imaging::ImageSourceList& sources) override;

    // Makes the image's task current: a new one after a source's tile layout changed.
    Task::Ptr ensureTask();

protected:
    // The main job of the request's job set at the current version.
    util::SharedPtr<FilterJob> mainJob(thread::JobQueue::Set& existingJobs);
    util::SharedPtr<FilterJob> initializeMainJob(FilterJob* job, thread::JobQueue::Set& existingJobs);

private:
    struct SourceRecord
    {
        imaging::Image::Ptr image;
        util::Connection connection;
        imaging::TileLayout regionLayout;
    };

    std::vector<SourceRecord> _sources;
    math::Vec2i _tileSize;
    imaging::TileLayout _layout;
    sync::Mutex _taskMutex; // guards _task and the region layouts
    Task::Ptr _task;
    text::FastString _name;
};

class SimpleFilter::ImageSource::FilterJob : public imaging::ImageSourceJob
{
public:
    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new FilterJob(*this); }
    std::int32_t precondition() override { return 3; }
    text::FastString description() const override;
    void compute() override;

    std::vector<imaging::TileSupplierGrid> sourceSuppliers;
    imaging::ImageTileGrid destinationTiles;
    Task::Ptr task;
    util::SharedPtr<FilterData> filterData;
};

} // namespace oru::filtering
