/*
 * Keeps a grid of output tiles, each with the patches that cover it and the source area every
 * patch reads, and turns a tile request into source, assembly, preprocess and filter jobs. The
 * grid is checked by ensureTiling when the version has moved and rebuilt through createTiling if
 * it no longer fits. resetTiles must run before appendSubTiles, which adds patches to the grid it
 * sized. createTileJobs holds _tilingMutex from that check until the jobs are linked, and
 * setSource clears the grid under the same mutex. Tasks live in the grid and are reused by later
 * requests until it is cleared.
 */
#include "filtering/TiledFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/FilterJobSupport.h"
#include "filtering/FilterPreprocessJob.h"
#include "filtering/TiledFilterJobs.h"
#include "imaging/MemoryTransferJob.h"
#include "imaging/TileCache.h"
#include "imaging/TileJobCreation.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace oru::filtering {

// --- TiledFilter

math::Vec2i TiledFilter::resultSize(const std::vector<math::Vec2i>& sourceSizes) const
{
    return sourceSizes.empty() ? math::Vec2i(0, 0) : sourceSizes.front();
}

math::Vec2i TiledFilter::maxTileSize(const std::vector<math::Vec2i>&) const
{
    return imaging::ImageSource::cpuTileSize();
}

// --- Task

const TiledFilter::SubItem& TiledFilter::Task::info(size_t idx) const
{
    ORU_ASSERT_MSG(idx < _info.subItems.size(), "idx < _info.subItems.size()");
    return _info.subItems[idx];
}

// The form used with one task per tile: the outer vector has an entry per patch, the inner one an
// entry per source. A task created in that mode has to override it, as this default only throws.
void TiledFilter::Task::compute(const imaging::ImageTile::Ptr&, const std::vector<std::vector<imaging::ImageTile::Ptr>>&,
                                const FilterData&)
{
    ORU_ASSERT(false);
    throw std::logic_error("called default implementation for TaskPerTile TiledFilter::Task::compute implementation!");
}

FilterImageSource::PreprocessDataPtr TiledFilter::Task::preprocessData() const
{
    // The getter is copied under the lock and called after it is released, so whatever it runs
    // does not hold _preprocessMutex. With no patches or no getter the result is null.
    util::Function0<FilterImageSource::PreprocessDataPtr> getter;
    {
        sync::ScopedLock lock(_preprocessMutex);
        if (!_info.subItems.empty())
            getter = _info.subItems[0].preprocessResult;
    }
    return getter ? getter() : FilterImageSource::PreprocessDataPtr();
}

void TiledFilter::Task::setPreprocessResult(const util::Function0<FilterImageSource::PreprocessDataPtr>& getter)
{
    sync::ScopedLock lock(_preprocessMutex);
    // The first patch's entry stands for the whole task; preprocessData reads the same one.
    if (!_info.subItems.empty())
        _info.subItems[0].preprocessResult = getter;
}

// --- ImageSource

TiledFilter::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                      const Filter::ImageList& sources, const math::Vec2i& tileSize,
                                      imaging::PixelFormat pixelFormat, Mode mode)
    : FilterImageSource(filter, size, pixelFormat), _tileSize(tileSize), _mode(mode)
{
    ORU_ASSERT(sources.size() == filter->unsafeGet()->sourceCount());
    _sources.resize(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        setSource(int32_t(i), sources[i]);
    _name = filterClassName(*filter->unsafeGet());
    _layout = imaging::TileLayout(size, tileSize, math::Vec2i(0, 0), size);
    // One less than the current version, so the first ensureTiling is sure to see a difference.
    // For version 0 the unsigned value wraps to the maximum, which still differs.
    _tilingVersion = version() - 1;
}

TiledFilter::ImageSource::~ImageSource()
{
    // Sources that were never set have no connection to drop.
    for (SourceRecord& s : _sources)
        if (s.connection.connected())
            s.connection.disconnect();
}

void TiledFilter::ImageSource::setSource(int32_t index, const imaging::Image::Ptr& img)
{
    // A bad index or a null image leaves the record as it was, so a source passed as null to the
    // constructor simply stays unset.
    if (!ORU_VERIFY(index >= 0 && index < (int)_sources.size()) || !ORU_VERIFY(img))
        return;
    SourceRecord& record = _sources[size_t(index)];
    ORU_ASSERT(!record.img || record.img->size() == img->size());
    // The old source must stop reporting this object as a dependent before its connection is
    // overwritten.
    if (record.img)
        record.connection.disconnect();
    record.connection = img->source()->dependentsQuery().connect(util::Function1<void, imaging::ImageSourceList* const&>(
        [this](imaging::ImageSourceList* const& list) { appendToDependents(list); }));
    {
        // createTileJobs reads the image and the tiles under this mutex. Both change together, so
        // no request can pair the new image with patches cut for the old one.
        sync::ScopedLock lock(_tilingMutex);
        record.img = img;
        clearTiling();
    }
    // The constructor also comes through here, when no shared pointer owns the object yet; there
    // is nothing to outdate then.
    if (sharedFromThis())
        outdate();
}

void TiledFilter::ImageSource::collectInputSources(imaging::ImageSourceList& sources)
{
    for (const SourceRecord& s : _sources)
        if (s.img)
            sources.push_back(s.img->source());
}

std::vector<math::Vec2i> TiledFilter::ImageSource::sourceSizes() const
{
    std::vector<math::Vec2i> sizes;
    // Missing sources count as 0 x 0 and keep their place, because callers index the result by
    // source.
    for (const SourceRecord& s : _sources)
        sizes.push_back(s.img ? s.img->size() : math::Vec2i(0, 0));
    return sizes;
}

// The tasks go with the tiles. Callers hold _tilingMutex or are still constructing the object.
void TiledFilter::ImageSource::clearTiling()
{
    _tileColumns = _tileRows = 0;
    _tiles.clear();
}

// Decides whether the stored patches still serve the given parameters. They do while the source
// layouts and the used flags are the same and each stored source area contains what its patch now
// needs. If a patch stored 250..362 in x, a need of 252..360 keeps the tiling and 248..364 forces
// a new one.
bool TiledFilter::ImageSource::tilingChanged(const FilterData& data)
{
    if (_tiles.empty())
        return true;
    for (size_t i = 0; i < _sources.size(); ++i)
        if (regionLayout(i) != _sources[i].layout)
            return true;
    const std::vector<math::Vec2i> sizes = sourceSizes();
    Filter* filter = filterReference()->unsafeGet();
    for (const TileEntry& entry : _tiles)
        for (const SubTile& st : entry.subTiles)
            for (size_t k = 0; k < st.info.sources.size(); ++k) {
                const bool used = filter->usesSource(data, sizes, int32_t(k));
                if (used != st.info.sources[k].used)
                    return true;
                if (!used)
                    continue;
                // dstRect is relative to its output tile, so tilePos is added to get image
                // coordinates. In a tile at x = 256, a patch of 0..100 becomes 256..356.
                const math::Recti patch(st.info.dstRect.mins + st.info.tilePos, st.info.dstRect.maxs + st.info.tilePos);
                if (!st.info.sources[k].tile.contains(getInputRect(data, sizes, int32_t(k), patch)))
                    return true;
            }
    return false;
}

// The caller holds _tilingMutex. A new version alone does not discard anything: if the geometry
// still fits, the patches and their tasks are kept and only the recorded version moves.
void TiledFilter::ImageSource::ensureTiling(const FilterData& data)
{
    const uint64_t v = imaging::versionLocked(*this);
    if (v == _tilingVersion)
        return;
    if (tilingChanged(data)) {
        clearTiling();
        createTiling(data, size());
    }
    // Stores the version read at the start. If it moved while the tiling was built, the next
    // request checks again.
    _tilingVersion = v;
}

// Creates only the tasks that are still missing. With TaskPerTile a single task gets the details
// of all patches of the tile; otherwise each patch has a task of its own that holds one entry.
void TiledFilter::ImageSource::ensureTasks(TileEntry& entry)
{
    if (_mode == TaskPerTile) {
        if (!entry.task) {
            TaskInfo info;
            for (const SubTile& st : entry.subTiles)
                info.subItems.push_back(st.info);
            entry.task = util::dynamicPointerCast<Task>(createTask(info));
            ORU_ASSERT(entry.task);
        }
        return;
    }
    for (SubTile& st : entry.subTiles)
        if (!st.task) {
            TaskInfo info;
            info.subItems.push_back(st.info);
            st.task = util::dynamicPointerCast<Task>(createTask(info));
            ORU_ASSERT(st.task);
        }
}

// Tiles are stored row by row: with 4 columns, tile (1,2) is entry 1 + 2 * 4 = 9. Before a tiling
// exists both counts are 0, so any index gives null. The pointer is good only until the tiling is
// cleared or rebuilt.
const TiledFilter::ImageSource::TileEntry* TiledFilter::ImageSource::tileEntry(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || uint64_t(column) >= _tileColumns || uint64_t(row) >= _tileRows)
        return nullptr;
    return &_tiles[uint64_t(column) + uint64_t(row) * _tileColumns];
}

void TiledFilter::ImageSource::resetTiles(const math::Vec2i& imageSize)
{
    // Records the layouts the new tiling is based on; tilingChanged compares against them later.
    for (size_t i = 0; i < _sources.size(); ++i)
        _sources[i].layout = regionLayout(i);
    _tileColumns = uint64_t(std::max(_layout.tileCount.x, 0));
    _tileRows = uint64_t(std::max(_layout.tileCount.y, 0));
    _tiles.assign(_tileColumns * _tileRows, TileEntry());
    for (uint64_t r = 0; r < _tileRows; ++r)
        for (uint64_t c = 0; c < _tileColumns; ++c) {
            // Edge tiles are cut at the image border. With a width of 1000 and tiles of 256,
            // column 3 covers 768..1000 and is 232 wide.
            const int32_t x0 = int32_t(c) * _tileSize.x, y0 = int32_t(r) * _tileSize.y;
            _tiles[c + r * _tileColumns].tileRect =
                math::Recti(math::Vec2i(std::max(x0, 0), std::max(y0, 0)),
                            math::Vec2i(std::min(x0 + _tileSize.x, imageSize.x), std::min(y0 + _tileSize.y, imageSize.y)));
        }
}

// Cuts a patch, given in output image coordinates, along the tile borders and adds each piece to
// its tile. sourceRects needs an entry for every source.
void TiledFilter::ImageSource::appendSubTiles(const FilterData& data, const math::Recti& d,
                                              const std::vector<math::Recti>& sourceRects)
{
    if (d.empty())
        return;
    const math::Vec2i ts = _layout.tileSize;
    const math::Vec2i start(d.mins.x / ts.x, d.mins.y / ts.y);
    // The end is exclusive, and the -1 keeps a patch that stops on a border out of the next tile.
    // For tiles of 256 and a patch of 200..512, start is 0 and end is 511 / 256 + 1 = 2, so tiles
    // 0 and 1 get the pieces 200..256 and 256..512.
    const math::Vec2i end((d.maxs.x - 1) / ts.x + 1, (d.maxs.y - 1) / ts.y + 1);
    ORU_ASSERT(start.x >= 0 && start.y >= 0);
    ORU_ASSERT(end.x <= _layout.tileCount.x && end.y <= _layout.tileCount.y);
    const std::vector<math::Vec2i> sizes = sourceSizes();
    Filter* filter = filterReference()->unsafeGet();
    for (int32_t y = std::max(start.y, 0); y < std::min(end.y, _layout.tileCount.y); ++y)
        for (int32_t x = std::max(start.x, 0); x < std::min(end.x, _layout.tileCount.x); ++x) {
            const math::Recti tr = _layout.tileRect(x, y);
            const math::Recti part = d & tr;
            if (part.empty())
                continue;
            SubTile st;
            st.info.tilePos = tr.mins;
            st.info.dstRect = math::Recti(part.mins - tr.mins, part.maxs - tr.mins);
            st.info.imageSource = this;
            st.info.sources.resize(_sources.size());
            for (size_t j = 0; j < _sources.size(); ++j) {
                SourceArea& a = st.info.sources[j];
                a.used = filter->usesSource(data, sizes, int32_t(j));
                if (a.used)
                    a.image = _sources[j].img;
                // Each piece keeps the source area of the whole patch, not just its own share.
                a.tile = a.used ? sourceRects[j] : math::Recti();
            }
            _tiles[uint64_t(x) + uint64_t(y) * _tileColumns].subTiles.push_back(st);
        }
}

imaging::TileSupplier TiledFilter::ImageSource::createTileJobs(std::int32_t col, std::int32_t row,
                                                               thread::JobSet& dependencies,
                                                               thread::JobQueue::Set& existingJobs)
{
    if (col < 0 || row < 0 || col >= _layout.tileCount.x || row >= _layout.tileCount.y) {
        ORU_LOG(debug::LogDebug, "Ignore out of bounds tile (%*,%*)") % col % row;
        return imaging::TileSupplier([]() { return imaging::ImageTile::Ptr(); });
    }
    const util::SharedPtr<FilterData> fData = filterData();
    ORU_ASSERT(fData);

    // Held to the end of the function, because entry refers into _tiles and ensureTasks writes to
    // it.
    sync::ScopedLock tilingLock(_tilingMutex);
    ensureTiling(*fData);
    TileEntry& entry = _tiles[uint64_t(col) + uint64_t(row) * _tileColumns];

    if (imaging::ImageTile::Ptr cached = imaging::findCachedTileLocked(*this, entry.tileRect))
        return imaging::TileSupplier([cached]() { return cached; });
    // A source that must be read whole but exceeds the largest patch leaves the tile uncovered: the
    // request fails rather than computing a tile from no patch.
    if (entry.subTiles.empty()) {
        ORU_LOG(debug::LogError, "%*: no patch covers tile (%*,%*); a source it reads whole exceeds the largest patch")
            % _name % col % row;
        return imaging::TileSupplier([]() { return imaging::ImageTile::Ptr(); });
    }

    util::SharedPtr<imaging::TileNotifyJob> finishJob;
    imaging::TileSupplier known =
        imaging::createFinishJob(*this, col, row, entry.tileRect, _name, dependencies, existingJobs, finishJob);
    // Without a finish job of its own this request has nothing to build and passes on the supplier
    // it was given.
    if (!finishJob)
        return known;

    // Each needed source tile is asked for once per request.
    using TileKey = std::pair<size_t, math::Vec2i>;
    struct KeyLess
    {
        bool operator()(const TileKey& a, const TileKey& b) const
        {
            return a.first != b.first ? a.first < b.first : imaging::TileIndexLess()(a.second, b.second);
        }
    };
    std::map<TileKey, std::pair<imaging::TileSupplier, thread::JobSet>, KeyLess> sourceJobs;
    for (const SubTile& st : entry.subTiles)
        for (size_t k = 0; k < st.info.sources.size(); ++k) {
            if (!st.info.sources[k].used)
                continue;
            imaging::TileIndexSet indices;
            regionLayout(k).tilesInRect(st.info.sources[k].tile, indices, true);
            for (const math::Vec2i& t : indices) {
                const TileKey key(k, t);
                // Patches that lie side by side often read the same source tile. The first one
                // creates its jobs; the slot keeps the supplier and the jobs for every assembly
                // job that needs them.
                if (sourceJobs.count(key))
                    continue;
                auto& slot = sourceJobs[key];
                slot.first = createSourceTileJobs(*_sources[k].img, t, slot.second, existingJobs);
            }
        }

    std::vector<imaging::Image::Ptr> images;
    for (const SourceRecord& s : _sources)
        images.push_back(s.img);
    // Null when there is no preprocess job; setUp then gives the tasks a getter that returns null.
    util::SharedPtr<PreprocessJob> pre =
        util::dynamicPointerCast<PreprocessJob>(createPreprocessJob(images, existingJobs, fData));

    const math::Recti& r = entry.tileRect;
    const math::Vec2i tileSize(std::min(size().x, r.maxs.x) - std::max(r.mins.x, 0),
                               std::min(size().y, r.maxs.y) - std::max(r.mins.y, 0));
    // One tile is shared by all filter jobs of this request, each patch having its own dstRect in
    // it. Delivery hands out the same tile, which is why the finish job is linked to every filter
    // job.
    const imaging::ImageTile::Ptr dstTile = imaging::ImageTile::createTile(tileSize, pixelFormat(), tileParams());
    const imaging::TileSupplier delivery([dstTile]() { return dstTile; });

    ensureTasks(entry);

    // The assembled area of source i for one patch, merged with equal areas of the request; in GPU
    // memory when the tasks run on the GPU.
    const bool gpu = runsOnGpu();
    auto areaSupplier = [&](const SubItem& item, size_t i, thread::DependentJob& filterJob) -> imaging::TileSupplier {
        const SourceArea& a = item.sources[i];
        if (!a.used)
            return imaging::TileSupplier([]() { return imaging::ImageTile::Ptr(); });
        ORU_ASSERT_MSG(!a.tile.empty(), "!sti.info.sources[j].tile.empty()");
        const imaging::Image& image = *_sources[i].img;
        imaging::TileIndexSet srctiles;
        regionLayout(i).tilesInRect(a.tile, srctiles, true);
        ORU_ASSERT_MSG(!srctiles.empty(), "!srctiles.empty()");
        auto* job = new jobs::TileAssemblyJob;
        job->targetImage = image.source();
        ORU_ASSERT_MSG(job->targetImage, "tjob->targetImage");
        job->version = imaging::versionLocked(*job->targetImage);
        job->layout = job->targetImage->tileLayout();
        job->pixelFormat = job->targetImage->pixelFormat();
        // The patch's area is relative to the image's region, but the job reads from the image
        // source, so the region's origin is added. For a region starting at x = 512, an area of
        // 10..74 becomes 522..586.
        job->rect = math::Recti(a.tile.mins + image.subrect().mins, a.tile.maxs + image.subrect().mins);
        job->setDestinationMemoryType(gpu);
        job->setName(_name);
        // Finds the bounding box of the needed tiles to size the grid. For tiles (2,1) to (3,2),
        // lo is (2,1), the grid is 2 x 2 and tile (3,1) lands in cell (1,0).
        math::Vec2i lo = *srctiles.begin(), hi = lo;
        for (const math::Vec2i& t : srctiles) {
            lo = math::Vec2i(std::min(lo.x, t.x), std::min(lo.y, t.y));
            hi = math::Vec2i(std::max(hi.x, t.x), std::max(hi.y, t.y));
        }
        const uint64_t width = uint64_t(hi.x - lo.x + 1), height = uint64_t(hi.y - lo.y + 1);
        job->sourceTileGrid.resize(width, height);
        job->sourceTilesOffset = lo + image.tileOffset();
        for (const math::Vec2i& t : srctiles) {
            auto found = sourceJobs.find(TileKey(i, t));
            // The loop above collected tiles with the same rectangles, so a miss is a logic error.
            // The job is not in the set yet and has to be deleted by hand before the throw.
            if (found == sourceJobs.end()) {
                delete job;
                ORU_ASSERT(false);
                throw std::logic_error("");
            }
            job->sourceTileGrid(uint64_t(t.x - lo.x), uint64_t(t.y - lo.y)) = found->second.first;
            for (const thread::DependentJobPtr& d : found->second.second)
                job->addDependency(d);
        }
        // An equal assembly job may already be in the set. The filter job must depend on, and read
        // from, the one that is returned.
        thread::DependentJobPtr held = thread::JobQueue::insert(existingJobs, job);
        filterJob.addDependency(held);
        auto area = util::staticPointerCast<jobs::TileAssemblyJob>(held);
        return imaging::TileSupplier([area]() { return area->result; });
    };

    // Fills in what both kinds of filter job share. It runs before the job is inserted, since the
    // set compares jobs.
    auto setUp = [&](TiledFilterJobBase& job, const Task::Ptr& task) {
        job.targetImage = sharedFromThis();
        ORU_ASSERT(job.targetImage);
        job.version = imaging::versionLocked(*this);
        job.setGpuFlag(runsOnGpu());
        job.layout = _layout;
        job.dstTile = dstTile;
        job.task = task;
        job.filterData = fData;
        job.setName(_name);
        if (pre) {
            // The task lives in the tiling: it must not keep the job (and through it this source) alive.
            const util::WeakPtr<PreprocessJob> weak(pre);
            task->setPreprocessResult(util::Function0<PreprocessDataPtr>([weak]() {
                util::SharedPtr<PreprocessJob> held = weak.lock();
                return held ? held->result() : PreprocessDataPtr();
            }));
            job.addDependency(pre);
        } else {
            // Tasks are reused between requests, so a getter left by an earlier one has to be
            // replaced.
            task->setPreprocessResult(util::Function0<PreprocessDataPtr>([]() { return PreprocessDataPtr(); }));
        }
    };

    thread::JobSet filterJobs;
    if (_mode == TaskPerSubTile) {
        for (SubTile& st : entry.subTiles) {
            auto* job = new TiledFilterSubtileJob;
            setUp(*job, st.task);
            // Unused sources get a supplier that returns null, so the list stays indexed by
            // source.
            for (size_t i = 0; i < _sources.size(); ++i)
                job->sources.push_back(areaSupplier(st.info, i, *job));
            filterJobs.insert(thread::JobQueue::insert(existingJobs, job));
        }
    } else if (_mode == TaskPerTile) {
        auto* job = new TiledFilterTileJob;
        setUp(*job, entry.task);
        for (const SubTile& st : entry.subTiles) {
            // One inner list per patch, in the order in which the task received its patch entries.
            job->sources.emplace_back();
            for (size_t i = 0; i < _sources.size(); ++i)
                job->sources.back().push_back(areaSupplier(st.info, i, *job));
        }
        filterJobs.insert(thread::JobQueue::insert(existingJobs, job));
    } else {
        ORU_ASSERT(false);
        throw std::logic_error("");
    }
    return imaging::linkFinishJob(finishJob, filterJobs, delivery, dependencies, existingJobs);
}

} // namespace oru::filtering
