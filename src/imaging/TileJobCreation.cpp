/*
 * Turns tiles requested from an image source into jobs, reusing cached tiles and jobs the request
 * already knows. A tile goes through a cache lookup at the current version, then a search for an
 * equal finish job, and last gets a new finish job that depends on a computation job. existingJobs
 * carries the known jobs from tile to tile, while requestJobs collects the jobs to run. Functions
 * that read the source's version here do so without locking, so the caller must hold the source's
 * lock; createTileJobsForTiles takes it through runWithInputsLocked.
 */
#include "imaging/TileJobCreation.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileCache.h"

namespace oru::imaging {

namespace {

// Reads the source's guarded fields while the caller holds its version mutex (version() would
// lock it again).
struct SourceFields : ImageSource {
    // Naming the member through the derived struct is what grants access to it; the resulting
    // pointer to member fits a plain ImageSource, so s need not be a SourceFields.
    static std::uint64_t version(const ImageSource& s) { return s.*(&SourceFields::_version); }
    static bool useTileCache(const ImageSource& s) { return s.*(&SourceFields::_useTileCache); }
};

} // namespace

std::uint64_t versionLocked(const ImageSource& source) { return SourceFields::version(source); }
bool useTileCacheLocked(const ImageSource& source) { return SourceFields::useTileCache(source); }

// Unlike findCachedTileLocked, a tile of another version counts as a hit here, so a caller that
// needs the current one must compare the value in versions. Cells without a hit stay as resize
// left them.
void getCachedTiles(const ImageSource& source, const TileIndexSet& tiles, ImageTileGrid* cachedTiles,
                    TileVersionGrid* versions)
{
    ORU_ASSERT_MSG(cachedTiles, "GetCachedTiles(): 'cached_tiles' may not be null.");
    if (!cachedTiles)
        return;
    const TileLayout layout = source.tileLayout();
    // A negative count would turn into a huge unsigned size, so it is clamped to 0 first.
    const std::uint64_t cols = std::uint64_t(std::max(layout.tileCount.x, 0));
    const std::uint64_t rows = std::uint64_t(std::max(layout.tileCount.y, 0));
    cachedTiles->resize(cols, rows);
    if (versions)
        versions->resize(cols, rows);
    for (const math::Vec2i& t : tiles) {
        if (!cachedTiles->contains(t.x, t.y)) {
            ORU_LOG(debug::LogError,
                    "Requested tile(%*,%*) out of bounds(%*,%*). Continuing (possibly CPU <-> GPU switch performed)") %
                t.x % t.y % layout.tileCount.x % layout.tileCount.y;
            continue;
        }
        std::uint64_t v = 0;
        ImageTile::Ptr tile = TileCache::findAnyVersion(&source, source.tileRect(t.x, t.y), &v);
        if (!tile)
            continue;
        (*cachedTiles)(t.x, t.y) = tile;
        if (versions)
            (*versions)(t.x, t.y) = v;
    }
}

ImageTile::Ptr findCachedTileLocked(const ImageSource& source, const math::Recti& rect)
{
    return TileCache::find(&source, rect, versionLocked(source));
}

// finishJob tells the two outcomes apart. If it is set, the caller owns a new job that has no
// dependencies or supplier yet, is not in existingJobs, and must still go through linkFinishJob.
// If it is empty, an equal job was found and the returned supplier is the answer.
TileSupplier createFinishJob(ImageSource& source, std::int32_t column, std::int32_t row, const math::Recti& rect,
                             const text::FastString& name, thread::JobSet& requestJobs,
                             thread::JobQueue::Set& existingJobs, util::SharedPtr<TileNotifyJob>& finishJob)
{
    const bool cache = useTileCacheLocked(source);
    util::SharedPtr<ImageSource> target = source.sharedFromThis();
    const std::uint64_t version = versionLocked(source);
    // Most calls ask again for a tile that an earlier consumer in the request already asked for:
    // a probe on the stack finds its job without making and dropping one on the heap.
    thread::DependentJobPtr held;
    if (cache) {
        TileCacheJob probe;
        probe.targetImage = target;
        probe.version = version;
        probe.rect = rect;
        held = thread::JobQueue::findEqual(existingJobs, probe);
    } else {
        TileNotifyJob probe;
        probe.targetImage = target;
        probe.version = version;
        probe.pos = math::Vec2i(column, row);
        held = thread::JobQueue::findEqual(existingJobs, probe);
    }
    if (held) {
        requestJobs.insert(held);
        util::SharedPtr<TileNotifyJob> heldFinish = util::dynamicPointerCast<TileNotifyJob>(held);
        finishJob.reset();
        // The tile is read when the supplier is called, not now, because the job may not have run
        // yet. The captured pointer keeps the job alive until the supplier is dropped.
        return TileSupplier([heldFinish]() { return heldFinish ? heldFinish->getTile() : ImageTile::Ptr(); });
    }
    TileNotifyJob* job;
    if (cache) {
        auto* cacheJob = new TileCacheJob;
        cacheJob->rect = rect;
        cacheJob->setGpuFlag(false);
        cacheJob->setSecondFlag(false);
        job = cacheJob;
    } else {
        job = new TileNotifyJob;
    }
    finishJob = util::SharedPtr<TileNotifyJob>(job);
    job->setName(name);
    job->targetImage = std::move(target);
    job->version = version;
    job->pos = math::Vec2i(column, row);
    return TileSupplier();
}

// Completes a job from createFinishJob. Dependencies and supplier are set before the job enters
// existingJobs, so whoever finds it there gets a finished setup.
TileSupplier linkFinishJob(const util::SharedPtr<TileNotifyJob>& finishJob, const thread::JobSet& dependencies,
                           const TileSupplier& resultSource, thread::JobSet& requestJobs,
                           thread::JobQueue::Set& existingJobs)
{
    ORU_ASSERT(finishJob->dependencies().size() == 0);
    for (const auto& d : dependencies)
        finishJob->addDependency(d);
    finishJob->supplier = resultSource;
    ORU_ASSERT(!thread::JobQueue::findEqual(existingJobs, *finishJob));
    // The set takes a reference of its own; the job stays owned by finishJob as well.
    auto inserted = existingJobs.insert(finishJob);
    // insert yields the element the set holds, which is the one later tiles will find, so the
    // request and the supplier both use it.
    thread::DependentJobPtr held = *inserted.first;
    requestJobs.insert(held);
    util::SharedPtr<TileNotifyJob> heldFinish = util::dynamicPointerCast<TileNotifyJob>(held);
    return TileSupplier([heldFinish]() { return heldFinish ? heldFinish->getTile() : ImageTile::Ptr(); });
}

// A tile that is neither cached nor known gets two jobs: the computation job makes the tile, the
// finish job waits for it and hands it on. Just the finish job goes into requestJobs; the
// computation is reached as its dependency.
TileSupplier createBaseTileJobs(ImageSource& source, std::int32_t column, std::int32_t row,
                                thread::JobSet& requestJobs, thread::JobQueue::Set& existingJobs)
{
    const math::Recti rect = source.tileLayout().tileRect(column, row);
    if (ImageTile::Ptr cached = findCachedTileLocked(source, rect))
        return TileSupplier([cached]() { return cached; });

    util::SharedPtr<TileNotifyJob> finishJob;
    TileSupplier known = createFinishJob(source, column, row, rect, "ImageSource", requestJobs, existingJobs, finishJob);
    if (!finishJob)
        return known;

    auto* comp = new TileComputationJob;
    comp->targetImage = source.sharedFromThis();
    ORU_ASSERT(comp->targetImage);
    comp->version = versionLocked(source);
    comp->pos = math::Vec2i(column, row);
    comp->setName(text::FastString("ImageSource", text::FastString::Borrow));
    // The function captures a bare pointer; the shared reference in targetImage of the same job is
    // what keeps the source alive for it.
    ImageSource* raw = &source;
    comp->computeTileFunction =
        TileComputationJob::ComputeFunction([raw](const math::Vec2i& p) { return raw->computeTile(p.x, p.y); });
    // From here on the returned pointer is used, not comp: it names the job that existingJobs
    // holds.
    thread::DependentJobPtr held = thread::JobQueue::insert(existingJobs, comp);
    util::SharedPtr<TileComputationJob> heldComp = util::dynamicPointerCast<TileComputationJob>(held);
    const TileSupplier result([heldComp]() { return heldComp ? heldComp->getResult() : ImageTile::Ptr(); });
    return linkFinishJob(finishJob, thread::JobSet{held}, result, requestJobs, existingJobs);
}

TileSupplier createTileJobs(ImageSource& source, std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                            thread::JobQueue::Set& existingJobs)
{
    return source.createTileJobs(column, row, requestJobs, existingJobs);
}

namespace {

// Shared body of the two public variants. With checkBounds set, tiles outside the grid get no
// entry, so the result can be shorter than tiles and its indices need not match the input.
std::vector<TileSupplier> createForTiles(ImageSource& source, const std::vector<math::Vec2i>& tiles,
                                         thread::JobSet& requestJobs, thread::JobQueue::Set& existingJobs,
                                         std::uint64_t expectedVersion, bool* outOfDate, bool checkBounds)
{
    std::vector<TileSupplier> result;
    // Compared before anything is created: a request made for version 7 adds no jobs once the
    // source is at 8.
    if (versionLocked(source) != expectedVersion) {
        *outOfDate = true;
        return result;
    }
    *outOfDate = false;
    const math::Vec2i count = source.tileLayout().tileCount;
    for (const math::Vec2i& t : tiles) {
        if (checkBounds && (t.x < 0 || t.y < 0 || t.x >= count.x || t.y >= count.y)) {
            ORU_ASSERT(false);
            ORU_LOG(debug::LogDebug, "Ignoring out of bounds tile (%*,%*) (most likely due to GPU/CPU switching)") %
                t.x % t.y;
            continue;
        }
        // The job set is fresh for each tile and merged afterwards, while existingJobs is shared
        // by the whole loop, which lets a later tile reuse the jobs of an earlier one.
        thread::JobSet jobs;
        result.push_back(createTileJobs(source, t.x, t.y, jobs, existingJobs));
        requestJobs.insert(jobs.begin(), jobs.end());
    }
    return result;
}

} // namespace

std::vector<TileSupplier> createTileJobsForTiles(ImageSource& source, const std::vector<math::Vec2i>& tiles,
                                                 thread::JobSet& requestJobs, thread::JobQueue::Set& existingJobs,
                                                 std::uint64_t expectedVersion, bool* outOfDate)
{
    ORU_ASSERT(outOfDate != 0);
    bool local = false;
    if (!outOfDate)
        outOfDate = &local;
    std::vector<TileSupplier> result;
    // One locked call covers the version check and the creation of the jobs, so the tiles of a
    // request are built against the same version.
    source.runWithInputsLocked(util::Function0<void>([&]() {
        result = createForTiles(source, tiles, requestJobs, existingJobs, expectedVersion, outOfDate, true);
    }));
    return result;
}

std::vector<TileSupplier> createTileJobsForTilesUnlocked(ImageSource& source, const std::vector<math::Vec2i>& tiles,
                                                         thread::JobSet& requestJobs,
                                                         thread::JobQueue::Set& existingJobs,
                                                         std::uint64_t expectedVersion, bool* outOfDate)
{
    ORU_ASSERT(outOfDate != 0);
    bool local = false;
    return createForTiles(source, tiles, requestJobs, existingJobs, expectedVersion, outOfDate ? outOfDate : &local,
                          false);
}

} // namespace oru::imaging
