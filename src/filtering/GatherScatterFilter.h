#pragma once
// Base of CPU filters that first collect data from their input tiles and then compute each output
// tile from what was collected (tile histograms feeding per-tile transfer functions). Per version
// one job creates the shared data, one gather job per input tile adds to it, and one scatter job
// per output tile computes the tile once the gathers of its neighbourhood are done.

#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"
#include "filtering/FilterJobSupport.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "thread/DependentJob.h"
#include "thread/JobQueue.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {

class GatherScatterFilter : public Filter
{
public:
    // The collected data of one version. Gathers of different input tiles add to it at the same time.
    class GatheredData
    {
    public:
        virtual ~GatheredData() = default;
    };
    using GatheredDataPtr = util::SharedPtr<GatheredData>;

    class ImageSource;
    class TaskInfo;
    class GatherTaskInfo;
    class ScatterTaskInfo;
    class GatherTask;
    class ScatterTask;

    GatherScatterFilter(uint64_t maxHandleCount, bool cacheTiles) : Filter(maxHandleCount, cacheTiles) {}

    // The preferred CPU tile size.
    virtual math::Vec2i maxTileSize(const ImageList& sources) const;
};

class GatherScatterFilter::TaskInfo : public FilterTaskInfo
{
public:
    GatherScatterFilter::ImageSource* imageSource = nullptr;
    math::Vec2i tile{-1, -1};
};

// The tile is an input tile, in the source's region layout.
class GatherScatterFilter::GatherTaskInfo : public TaskInfo
{
public:
    imaging::TileLayout sourceLayout;
};

// The tile is an output tile.
class GatherScatterFilter::ScatterTaskInfo : public TaskInfo
{
};

class GatherScatterFilter::GatherTask : public FilterTask
{
public:
    using Ptr = util::SharedPtr<GatherTask>;
    GatherTask(FilterImageSource* source, const GatherTaskInfo& info) : FilterTask(source), _info(info) {}
    const GatherTaskInfo& info() const { return _info; }
    virtual void gather(const imaging::ImageTile::Ptr& sourceTile, const FilterData& data,
                        const GatheredDataPtr& gathered) = 0;

private:
    GatherTaskInfo _info;
};

class GatherScatterFilter::ScatterTask : public FilterTask
{
public:
    using Ptr = util::SharedPtr<ScatterTask>;
    ScatterTask(FilterImageSource* source, const ScatterTaskInfo& info) : FilterTask(source), _info(info) {}
    const ScatterTaskInfo& info() const { return _info; }
    // Fills the allocated destination tile.
    virtual void scatter(const imaging::ImageTile::Ptr& destinationTile, const FilterData& data,
                         const GatheredDataPtr& gathered) = 0;

private:
    ScatterTaskInfo _info;
};

class GatherScatterFilter::ImageSource : public FilterImageSource
{
public:
    class GatheredDataJob;
    class GatherJob;
    class ScatterJob;
    using GatheredDataGetter = util::Function0<GatheredDataPtr>;

    // Only the first source is used.
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat);
    ~ImageSource() override;

    imaging::TileLayout tileLayout() const override { return _layout; }
    // Reached through the image layer's job-creator interface or its virtual, whichever it has.
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                         thread::JobQueue::Set& existingJobs);
    void collectInputSources(imaging::ImageSourceList& sources) override;
    // Not used by this family: tasks come from createGatherTask and createScatterTask.
    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;

    // The part of the source region that the output rectangle needs.
    virtual math::Recti sourceRect(const FilterData& data, const math::Vec2i& sourceSize,
                                   const math::Recti& destinationRect) = 0;
    virtual GatherTask::Ptr createGatherTask(const GatherTaskInfo& info) = 0;
    virtual ScatterTask::Ptr createScatterTask(const ScatterTaskInfo& info) = 0;
    // Empty and ready for gathers.
    virtual GatheredDataPtr createGatheredData(const FilterData& data) = 0;

    // Rebuilds the gatherer grid, dropping its tasks, when the source's region layout changed.
    void ensureGatherers();

private:
    template <class Info, class TaskPtr>
    struct Record
    {
        Info info;
        TaskPtr task;
    };

    imaging::Image::Ptr _source;
    util::Connection _sourceConnection;
    math::Vec2i _sourceSize;
    imaging::TileLayout _layout;
    sync::Mutex _mutex; // guards the grids and the source layout
    imaging::TileLayout _sourceLayout;
    imaging::TileGrid<Record<GatherTaskInfo, GatherTask::Ptr>> _gatherers;
    imaging::TileGrid<Record<ScatterTaskInfo, ScatterTask::Ptr>> _scatterers;
    text::FastString _name;
};

class GatherScatterFilter::ImageSource::GatheredDataJob : public imaging::ImageSourceJob
{
public:
    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new GatheredDataJob(*this); }
    std::int32_t precondition() override { return 3; }
    text::FastString description() const override;
    void compute() override;

    util::SharedPtr<FilterData> filterData;
    GatheredDataPtr _data;
};

class GatherScatterFilter::ImageSource::GatherJob : public imaging::ImageSourceJob
{
public:
    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new GatherJob(*this); }
    std::int32_t precondition() override { return 3; }
    text::FastString description() const override;
    void compute() override;

    GatherTask::Ptr task;
    GatheredDataGetter gatheredData;
    util::SharedPtr<FilterData> filterData;
    math::Vec2i tile{-1, -1};
    imaging::TileLayout sourceLayout;
    imaging::TileSupplier tileSupplier;
};

class GatherScatterFilter::ImageSource::ScatterJob : public imaging::ImageSourceJob
{
public:
    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new ScatterJob(*this); }
    std::int32_t precondition() override { return 3; }
    text::FastString description() const override;
    void compute() override;

    ScatterTask::Ptr task;
    GatheredDataGetter gatheredData;
    util::SharedPtr<FilterData> filterData;
    math::Vec2i tile{-1, -1};
    imaging::ImageTile::Ptr destinationTile;
};

} // namespace oru::filtering
