/*
 * Answers a request for one output tile with a small graph of jobs: a transfer job for each source
 * that is set, an optional preprocess job, a main job that fills the whole output, and a finish
 * job that hands out the requested tile. createTileJobs drives this in a fixed order: cache
 * lookup, finish job, ensureTask, mainJob, linking. ensureTask has to come before mainJob, which
 * copies _task under the same mutex. Requests that share a job set also share the main job,
 * because FilterJob::compare looks only at job class, task and version.
 */
#include "filtering/SimpleFilter.h"

#include "assert/Assert.h"
#include "filtering/FilterJobSupport.h"
#include "imaging/MemoryTransferJob.h"
#include "imaging/TileJobCreation.h"
#include "text/Format.h"

#include <cstdio>
#include <stdexcept>

namespace oru::filtering {

using imaging::Image;
using imaging::ImageTile;
using imaging::TileLayout;
using imaging::TileSupplier;

math::Vec2i SimpleFilter::resultSize(const ImageList& sources) const
{
    // No sources, or a missing first one, gives 0 x 0.
    return sources.empty() || !sources[0] ? math::Vec2i(0, 0) : sources[0]->size();
}

math::Vec2i SimpleFilter::maxTileSize(const ImageList&) const
{
    return imaging::ImageSource::cpuTileSize();
}

// Connects to each source so that this object adds its dependents to the list that source asks
// for. The callback captures a bare this, so the destructor must disconnect it. A missing source
// still gets a record, which keeps record indices equal to source indices.
SimpleFilter::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                       const ImageList& sources, const math::Vec2i& tileSize,
                                       imaging::PixelFormat pixelFormat)
    : FilterImageSource(filter, size, pixelFormat), _tileSize(tileSize),
      _layout(size, tileSize, math::Vec2i(0, 0), size)
{
    for (const Image::Ptr& image : sources) {
        SourceRecord record;
        record.image = image;
        if (image)
            record.connection = image->source()->dependentsQuery().connect(
                util::Function1<void, imaging::ImageSourceList* const&>(
                    [this](imaging::ImageSourceList* const& list) { appendToDependents(list); }));
        _sources.push_back(record);
    }
    _name = filterClassName(*filter->unsafeGet());
}

SimpleFilter::ImageSource::~ImageSource()
{
    // Sources that were never set have no connection to drop.
    for (SourceRecord& record : _sources)
        if (record.connection.connected())
            record.connection.disconnect();
}

void SimpleFilter::ImageSource::collectInputSources(imaging::ImageSourceList& sources)
{
    for (const SourceRecord& record : _sources)
        if (record.image)
            sources.push_back(record.image->source());
}

// Compares each source's current tile layout with the recorded one and replaces the task if any
// differs, as the task carries copies of those layouts. The test for a null _task covers the first
// call when no layout differs, for example with no sources at all. Old jobs keep the task they
// were given.
SimpleFilter::Task::Ptr SimpleFilter::ImageSource::ensureTask()
{
    sync::ScopedLock lock(_taskMutex);
    bool changed = false;
    for (SourceRecord& record : _sources) {
        if (!record.image)
            continue;
        const TileLayout current = record.image->tileLayout();
        if (!(current == record.regionLayout)) {
            record.regionLayout = current;
            changed = true;
        }
    }
    if (changed || !_task) {
        TaskInfo info;
        for (const SourceRecord& record : _sources) {
            info.sources.push_back(record.image);
            info.sourceLayouts.push_back(record.regionLayout);
        }
        info.layout = _layout;
        _task = util::dynamicPointerCast<Task>(createTask(info));
        ORU_ASSERT(_task);
    }
    return _task;
}

TileSupplier SimpleFilter::ImageSource::createTileJobs(std::int32_t column, std::int32_t row,
                                                       thread::JobSet& requestJobs,
                                                       thread::JobQueue::Set& existingJobs)
{
    // Clipped to the image, so a tile at the right or bottom edge can be smaller than the tile
    // size. The cache is searched with this same clipped rectangle.
    const math::Recti rect = _layout.tileRect(column, row) & math::Recti(size());
    if (ImageTile::Ptr cached = imaging::findCachedTileLocked(*this, rect))
        return TileSupplier([cached]() { return cached; });

    util::SharedPtr<imaging::TileNotifyJob> finishJob;
    TileSupplier known =
        imaging::createFinishJob(*this, column, row, rect, _name, requestJobs, existingJobs, finishJob);
    // Without a finish job there is nothing to link, and the supplier returned in its place is the
    // answer. Having neither is an error.
    if (!finishJob) {
        if (known)
            return known;
        ORU_ASSERT_MSG(false, "No tileNotifyJob created!");
        throw std::runtime_error("No tileNotifyJob created!");
    }

    ensureTask();
    util::SharedPtr<FilterJob> main = mainJob(existingJobs);
    // The supplier holds the main job, which keeps the destination tiles alive until the last
    // requester lets go. The tile is looked up when the supplier is called, not here.
    const TileSupplier delivery([main, column, row]() -> ImageTile::Ptr {
        if (!main->destinationTiles.contains(column, row)) {
            ORU_ASSERT_MSG(false, "Requesting tile out of bounds.");
            return {};
        }
        return main->destinationTiles(column, row);
    });
    return imaging::linkFinishJob(finishJob, thread::JobSet{main}, delivery, requestJobs, existingJobs);
}

util::SharedPtr<SimpleFilter::ImageSource::FilterJob>
SimpleFilter::ImageSource::mainJob(thread::JobQueue::Set& existingJobs)
{
    auto* job = new FilterJob;
    job->setName(_name);
    job->setTag(text::FastString("SimpleFlt", text::FastString::Borrow));
    job->targetImage = sharedFromThis();
    job->version = imaging::versionLocked(*this);
    {
        sync::ScopedLock lock(_taskMutex);
        job->task = _task;
    }
    job->filterData = filterData();
    // One grid per source, missing ones included. The grid of a missing source stays empty, so
    // positions still match when compute hands the grids to the task.
    job->sourceSuppliers.resize(_sources.size());
    // The lookup works with a job that is only partly filled, since compare reads neither
    // suppliers nor destination tiles. If an equal job is found, this probe is deleted and nothing
    // has been built for it.
    if (thread::DependentJobPtr found = thread::JobQueue::findEqual(existingJobs, *job)) {
        delete job;
        return util::staticPointerCast<FilterJob>(found);
    }
    return initializeMainJob(job, existingJobs);
}

util::SharedPtr<SimpleFilter::ImageSource::FilterJob>
SimpleFilter::ImageSource::initializeMainJob(FilterJob* job, thread::JobQueue::Set& existingJobs)
{
    // Takes ownership at once, so the job is released if a later step throws.
    thread::DependentJobPtr owned(job);
    ImageList images;
    for (size_t i = 0; i < _sources.size(); ++i) {
        const Image::Ptr& image = _sources[i].image;
        images.push_back(image);
        if (!image)
            continue;
        // The whole source through one transfer job into CPU memory, made for the source's own
        // image source so that the transfers of two sources never merge.
        const TileLayout region = image->tileLayout();
        auto* transfer = new jobs::MemoryTransferJob;
        transfer->targetImage = image->source();
        transfer->version = imaging::versionLocked(*transfer->targetImage);
        transfer->setDestinationMemoryType(false);
        transfer->setName(_name);
        const math::Vec2i tileOffset = image->tileOffset();
        for (int32_t r = 0; r < region.tileCount.y; ++r)
            for (int32_t c = 0; c < region.tileCount.x; ++c) {
                thread::JobSet tileJobs;
                // The source is asked with an index relative to the image's region, while the
                // transfer job files the tile under the index shifted by tileOffset. With an
                // offset of (2,1), region tile (0,0) is stored under (2,1), and the suppliers
                // below must look it up with the same shift.
                transfer->sourceTiles[math::Vec2i(c, r) + tileOffset] =
                    createSourceTileJobs(*image, math::Vec2i(c, r), tileJobs, existingJobs);
                for (const thread::DependentJobPtr& d : tileJobs)
                    transfer->addDependency(d);
            }
        // The set may return an equal job that it already held, so the dependency and the
        // suppliers use this result and not the pointer passed in.
        const auto held =
            util::staticPointerCast<jobs::MemoryTransferJob>(thread::JobQueue::insert(existingJobs, transfer));
        job->addDependency(held);
        imaging::TileSupplierGrid& grid = job->sourceSuppliers[i];
        // A negative count would turn into a huge unsigned size, hence the clamp to 0.
        grid.resize(uint64_t(std::max(region.tileCount.x, 0)), uint64_t(std::max(region.tileCount.y, 0)));
        for (int32_t r = 0; r < region.tileCount.y; ++r)
            for (int32_t c = 0; c < region.tileCount.x; ++c) {
                const math::Vec2i index = math::Vec2i(c, r) + tileOffset;
                grid(uint64_t(c), uint64_t(r)) = imaging::TileSupplier(
                    [held, index]() { return jobs::MemoryTransferJob::transferredTile(held, index); });
            }
    }
    // The image list has null entries for missing sources, so its positions are source indices
    // here too.
    if (thread::DependentJobPtr pre = createPreprocessJob(images, existingJobs, job->filterData))
        job->addDependency(pre);

    // Every output tile is allocated now, whichever one was requested, because the task fills them
    // all in one run.
    job->destinationTiles.resize(uint64_t(_layout.tileCount.x), uint64_t(_layout.tileCount.y));
    for (int32_t r = 0; r < _layout.tileCount.y; ++r)
        for (int32_t c = 0; c < _layout.tileCount.x; ++c) {
            const math::Recti rect = _layout.tileRect(c, r) & math::Recti(size());
            job->destinationTiles(uint64_t(c), uint64_t(r)) =
                ImageTile::createTile(math::Vec2i(rect.width(), rect.height()), pixelFormat(), tileParams());
        }

    // Building the source jobs has added to the same set since mainJob looked. An equal main job
    // at this point would mean two jobs for one result, so it is refused.
    if (thread::JobQueue::findEqual(existingJobs, *job)) {
        ORU_ASSERT_MSG(false, "SimpleFilter::initializeMainJob - job exists");
        throw std::runtime_error("SimpleFilter::initializeMainJob - job exists");
    }
    // Inserted last, so that a later lookup finds the job with its suppliers, dependencies and
    // tiles in place.
    existingJobs.insert(owned);
    return util::staticPointerCast<FilterJob>(owned);
}

// --- FilterJob

std::int32_t SimpleFilter::ImageSource::FilterJob::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const FilterJob&>(other);
    // std::less gives a consistent order even for pointers to unrelated objects, which the
    // built-in comparison does not promise.
    if (task.get() != o.task.get())
        return std::less<const Task*>()(task.get(), o.task.get()) ? -1 : 1;
    if (version == o.version)
        return 0;
    return version < o.version ? -1 : 1;
}

text::FastString SimpleFilter::ImageSource::FilterJob::description() const
{
    text::FormatStream f = text::makeStringBufferFormat("SimpleFilterJob: ((%*)@%*,%*)");
    const text::FastString target = targetImage ? shortClassName(typeid(*targetImage.get())) : text::FastString();
    char address[32];
    std::snprintf(address, sizeof address, "%llx", static_cast<unsigned long long>(uintptr_t(targetImage.get())));
    f = f % target % address % static_cast<unsigned long long>(version);
    return f.str();
}

void SimpleFilter::ImageSource::FilterJob::compute()
{
    // The suppliers are called only now, when the transfer jobs this job depends on have run.
    std::vector<imaging::ImageTileGrid> sources(sourceSuppliers.size());
    for (size_t i = 0; i < sourceSuppliers.size(); ++i) {
        const imaging::TileSupplierGrid& suppliers = sourceSuppliers[i];
        sources[i].resize(suppliers.columns(), suppliers.rows());
        for (uint64_t r = 0; r < suppliers.rows(); ++r)
            for (uint64_t c = 0; c < suppliers.columns(); ++c)
                sources[i](c, r) = suppliers(c, r)();
    }
    try {
        task->compute(destinationTiles, sources, *filterData);
    } catch (const std::exception&) {
        // A failed task may have written some of the tiles. They are cleared before the exception
        // goes on, so that partial results do not stay in the shared grid.
        for (uint64_t r = 0; r < destinationTiles.rows(); ++r)
            for (uint64_t c = 0; c < destinationTiles.columns(); ++c)
                if (destinationTiles(c, r))
                    destinationTiles(c, r)->clear();
        throw;
    }
    // A task must leave each tile present and valid. One bad tile fails the whole job, and with it
    // the other requests that share it.
    for (uint64_t j = 0; j < destinationTiles.rows(); ++j)
        for (uint64_t i = 0; i < destinationTiles.columns(); ++i) {
            const bool valid = destinationTiles(i, j) && destinationTiles(i, j)->valid();
            ORU_ASSERT_MSG(valid, "destinationTiles(i, j)->valid()");
            if (!valid)
                throw std::runtime_error("SimpleFilter::FilterJob::compute() invalid result tile!");
        }
}

} // namespace oru::filtering
