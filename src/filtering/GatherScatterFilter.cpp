/*
 * Turns a request for one output tile into a graph of jobs and runs their work. createTileJobs
 * inserts a job that creates the shared data, a transfer and a gather job for each input tile
 * needed, and a scatter job that waits for those gathers. The compare methods decide which jobs
 * count as equal, so requests for neighbouring output tiles in one job set share the data job and
 * the gathers. Tasks are created on first use and kept in two grids, one by input tile and one by
 * output tile, both guarded by _mutex, while the data of one version travels in the jobs.
 */
#include "filtering/GatherScatterFilter.h"

#include "assert/Assert.h"
#include "filtering/FilterJobSupport.h"
#include "imaging/MemoryTransferJob.h"
#include "imaging/TileJobCreation.h"
#include "text/Format.h"

#include <algorithm>
#include <cstdio>

namespace oru::filtering {

using imaging::Image;
using imaging::ImageTile;
using imaging::TileLayout;
using imaging::TileSupplier;

math::Vec2i GatherScatterFilter::maxTileSize(const ImageList&) const
{
    return imaging::ImageSource::cpuTileSize();
}

GatherScatterFilter::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                              const ImageList& sources, const math::Vec2i& tileSize,
                                              imaging::PixelFormat pixelFormat)
    : FilterImageSource(filter, size, pixelFormat), _layout(size, tileSize, math::Vec2i(0, 0), size)
{
    _source = sources.empty() ? Image::Ptr() : sources[0];
    ORU_ASSERT(_source);
    _sourceSize = _source ? _source->size() : math::Vec2i(0, 0);
    _name = filterClassName(*filter->unsafeGet());
    // The connected lambda holds a plain `this`, so the destructor has to disconnect it before the
    // object goes away.
    if (_source)
        _sourceConnection = _source->source()->dependentsQuery().connect(
            util::Function1<void, imaging::ImageSourceList* const&>(
                [this](imaging::ImageSourceList* const& list) { appendToDependents(list); }));
    // Negative counts are raised to 0 first, because converting -1 to uint64_t would ask for an
    // enormous grid.
    _scatterers.resize(uint64_t(std::max(_layout.tileCount.x, 0)), uint64_t(std::max(_layout.tileCount.y, 0)));
    for (int32_t r = 0; r < _layout.tileCount.y; ++r)
        for (int32_t c = 0; c < _layout.tileCount.x; ++c) {
            auto& record = _scatterers(uint64_t(c), uint64_t(r));
            // A plain back pointer, set once; the task is added later by createTileJobs, when the
            // tile is first requested.
            record.info.imageSource = this;
            record.info.tile = math::Vec2i(c, r);
        }
}

GatherScatterFilter::ImageSource::~ImageSource()
{
    if (_sourceConnection.connected())
        _sourceConnection.disconnect();
}

void GatherScatterFilter::ImageSource::collectInputSources(imaging::ImageSourceList& sources)
{
    if (_source)
        sources.push_back(_source->source());
}

// Tasks here need to know whether they gather or scatter, which this signature cannot say, so a
// call asserts and returns an empty pointer.
FilterTask::Ptr GatherScatterFilter::ImageSource::createTask(const FilterTaskInfo&)
{
    ORU_ASSERT(false);
    return {};
}

// Input tile indexes have meaning only within one layout of the source, so the grid is tied to the
// layout it was built for. Jobs already made hold their own pointer to a task and are not affected
// when the grid drops it.
void GatherScatterFilter::ImageSource::ensureGatherers()
{
    if (!_source)
        return;
    const TileLayout current = _source->tileLayout();
    sync::ScopedLock lock(_mutex);
    if (current == _sourceLayout)
        return;
    _sourceLayout = current;
    // A new grid instead of a mere resize, so that no task made for the old layout survives at an
    // index that both layouts have.
    _gatherers = decltype(_gatherers)();
    _gatherers.resize(uint64_t(std::max(current.tileCount.x, 0)), uint64_t(std::max(current.tileCount.y, 0)));
    for (int32_t r = 0; r < current.tileCount.y; ++r)
        for (int32_t c = 0; c < current.tileCount.x; ++c) {
            auto& record = _gatherers(uint64_t(c), uint64_t(r));
            record.info.imageSource = this;
            record.info.tile = math::Vec2i(c, r);
            record.info.sourceLayout = current;
        }
}

// Returns a supplier that yields the tile once the jobs have run. The work goes from the cheapest
// answer to the dearest: a cached tile, then a delivery that is already known, then a new job
// graph. Dependencies set the order of execution: data before gathers, gathers before scatter,
// scatter before the finish job.
TileSupplier GatherScatterFilter::ImageSource::createTileJobs(std::int32_t column, std::int32_t row,
                                                              thread::JobSet& requestJobs,
                                                              thread::JobQueue::Set& existingJobs)
{
    ensureGatherers();
    const util::SharedPtr<FilterData> fData = filterData();
    const math::Recti rect = _layout.tileRect(column, row);
    if (ImageTile::Ptr cached = imaging::findCachedTileLocked(*this, rect))
        return TileSupplier([cached]() { return cached; });

    util::SharedPtr<imaging::TileNotifyJob> tileNotifyJob;
    TileSupplier known =
        imaging::createFinishJob(*this, column, row, rect, _name, requestJobs, existingJobs, tileNotifyJob);
    // Without a notify job there is nothing to build: the supplier for this tile already exists
    // and is passed on.
    if (!tileNotifyJob) {
        if (known)
            return known;
        ORU_ASSERT(tileNotifyJob);
        return {};
    }
    // Read once and given to the data, gather and scatter jobs, because their compare methods use
    // it; jobs of one request with different versions would not be shared.
    const uint64_t version = imaging::versionLocked(*this);

    auto* dataJob = new GatheredDataJob;
    dataJob->setName(_name);
    dataJob->setTag(text::FastString("GatheredData", text::FastString::Borrow));
    dataJob->targetImage = sharedFromThis();
    dataJob->version = version;
    dataJob->filterData = fData;
    // The result may be an equal job that another output tile of this request inserted earlier, so
    // everything below uses the returned job and not dataJob.
    const thread::DependentJobPtr gatheredDataJob = thread::JobQueue::insert(existingJobs, dataJob);
    // Reads the data when called, not now: _data is filled by the job's compute. Both users of the
    // getter depend on that job, so they run after it.
    const GatheredDataGetter getter([gatheredDataJob]() -> GatheredDataPtr {
        const GatheredDataPtr& _data = static_cast<GatheredDataJob&>(*gatheredDataJob)._data;
        ORU_ASSERT(_data);
        return _data;
    });

    const math::Vec2i destinationTile(column, row);
    ScatterTask::Ptr scatterTask;
    {
        // One task per output tile, created on the first request and reused for later versions.
        // The lock keeps two requests from creating two tasks for the same tile, which would make
        // their jobs unequal.
        sync::ScopedLock lock(_mutex);
        auto& _scatterer = _scatterers;
        if (!_scatterer(uint64_t(column), uint64_t(row)).task)
            _scatterer(uint64_t(column), uint64_t(row)).task = createScatterTask(_scatterer(uint64_t(column), uint64_t(row)).info);
        ORU_ASSERT(_scatterer(destinationTile.x, destinationTile.y).task);
        scatterTask = _scatterer(uint64_t(column), uint64_t(row)).task;
    }
    auto* scatterJob = new ScatterJob;
    scatterJob->setName(_name);
    scatterJob->setTag(text::FastString("ScatterFlt", text::FastString::Borrow));
    scatterJob->targetImage = sharedFromThis();
    scatterJob->version = version;
    scatterJob->filterData = fData;
    scatterJob->gatheredData = getter;
    scatterJob->tile = destinationTile;
    scatterJob->task = scatterTask;
    // The tile is allocated only for the part inside the image. For a width of 1000 and a rect
    // from 768 to 1024 in x, it is 1000 - 768 = 232 pixels wide.
    const math::Vec2i tileSize(std::min(size().x, rect.maxs.x) - std::max(rect.mins.x, 0),
                               std::min(size().y, rect.maxs.y) - std::max(rect.mins.y, 0));
    scatterJob->destinationTile = ImageTile::createTile(tileSize, pixelFormat(), tileParams());
    // The delivery below captures the tile of this very job, so the set must not already hold an
    // equal one with a tile of its own.
    ORU_ASSERT_MSG(!thread::JobQueue::findEqual(existingJobs, *scatterJob), "!existingJobs.find(*scatterJob)");
    const ImageTile::Ptr destination = scatterJob->destinationTile;
    const TileSupplier delivery([destination]() { return destination; });
    const thread::DependentJobPtr scatter = thread::JobQueue::insert(existingJobs, scatterJob);
    scatter->addDependency(gatheredDataJob);

    if (_source) {
        // The derived class says which part of the source this output tile needs; every input tile
        // touching that part gets a gather job, so a rect crossing one vertical tile border leads
        // to two.
        const math::Recti srect = sourceRect(*fData, _sourceSize, rect);
        const TileLayout region = _source->tileLayout();
        imaging::TileIndexList tiles;
        region.tilesInRect(srect, tiles);
        for (const math::Vec2i& tile : tiles) {
            GatherTask::Ptr gatherTask;
            {
                sync::ScopedLock lock(_mutex);
                auto& _gatherer = _gatherers;
                // The layout was read again after ensureGatherers, so an index may lie outside the
                // grid; such a tile is skipped.
                if (!_gatherer.contains(tile.x, tile.y))
                    continue;
                if (!_gatherer(uint64_t(tile.x), uint64_t(tile.y)).task)
                    _gatherer(uint64_t(tile.x), uint64_t(tile.y)).task =
                        createGatherTask(_gatherer(uint64_t(tile.x), uint64_t(tile.y)).info);
                ORU_ASSERT(_gatherer(tile.x, tile.y).task);
                gatherTask = _gatherer(uint64_t(tile.x), uint64_t(tile.y)).task;
            }
            // The input tile through a transfer job into CPU memory.
            auto* transfer = new jobs::MemoryTransferJob;
            transfer->targetImage = _source->source();
            // The version of the input's own source, not of this one, since the transferred tiles
            // belong to the input.
            transfer->version = imaging::versionLocked(*transfer->targetImage);
            transfer->setDestinationMemoryType(false);
            transfer->setName(_name);
            // Transfers are keyed by the source's own tile index, while `tile` counts within the
            // image's region: tile (1, 0) with an offset of (2, 3) becomes (3, 3).
            const math::Vec2i index = tile + _source->tileOffset();
            thread::JobSet tileJobs;
            transfer->sourceTiles[index] = createSourceTileJobs(*_source, tile, tileJobs, existingJobs);
            for (const thread::DependentJobPtr& d : tileJobs)
                transfer->addDependency(d);
            // Another output tile may have inserted an equal transfer, so the supplier and the
            // dependency both refer to the job that the set holds.
            const auto held =
                util::staticPointerCast<jobs::MemoryTransferJob>(thread::JobQueue::insert(existingJobs, transfer));
            const TileSupplier supplier(
                [held, index]() { return jobs::MemoryTransferJob::transferredTile(held, index); });
            auto* gatherJob = new GatherJob;
            gatherJob->setName(_name);
            gatherJob->setTag(text::FastString("GatherFlt", text::FastString::Borrow));
            gatherJob->targetImage = sharedFromThis();
            gatherJob->version = version;
            gatherJob->filterData = fData;
            gatherJob->gatheredData = getter;
            gatherJob->tile = tile;
            gatherJob->sourceLayout = region;
            gatherJob->tileSupplier = supplier;
            gatherJob->task = gatherTask;
            const thread::DependentJobPtr gather = thread::JobQueue::insert(existingJobs, gatherJob);
            // A gather needs the shared data to add to and the input tile in CPU memory, hence two
            // dependencies.
            gather->addDependency(gatheredDataJob);
            gather->addDependency(held);
            // Scatter reads what the gathers collected, so it waits for each one in its
            // neighbourhood.
            scatter->addDependency(gather);
        }
    }
    // Naming the scatter job alone is enough, as it already depends on the data job and the
    // gathers.
    return imaging::linkFinishJob(tileNotifyJob, thread::JobSet{scatter}, delivery, requestJobs, existingJobs);
}

// --- jobs

namespace {

// std::less gives a total order even for pointers to unrelated objects, which the built-in < does
// not promise.
int32_t compareAddresses(const void* a, const void* b)
{
    if (a == b)
        return 0;
    return std::less<const void*>()(a, b) ? -1 : 1;
}

// The unsigned difference wraps and is then read as signed: 7 against 5 gives 2, and 5 against 7
// gives 0xFFFFFFFE, which is -2.
int32_t compareVersions(uint64_t a, uint64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a - b));
}

// The format must have four placeholders, for id, class, address and version, and two more when a
// tile is passed.
text::FastString describeJob(const char* format, const imaging::ImageSourceJob& job, const math::Vec2i* tile)
{
    text::FormatStream f = text::makeStringBufferFormat(format);
    const text::FastString target = job.targetImage ? shortClassName(typeid(*job.targetImage.get())) : text::FastString();
    char address[32];
    std::snprintf(address, sizeof address, "@%llx", static_cast<unsigned long long>(uintptr_t(job.targetImage.get())));
    f = f % job.id() % target % address % static_cast<unsigned long long>(job.version);
    if (tile)
        f = f % tile->x % tile->y;
    return f.str();
}

} // namespace

// Class, target and version decide, without any tile, so all output tiles of one version in a set
// meet at the same data job.
std::int32_t GatherScatterFilter::ImageSource::GatheredDataJob::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const GatheredDataJob&>(other);
    if (int32_t c = compareAddresses(targetImage.get(), o.targetImage.get()))
        return c;
    return compareVersions(version, o.version);
}

text::FastString GatherScatterFilter::ImageSource::GatheredDataJob::description() const
{
    return describeJob("GatheredDataJob: (jobId:%*)((%*)%*,%*)", *this, nullptr);
}

// Creates the data once per job. targetImage has the general source type, so the cast is needed to
// reach createGatheredData.
void GatherScatterFilter::ImageSource::GatheredDataJob::compute()
{
    ORU_ASSERT(!_data);
    auto* source = dynamic_cast<GatherScatterFilter::ImageSource*>(targetImage.get());
    ORU_ASSERT_MSG(source != nullptr, "targetImage.dynamic_cast_to<const ImageSource>().get() != 0");
    if (source)
        _data = source->createGatheredData(*filterData);
}

// The task stands for the input tile, because the grid keeps one task per tile. Two output tiles
// that need the same input thus share its gather, and after a layout change the new tasks make new
// jobs.
std::int32_t GatherScatterFilter::ImageSource::GatherJob::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const GatherJob&>(other);
    if (int32_t c = compareAddresses(task.get(), o.task.get()))
        return c;
    if (int32_t c = compareAddresses(targetImage.get(), o.targetImage.get()))
        return c;
    return compareVersions(version, o.version);
}

text::FastString GatherScatterFilter::ImageSource::GatherJob::description() const
{
    return describeJob("GatherJob: (jobId:%*)((%*)%*,%*), input tile(%*, %*)", *this, &tile);
}

void GatherScatterFilter::ImageSource::GatherJob::compute()
{
    // The transfer job has finished by now, being a dependency, so the supplier can hand out its
    // tile.
    const ImageTile::Ptr sourceTile = tileSupplier();
    ORU_ASSERT(sourceTile);
    task->gather(sourceTile, *filterData, gatheredData());
}

// Here the task stands for the output tile, as the scatterer grid holds one per tile.
std::int32_t GatherScatterFilter::ImageSource::ScatterJob::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const ScatterJob&>(other);
    if (int32_t c = compareAddresses(task.get(), o.task.get()))
        return c;
    if (int32_t c = compareAddresses(targetImage.get(), o.targetImage.get()))
        return c;
    return compareVersions(version, o.version);
}

text::FastString GatherScatterFilter::ImageSource::ScatterJob::description() const
{
    return describeJob("ScatterJob: (jobId:%*)((%*)%*,%*), output tile(%*, %*)", *this, &tile);
}

// Writes into the tile allocated by createTileJobs, the same one its delivery hands out, so
// nothing has to be passed back.
void GatherScatterFilter::ImageSource::ScatterJob::compute()
{
    const ImageTile::Ptr& dstTile = destinationTile;
    ORU_ASSERT(dstTile);
    task->scatter(dstTile, *filterData, gatheredData());
}

} // namespace oru::filtering
