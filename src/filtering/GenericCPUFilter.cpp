/*
 * Computes output tiles on the CPU from the tiles of one or more sources. createTileJobs checks
 * the cache, collects the input tiles each used source must provide, inserts transfer jobs for
 * them and ties everything to one CPUFilterJob, whose compute resolves the inputs and calls the
 * task. Tasks live in per-tile records and serve several versions, so what belongs to one request,
 * such as parameters, input suppliers and pre-processing, travels in the job. A thread-local
 * pointer leads a running task to the pre-processing data of its own job. _tilesMutex guards the
 * tile records and _usedMutex the remembered set of used sources.
 */
#include "filtering/GenericCPUFilter.h"

#include "assert/Assert.h"
#include "filtering/FilterJobSupport.h"
#include "filtering/FilterPreprocessJob.h"
#include "imaging/MemoryTransferJob.h"
#include "imaging/TileCache.h"
#include "text/Format.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace oru::filtering {

namespace {

// The pre-processing getter of the CPU filter job running on this thread: a task shared by the
// requests of several versions must read the data of the job that runs it.
thread_local const GenericCPUFilter::TaskInfo::PreprocessGetter* t_preprocessing = nullptr;

// Restores the earlier value instead of null, so scopes may nest on one thread, and does so also
// when the task throws. It keeps only a pointer, so the getter has to outlive the scope.
struct PreprocessingScope
{
    explicit PreprocessingScope(const GenericCPUFilter::TaskInfo::PreprocessGetter* g) : saved(t_preprocessing)
    {
        t_preprocessing = g;
    }
    ~PreprocessingScope() { t_preprocessing = saved; }
    const GenericCPUFilter::TaskInfo::PreprocessGetter* saved;
};

} // namespace

// --- GenericCPUFilter

math::Vec2i GenericCPUFilter::resultSize(const ImageList& sources) const
{
    // Without a first image the result is 0 by 0; otherwise the first source alone sets the size.
    if (sources.empty() || !sources.front())
        return math::Vec2i(0, 0);
    return sources.front()->size();
}

math::Vec2i GenericCPUFilter::maxTileSize(const ImageList&) const
{
    return imaging::ImageSource::cpuTileSize();
}

// --- Task

GenericCPUFilter::Task::Task(FilterImageSource* source, const TaskInfo& info) : FilterTask(source), _info(info) {}

// Inside a job the thread's getter decides, even when it is empty: falling back to the task's own
// getter could return data of another version. The stored getter serves calls made outside a job.
FilterImageSource::PreprocessDataPtr GenericCPUFilter::Task::preprocessData() const
{
    if (t_preprocessing)
        return *t_preprocessing ? (*t_preprocessing)() : FilterImageSource::PreprocessDataPtr();
    TaskInfo::PreprocessGetter getter;
    {
        // The getter is copied under the lock and called after it, so _infoMutex is not held while
        // the getter does its work.
        sync::ScopedLock lock(_infoMutex);
        getter = _info.preprocessing;
    }
    return getter ? getter() : FilterImageSource::PreprocessDataPtr();
}

void GenericCPUFilter::Task::setPreprocessing(const TaskInfo::PreprocessGetter& getter)
{
    sync::ScopedLock lock(_infoMutex);
    _info.preprocessing = getter;
}

// --- ImageSource

GenericCPUFilter::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                           const Filter::ImageList& sources, const math::Vec2i& tileSize,
                                           imaging::PixelFormat pixelFormat)
    : FilterImageSource(filter, size, pixelFormat), _sources(sources)
{
    Filter* f = filter->unsafeGet();
    ORU_ASSERT(sources.size() == f->sourceCount());
    // _sourceSizes and _sourceConnections get an entry for every source, connected or not, so that
    // index i means the same source in all three lists.
    for (size_t i = 0; i < _sources.size(); ++i) {
        // An optional source left unconnected (no image, or an image without source) has no size and
        // no tiles; it may only stay unused.
        if (!hasSource(i)) {
            _sourceSizes.push_back(math::Vec2i(0, 0));
            _sourceConnections.emplace_back();
            continue;
        }
        _sourceSizes.push_back(_sources[i]->size());
        // The lambda captures a plain `this`, which is why the destructor disconnects each
        // connection.
        _sourceConnections.push_back(_sources[i]->source()->dependentsQuery().connect(
            util::Function1<void, imaging::ImageSourceList* const&>(
                [this](imaging::ImageSourceList* const& list) { appendToDependents(list); })));
    }
    _layout = imaging::TileLayout(size, tileSize, math::Vec2i(0, 0), size);
    _columns = static_cast<uint64_t>(std::max(_layout.tileCount.x, 0));
    _rows = static_cast<uint64_t>(std::max(_layout.tileCount.y, 0));
    // Row by row: with 4 columns, tile (1, 2) is at 1 + 2 * 4 = 9.
    _tiles.resize(_columns * _rows);
    for (uint64_t row = 0; row < _rows; ++row)
        for (uint64_t col = 0; col < _columns; ++col) {
            TaskInfo& info = _tiles[col + row * _columns].info;
            info.layout = _layout;
            info.tile = math::Vec2i(int32_t(col), int32_t(row));
            // Cut to the image, so a border tile asks for no pixels beyond it: for a width of
            // 1000, a rect from 768 to 1024 in x ends at 1000.
            info.rect = _layout.tileRect(int32_t(col), int32_t(row)) & math::Recti(size);
            for (size_t i = 0; i < _sources.size(); ++i)
                info.sourceLayouts.push_back(sourceLayout(i));
        }
    _name = filterClassName(*f);
}

GenericCPUFilter::ImageSource::~ImageSource()
{
    // Sources that were never set have no connection to drop.
    for (util::Connection& c : _sourceConnections)
        if (c.connected())
            c.disconnect();
}

// An image can exist without a source, so both are tested; every use of _sources[i] in this class
// relies on this check or on one that includes it.
bool GenericCPUFilter::ImageSource::hasSource(size_t i) const
{
    return i < _sources.size() && _sources[i] && _sources[i]->source();
}

imaging::TileLayout GenericCPUFilter::ImageSource::sourceLayout(size_t i) const
{
    return hasSource(i) ? _sources[i]->tileLayout() : imaging::TileLayout();
}

void GenericCPUFilter::ImageSource::collectInputSources(imaging::ImageSourceList& sources)
{
    for (size_t i = 0; i < _sources.size(); ++i)
        if (hasSource(i))
            sources.push_back(_sources[i]->source());
}

// Remembers the answer for the latest FilterData, since each tile of a request asks again with the
// same one. The filter is queried outside the lock; two threads may both compute the list, but for
// the same data the second merely stores the same result.
std::vector<char> GenericCPUFilter::ImageSource::usedSources(const util::SharedPtr<FilterData>& data,
                                                             const Filter& filter)
{
    {
        sync::ScopedLock lock(_usedMutex);
        if (_usedFor == data)
            return _used;
    }
    std::vector<char> used(_sources.size());
    for (size_t i = 0; i < _sources.size(); ++i)
        used[i] = filter.usesSource(*data, _sourceSizes, int32_t(i));
    sync::ScopedLock lock(_usedMutex);
    _usedFor = data;
    _used = used;
    return used;
}

// Returns the tile's task and makes a new one when a source has changed its layout, because a task
// is created from the layouts in its info. Jobs that hold the old task keep it. A new task also
// makes new jobs unequal to those built for the old layouts, as compare looks at the task.
GenericCPUFilter::Task::Ptr GenericCPUFilter::ImageSource::ensureTask(std::int32_t column, std::int32_t row)
{
    sync::ScopedLock lock(_tilesMutex);
    TileRecord& record = _tiles[uint64_t(column) + uint64_t(row) * _columns];
    bool changed = false;
    for (size_t i = 0; i < _sources.size(); ++i) {
        const imaging::TileLayout current = sourceLayout(i);
        if (current != record.info.sourceLayouts[i]) {
            record.info.sourceLayouts[i] = current;
            changed = true;
        }
    }
    if (changed || !record.task) {
        FilterTask::Ptr made = createTask(record.info);
        // createTask has the general return type; anything but a Task becomes null here and trips
        // the assert.
        record.task = util::dynamicPointerCast<Task>(made);
        ORU_ASSERT(record.task);
    }
    return record.task;
}

// Builds the jobs for one tile and returns a supplier to be called once they have run. A cached
// tile or an already known delivery ends the call early; otherwise the order is pre-processing,
// inputs, destination tile, task and finish job.
imaging::TileSupplier GenericCPUFilter::ImageSource::createTileJobs(std::int32_t column, std::int32_t row,
                                                                    thread::JobSet& dependencies,
                                                                    thread::JobQueue::Set& existingJobs)
{
    const util::SharedPtr<FilterData> fData = filterData();
    ORU_ASSERT(fData);
    // Checked before any indexing, as a negative column cast to uint64_t would point far outside
    // _tiles.
    if (!ORU_VERIFY(column >= 0 && row >= 0 && uint64_t(column) < _columns && uint64_t(row) < _rows))
        return {};
    Filter* filter = filterReference()->unsafeGet();
    const std::vector<char> used = usedSources(fData, *filter);
    for (size_t i = 0; i < _sources.size(); ++i)
        if (!hasSource(i) && used[i]) {
            // The parameters now ask for a source that was left unconnected: no tile can be made.
            ORU_ASSERT_MSG(false, "used source is not connected");
            throw std::invalid_argument(_name.toStdString() + ": source " + std::to_string(i) +
                                        " is used but not connected");
        }
    const uint64_t index = uint64_t(column) + uint64_t(row) * _columns;
    math::Recti tileRect;
    {
        sync::ScopedLock lock(_tilesMutex);
        tileRect = _tiles[index].info.rect;
    }

    // A cached tile needs no jobs at all; the supplier simply keeps hold of it.
    if (imaging::ImageTile::Ptr cached = imaging::findCachedTileLocked(*this, tileRect))
        return imaging::TileSupplier([cached]() { return cached; });

    util::SharedPtr<imaging::TileNotifyJob> finishJob;
    imaging::TileSupplier known =
        imaging::createFinishJob(*this, column, row, tileRect, _name, dependencies, existingJobs, finishJob);
    // No finish job means that this tile is already provided for, and its supplier is reused.
    if (!finishJob)
        return known;
    ORU_ASSERT_MSG(finishJob, "tileNotifyJob");
    // The whole task info only for a tile whose job is made here: most calls are repeats.
    TaskInfo info;
    {
        sync::ScopedLock lock(_tilesMutex);
        info = _tiles[index].info;
    }

    auto* job = new CPUFilterJob;
    job->setName(_name);
    job->targetImage = sharedFromThis();
    job->version = imaging::versionLocked(*this);
    job->filterData = fData;
    // Sized for all sources, so that unused ones keep empty entries and the task can index by
    // source number.
    job->sourceTiles.resize(_sources.size());
    job->sourceRects.resize(_sources.size());
    job->sourceOffsets.resize(_sources.size());
    job->layout = _layout;

    util::SharedPtr<PreprocessJob> preprocessJob =
        util::dynamicPointerCast<PreprocessJob>(createPreprocessJob(_sources, existingJobs, fData));
    // Pre-processing is optional: without such a job the filter job waits only for its inputs.
    if (preprocessJob)
        job->addDependency(preprocessJob);

    for (size_t i = 0; i < _sources.size(); ++i) {
        if (!used[i])
            continue;
        imaging::TileIndexSet tileSet;
        // Returns the part of source i that the output rect needs and fills tileSet with the tiles
        // covering it.
        math::Recti rect = collectSourceTiles(*fData, _sourceSizes, int32_t(i), info.rect, tileSet);
        const math::Recti whole(_sourceSizes[i]);
        ORU_ASSERT((rect & whole) == rect);
        // Limits the rect to the source even where the assert above does not stop the program.
        rect = rect & whole;
        // Nothing to transfer for this source; leaving here also keeps the begin() below off an
        // empty set.
        if (tileSet.empty())
            continue;
        // One transfer job brings the source's tiles into CPU memory. It is made for the source's
        // own image source, so that equal tile sets of two sources stay two jobs.
        auto* transfer = new jobs::MemoryTransferJob;
        transfer->targetImage = _sources[i]->source();
        transfer->version = imaging::versionLocked(*transfer->targetImage);
        transfer->setDestinationMemoryType(false);
        transfer->setName(_name);
        const math::Vec2i tileOffset = _sources[i]->tileOffset();
        math::Vec2i first = *tileSet.begin();
        for (const math::Vec2i& t : tileSet) {
            thread::JobSet tileJobs;
            // Keyed by the source's own index, which is the region's index plus the offset: (0, 1)
            // with an offset of (2, 0) becomes (2, 1). The jobs that produce the tile are returned
            // in tileJobs, and the transfer must wait for them.
            transfer->sourceTiles[t + tileOffset] = createSourceTileJobs(*_sources[i], t, tileJobs, existingJobs);
            for (const thread::DependentJobPtr& d : tileJobs)
                transfer->addDependency(d);
            // The smallest column and the smallest row are found separately, so `first` need not
            // be in the set: (2, 1) and (1, 2) give (1, 1), the corner of the block around both.
            first.x = std::min(first.x, t.x);
            first.y = std::min(first.y, t.y);
        }
        // An equal transfer may be in the set already, so the suppliers and the dependency refer
        // to the job that was kept.
        const auto held = util::staticPointerCast<jobs::MemoryTransferJob>(thread::JobQueue::insert(existingJobs, transfer));
        job->addDependency(held);
        for (const math::Vec2i& t : tileSet) {
            const math::Vec2i index = t + tileOffset;
            // The task sees tiles under the region's index t, while the transfer is asked with the
            // shifted one.
            job->sourceTiles[i][t] =
                imaging::TileSupplier([held, index]() { return jobs::MemoryTransferJob::transferredTile(held, index); });
        }
        // The layout the tiles were collected in: the record's copy is refreshed only by ensureTask
        // below, and a source that changed its layout since (a combined filter switching its output)
        // would place the tiles wrongly.
        const math::Vec2i offset = sourceLayout(i).tileRect(first.x, first.y).mins;
        job->sourceOffsets[i] = offset;
        // The rect is made relative to the corner of the collected block: with an offset of (512,
        // 256), a needed rect starting at (520, 300) starts at (8, 44).
        job->sourceRects[i] = math::Recti(rect.mins - offset, rect.maxs - offset);
    }

    const math::Recti& r = info.rect;
    const math::Vec2i tileSize(std::min(size().x, r.maxs.x) - std::max(r.mins.x, 0),
                               std::min(size().y, r.maxs.y) - std::max(r.mins.y, 0));
    // Allocated now and not in compute, so that the supplier can name the tile before the job has
    // run.
    job->destinationTile = imaging::ImageTile::createTile(tileSize, pixelFormat(), tileParams());
    const imaging::ImageTile::Ptr destination = job->destinationTile;
    const imaging::TileSupplier delivery([destination]() { return destination; });

    // Fetched after the inputs, and needed before insertion, because compare and compute both use
    // the task.
    job->task = ensureTask(column, row);
    // The job gets a getter that owns the pre-processing job, so the data is there when compute
    // runs. The task gets a weak one, which yields empty data once that job is gone.
    if (preprocessJob) {
        job->preprocessing = TaskInfo::PreprocessGetter([preprocessJob]() { return preprocessJob->result(); });
        // The task outlives the request: it must not keep the job (and through it this source) alive.
        const util::WeakPtr<PreprocessJob> weak(preprocessJob);
        job->task->setPreprocessing(TaskInfo::PreprocessGetter([weak]() {
            util::SharedPtr<PreprocessJob> pre = weak.lock();
            return pre ? pre->result() : PreprocessDataPtr();
        }));
    } else {
        job->preprocessing = TaskInfo::PreprocessGetter([]() { return PreprocessDataPtr(); });
        // Overwrites whatever an earlier request left in the task, so that it cannot return old
        // data.
        job->task->setPreprocessing(job->preprocessing);
    }

    thread::DependentJobPtr held = thread::JobQueue::insert(existingJobs, job);
    // An equal job already in the request computes into its own tile.
    const imaging::TileSupplier result =
        held.get() == static_cast<thread::DependentJob*>(job)
            ? delivery
            : imaging::TileSupplier([held]() {
                  // Looks the tile up through the job that was kept, since the tile allocated
                  // above belongs to a job that was not inserted.
                  return static_cast<CPUFilterJob&>(*held).destinationTile;
              });
    return imaging::linkFinishJob(finishJob, thread::JobSet{held}, result, dependencies, existingJobs);
}

// --- CPUFilterJob

std::int32_t GenericCPUFilter::ImageSource::CPUFilterJob::compare(const thread::DependentJob& other) const
{
    // Jobs of different classes are ordered first; only then is the static_cast below valid.
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const CPUFilterJob&>(other);
    // The task stands for the tile and its source layouts, so two requests for one tile and
    // version share a job unless a layout changed in between.
    if (task.get() != o.task.get())
        return std::less<const Task*>()(task.get(), o.task.get()) ? -1 : 1;
    if (targetImage.get() != o.targetImage.get())
        return std::less<const imaging::ImageSource*>()(targetImage.get(), o.targetImage.get()) ? -1 : 1;
    // The unsigned difference wraps and is read as signed, so version 3 against 4 gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
}

text::FastString GenericCPUFilter::ImageSource::CPUFilterJob::description() const
{
    text::FormatStream f = text::makeStringBufferFormat("CPUFilterJob: (task: %*, vers: %*) tile(%*, %*)");
    // A job without a task can still be described; its tile then reads (-1, -1).
    const math::Vec2i tile = task ? task->info().tile : math::Vec2i(-1, -1);
    f = f % static_cast<const void*>(task.get()) % static_cast<unsigned long long>(version) % tile.x % tile.y;
    return f.str();
}

// Drops the suppliers, and with them this job's hold on the transfer jobs and the pre-processing
// job. The outer list keeps its length, and destinationTile stays because deliveries still read
// it.
void GenericCPUFilter::ImageSource::CPUFilterJob::releaseInputs()
{
    for (auto& tiles : sourceTiles)
        tiles.clear();
    preprocessing = TaskInfo::PreprocessGetter();
}

void GenericCPUFilter::ImageSource::CPUFilterJob::compute()
{
    const math::Recti rect = layout.tileRect(task->info().tile.x, task->info().tile.y);
    // Looks again at run time, since the tile may have reached the cache after this job was built;
    // a hit saves the whole computation.
    if (imaging::ImageTile::Ptr cached = imaging::TileCache::find(targetImage.get(), rect, version)) {
        // The client's delivery hands out destinationTile, shared by every sub-request of this job:
        // it must hold the cached pixels, never stay unfilled.
        destinationTile->copyRegionFrom(cached, math::Recti(cached->size()), math::Vec2i(0, 0), 0);
        return;
    }

    // Resolves every supplier before the task starts. The transfers are dependencies, so they have
    // finished.
    std::vector<CPUSourceTileMap> tiles(sourceTiles.size());
    for (size_t i = 0; i < sourceTiles.size(); ++i)
        for (const auto& [t, supplier] : sourceTiles[i]) {
            ORU_ASSERT(supplier);
            imaging::ImageTile::Ptr tile = supplier();
            const bool ok = tile && tile->valid();
            ORU_ASSERT(ok);
            // Throws so that the task never works on a missing or invalid input tile.
            if (!ok)
                throw std::runtime_error("GenericCPUFilter::ImageSource::CPUFilterJob::compute() invalid input tile!");
            tiles[i][t] = tile;
        }

    {
        // Set for exactly the duration of the task's compute, so that preprocessData on this
        // thread finds this job's getter.
        PreprocessingScope scope(&preprocessing);
        task->compute(destinationTile, tiles, *filterData, sourceRects, sourceOffsets);
    }

    // Checked after the task has run, so an invalid result ends in an exception and not in a
    // delivered tile.
    const bool ok = destinationTile && destinationTile->valid();
    ORU_ASSERT_MSG(ok, "dstTile && dstTile->valid()");
    if (!ok)
        throw std::runtime_error("GenericCPUFilter::ImageSource::CPUFilterJob::compute() invalid result tile!");
}

} // namespace oru::filtering
