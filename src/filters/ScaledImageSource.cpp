/*
 * Serves a reduced image tile by tile, computing a tile only when it is asked for. The constructor
 * fixes the two scale factors and decides whether any reduction is needed, and the later calls
 * follow that choice. requestTiles answers from the tile cache and hands the rest to the image or
 * to the base class. createTileJobs queues the work as a chain: source tile jobs, then a scale
 * job, then a job for the cache. Version numbers tie cached tiles and queued jobs to the state
 * they were made for.
 */
#include "filters/ScaledImageSource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "assert/Assert.h"
#include "filters/TileScaleJob.h"
#include "imaging/Image.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/ImagingException.h"
#include "imaging/TileCache.h"
#include "imaging/TileJobCreation.h"

namespace oru::filtering {

using imaging::ImageTile;
using imaging::TileLayout;
using imaging::TileSupplier;
using math::Recti;
using math::Vec2i;

namespace {

const char* const JobName = "ScaledImageSource";

// Returns scaledSize unchanged so that the check can stand in the base-class initializer, where a
// refused size throws before there is an object to destroy. The image's own size is accepted: 1000
// x 800 may be shown at 1000 x 800, but not at 1001 x 800.
Vec2i checkedSize(const util::SharedPtr<imaging::Image>& source, Vec2i scaledSize, Vec2i tileSize)
{
    if (!source || !source->source())
        throw imaging::ImagingException(0, "Scaled image source: no image to scale");
    const Vec2i size = source->size();
    const Vec2i& _scaledSize = scaledSize;
    const util::SharedPtr<imaging::Image>& _source = source;
    ORU_ASSERT(_scaledSize.x <= _source->size().x && _scaledSize.y <= _source->size().y);
    // Only reductions are defined, and an empty size has no tile layout.
    if (scaledSize.x <= 0 || scaledSize.y <= 0 || scaledSize.x > size.x || scaledSize.y > size.y || tileSize.x <= 0 ||
        tileSize.y <= 0)
        throw imaging::ImagingException(0, "Scaled image source: cannot show " + std::to_string(size.x) + " x " +
                                               std::to_string(size.y) + " at " + std::to_string(scaledSize.x) +
                                               " x " + std::to_string(scaledSize.y) + " in tiles of " +
                                               std::to_string(tileSize.x) + " x " + std::to_string(tileSize.y));
    return scaledSize;
}

// The lambda holds its own copy of the pointer, so the supplier can be called after the caller's
// variable is gone.
TileSupplier supplierOf(const ImageTile::Ptr& tile)
{
    return TileSupplier([tile] { return tile; });
}

} // namespace

ScaledImageSource::ScaledImageSource(const util::SharedPtr<imaging::Image>& source, Vec2i scaledSize, Vec2i tileSize)
    : ImageSource(checkedSize(source, scaledSize, tileSize), source->source()->pixelFormat()),
      _layout(scaledSize, tileSize, Vec2i(0, 0), scaledSize), _source(source), _scaledSize(scaledSize)
{
    const Vec2i size = source->size();
    // The origins are not compared: an image off the tile corners still passes through.
    if (scaledSize == size)
        _passThrough = source->tileLayout().tileSize == tileSize;
    // Scaled size over image size: 1000 pixels shown as 300 give 0.3, and dividing by it leads
    // back to source pixels. Each axis has its own factor because the two need not shrink alike.
    _scaleX = static_cast<double>(scaledSize.x) / static_cast<double>(size.x);
    _scaleY = static_cast<double>(scaledSize.y) / static_cast<double>(size.y);
    // Baseline for pass-through versions: if the image's source stands at 7 now, a tile it later
    // delivers with version 9 is reported by requestTiles as 2.
    _sourceVersion = source->source()->version();
    // The outdate walk reaches this source through its input's dependents query, so both are
    // outdated together.
    ImageSource* self = this;
    // The lambda holds a plain pointer, so the connection does not keep this source alive. The
    // destructor must therefore disconnect, or the query would call into a destroyed object.
    _sourceConnection = source->source()->dependentsQuery().connect(util::Function1<void, imaging::ImageSourceList* const&>(
        [self](imaging::ImageSourceList* const& list) { self->appendToDependents(list); }));
}

ScaledImageSource::~ScaledImageSource()
{
    // Disconnected while _source still holds the image: the connection leads to a query of the
    // image's source, and _source may be the last thing keeping that alive.
    if (_sourceConnection.connected())
        _sourceConnection.disconnect();
    _source.reset();
}

imaging::ImageSource::Ptr ScaledImageSource::create(const util::SharedPtr<imaging::Image>& source, Vec2i scaledSize,
                                                    Vec2i tileSize)
{
    return (new ScaledImageSource(source, scaledSize, tileSize))->selfPointer();
}

TileLayout ScaledImageSource::tileLayout() const
{
    // In pass-through the image's own layout counts, because only the tile sizes were compared.
    // Its origin may differ from that of _layout, and tile indexes are handed on to the image
    // unchanged.
    return _passThrough ? _source->tileLayout() : _layout;
}

void ScaledImageSource::collectInputSources(imaging::ImageSourceList& sources)
{
    sources.push_back(_source->source());
}

// With 1000 pixels shown as 300, columns 100 to 200 come from 333.3 to 666.7 and give 333 to 667.
// The next tile starts at 666, so neighbouring tiles share a source column.
Recti ScaledImageSource::computeSourceRect(const Recti& rect) const
{
    const Vec2i size = _source->size();
    const auto x0 = static_cast<std::int32_t>(std::floor(rect.mins.x / _scaleX));
    const auto y0 = static_cast<std::int32_t>(std::floor(rect.mins.y / _scaleY));
    const auto x1 = static_cast<std::int32_t>(std::ceil(rect.maxs.x / _scaleX));
    const auto y1 = static_cast<std::int32_t>(std::ceil(rect.maxs.y / _scaleY));
    // The division can land just past the right and bottom edges.
    return Recti(Vec2i(std::max(x0, 0), std::max(y0, 0)), Vec2i(std::min(x1, size.x), std::min(y1, size.y)));
}

void ScaledImageSource::collectSourceTiles(const Recti& rect, std::vector<Vec2i>& tiles, Vec2i& mins, Vec2i& maxs) const
{
    tiles.clear();
    _source->tileLayout().tilesInRect(computeSourceRect(rect), tiles, false);
    mins = Vec2i(INT_MAX, INT_MAX);
    maxs = Vec2i(0, 0);
    for (const Vec2i& t : tiles) {
        mins = Vec2i(std::min(mins.x, t.x), std::min(mins.y, t.y));
        maxs = Vec2i(std::max(maxs.x, t.x), std::max(maxs.y, t.y));
    }
    // The tiles must fill their bounding rectangle without gaps or repeats: columns 2 to 4 and
    // rows 1 to 2 need 3 * 2 = 6 tiles. createTileJobs sizes its grid from mins and maxs and fills
    // one cell per tile.
    ORU_ASSERT(static_cast<size_t>((maxs.x - mins.x + 1) * (maxs.y - mins.y + 1)) == tiles.size());
}

void ScaledImageSource::requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles,
                                     bool fastFallback, imaging::TileVersionGrid* versions,
                                     const imaging::RequestHandleCallback& onHandle)
{
    const TileLayout layout = tileLayout();
    const auto cols = static_cast<std::uint64_t>(std::max(layout.tileCount.x, 0));
    const auto rows = static_cast<std::uint64_t>(std::max(layout.tileCount.y, 0));
    grid = imaging::ImageTileGrid(cols, rows);
    if (versions)
        *versions = imaging::TileVersionGrid(cols, rows);

    const std::uint64_t current = version();
    imaging::TileIndexSet pending;
    for (const Vec2i& t : tiles) {
        if (!grid.contains(t.x, t.y))
            continue;
        std::uint64_t stored = 0;
        ImageTile::Ptr tile = imaging::TileCache::findAnyVersion(this, tileRect(t.x, t.y), &stored);
        // With fastFallback a tile of any version will do, and so will none: the cell is then null
        // with version 0 and no work is started. Otherwise only a tile of the current version
        // counts, and an outdated one is made anew.
        if (fastFallback || (tile && stored == current)) {
            if (versions)
                (*versions)(t.x, t.y) = tile ? stored : 0;
            grid(t.x, t.y) = tile;
        } else {
            pending.insert(t);
        }
    }
    if (pending.empty())
        return;

    imaging::ImageTileGrid finished;
    imaging::TileVersionGrid finishedVersions;
    if (_passThrough) {
        // The image takes the indexes as they are. createTileJobs talks to the image's source
        // instead and has to add the tile offset itself.
        _source->requestTiles(finished, pending, false, &finishedVersions, onHandle);
        // The source's versions in this source's numbering.
        for (const Vec2i& t : pending)
            if (finishedVersions.contains(t.x, t.y))
                finishedVersions(t.x, t.y) -= _sourceVersion;
    } else {
        ImageSource::requestTiles(finished, pending, false, &finishedVersions, onHandle);
    }
    // A tile that was not delivered leaves its cell null, so callers must test each cell before
    // use.
    for (const Vec2i& t : pending) {
        const bool present = finished.contains(t.x, t.y) && finished(t.x, t.y);
        ORU_ASSERT_MSG(present, "finished(it->x, it->y)");
        if (!present)
            continue;
        grid(t.x, t.y) = finished(t.x, t.y);
        if (versions)
            (*versions)(t.x, t.y) = finishedVersions(t.x, t.y);
    }
}

TileSupplier ScaledImageSource::createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& dependencies,
                                               thread::JobQueue::Set& queue)
{
    const Recti rect = tileRect(column, row);
    if (ImageTile::Ptr cached = imaging::findCachedTileLocked(*this, rect))
        return supplierOf(cached);
    const std::uint64_t current = imaging::versionLocked(*this);
    imaging::ImageSource& input = *_source->source();
    const Vec2i offset = _source->tileOffset();

    if (_passThrough) {
        util::SharedPtr<imaging::TileNotifyJob> notify(new imaging::TileNotifyJob);
        notify->targetImage = sharedFromThis();
        notify->version = current;
        notify->pos = Vec2i(column, row);
        notify->setName(JobName);
        // The job is filled in before the lookup because findEqual gets it for comparison. If the
        // queue already holds an equal one, the caller waits for that and reads its tile later,
        // instead of having the tile made twice.
        if (thread::DependentJobPtr held = thread::JobQueue::findEqual(queue, *notify)) {
            dependencies.insert(held);
            auto heldNotify = util::dynamicPointerCast<imaging::TileNotifyJob>(held);
            return TileSupplier([heldNotify] { return heldNotify ? heldNotify->getTile() : ImageTile::Ptr(); });
        }
        // Jobs of the input are gathered in a set of their own rather than in the caller's
        // dependencies; linkFinishJob receives both sets.
        thread::JobSet inputJobs;
        const TileSupplier tile = imaging::createTileJobs(input, column + offset.x, row + offset.y, inputJobs, queue);
        return imaging::linkFinishJob(notify, inputJobs, tile, dependencies, queue);
    }

    util::SharedPtr<imaging::TileCacheJob> cacheJob(new imaging::TileCacheJob);
    cacheJob->targetImage = sharedFromThis();
    ORU_ASSERT_MSG(cacheJob->targetImage, "cacheJob.targetImage");
    cacheJob->version = current;
    cacheJob->pos = Vec2i(column, row);
    cacheJob->rect = rect;
    cacheJob->setName(JobName);
    cacheJob->setGpuFlag(false);
    cacheJob->setSecondFlag(false);
    // Looked up before any scale or source tile job is created, so a tile already on its way costs
    // no further jobs.
    if (thread::DependentJobPtr held = thread::JobQueue::findEqual(queue, *cacheJob)) {
        dependencies.insert(held);
        auto heldCache = util::dynamicPointerCast<imaging::TileNotifyJob>(held);
        return TileSupplier([heldCache] { return heldCache ? heldCache->getTile() : ImageTile::Ptr(); });
    }

    auto* job = new TileScaleJob;
    job->targetImage = sharedFromThis();
    ORU_ASSERT_MSG(job->targetImage, "job->targetImage");
    job->version = current;
    job->region = rect;
    job->destinationIsGpu = false;
    job->setName(JobName);
    std::vector<Vec2i> tiles;
    Vec2i mins, maxs;
    collectSourceTiles(rect, tiles, mins, maxs);
    job->sourceTileGrid.resize(static_cast<std::uint64_t>(maxs.x - mins.x + 1),
                               static_cast<std::uint64_t>(maxs.y - mins.y + 1));
    job->sourceTilesOffset = mins;
    // The scale job sees only its small grid, so its rectangle is counted from the corner of the
    // grid's first tile. With tiles of 256 starting at 0, source columns 333 to 667 lie in tiles 1
    // and 2; the corner is 256 and the rectangle becomes 77 to 411.
    const Vec2i corner = _source->tileLayout().tileRect(mins.x, mins.y).mins;
    const Recti sourceRect = computeSourceRect(rect);
    job->sourceRect = Recti(sourceRect.mins - corner, sourceRect.maxs - corner);
    thread::JobSet inputJobs;
    // The cells receive suppliers, not pixels. The jobs behind them become dependencies of the
    // scale job below, so that it runs after its source tiles are ready.
    for (const Vec2i& t : tiles)
        job->sourceTileGrid(static_cast<std::uint64_t>(t.x - mins.x), static_cast<std::uint64_t>(t.y - mins.y)) =
            imaging::createTileJobs(input, t.x + offset.x, t.y + offset.y, inputJobs, queue);
    for (const thread::DependentJobPtr& d : inputJobs)
        job->addDependency(d);
    // From here on only the pointer returned by insert is used, both for the dependency and for
    // the result, and the raw job pointer is left alone.
    const thread::DependentJobPtr heldScale = thread::JobQueue::insert(queue, job);
    auto scale = util::dynamicPointerCast<TileScaleJob>(heldScale);
    // The supplier shares ownership of the scale job, which keeps its result reachable until the
    // cache job has fetched it.
    const TileSupplier result([scale] { return scale ? scale->getResult() : ImageTile::Ptr(); });
    return imaging::linkFinishJob(cacheJob, thread::JobSet{heldScale}, result, dependencies, queue);
}

} // namespace oru::filtering
