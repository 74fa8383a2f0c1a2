/*
 * Tile requests, region assembly and change tracking for an image in a graph of sources. Requests
 * go through requestTiles, which either reads the cache or hands the work to the source's
 * executor; getTile and createTileFromRegion build on it, and the latter joins tiles with
 * copyTileRegion. Changes travel the other way: outdate walks from a source to its dependents,
 * while runWithInputsLocked walks from a source to its inputs. Both walks share nextUnvisited, and
 * the version mutex of each source guards its version and its caching flag. An owner has to be set
 * up through selfPointer first, because the walks and the requests start from sharedFromThis.
 */
#include "imaging/ImageSource.h"

#include <algorithm>
#include <memory>
#include <set>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageDataOps.h"
#include "imaging/TileCache.h"
#include "imaging/TileJobCreation.h"
#include "imaging/TileRequestTaskMerger.h"
#include "thread/JobScoreFunction.h"

namespace oru::imaging {

using math::Recti;
using math::Vec2i;

namespace {

// Written at start-up before any source uses them.
Vec2i s_cpuTileSize(256, 256);
Vec2i s_gpuTileSize(1024, 1024);
Vec2i s_maxTextureSize(1024, 1024);

// Takes the next unvisited source from the back of the work list; null when none is left.
ImageSource::Ptr nextUnvisited(ImageSourceList& work, const std::set<ImageSource*>& visited)
{
    // The list may hold nulls and the same source several times, since callers append without
    // checking. Both are dropped here, when they are popped, and taking from the back makes the
    // walk depth-first.
    while (!work.empty()) {
        ImageSource::Ptr next = work.back();
        work.pop_back();
        if (next && !visited.count(next.get()))
            return next;
    }
    return {};
}

} // namespace

// No owner exists yet at this point: sharedFromThis gives null until selfPointer has run.
ImageSource::ImageSource(const Vec2i& size, PixelFormat pixelFormat)
    : _tileRequestExecutor(TileRequestTaskMerger::create()), _size(size), _pixelFormat(pixelFormat)
{
}

// The cache is keyed by the source's address, which a later source may reuse.
ImageSource::~ImageSource() { TileCache::removeSource(this); }

util::Signal<ImageSource::JobsCreated>& ImageSource::tileJobsCreated()
{
    // Created on the first call, so code that connects during static initialisation still finds a
    // constructed signal.
    static util::Signal<JobsCreated> signal;
    return signal;
}

util::Signal<ImagingException>& ImageSource::tileRequestFailed() { return TileRequestTaskMerger::tileRequestFailed(); }

TileSupplier ImageSource::createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                         thread::JobQueue::Set& existingJobs)
{
    return createBaseTileJobs(*this, column, row, requestJobs, existingJobs);
}

util::SharedPtr<RequestHandle> ImageSource::requestTilesWithCallback(
    const TileIndexSet& tiles, const util::SharedPtr<thread::JobScoreFunction>& scoreFunction,
    const TileCallback& tileCallback, const ProgressCallback& progressCallback)
{
    return _tileRequestExecutor->requestTilesWithCallback(sharedFromThis(), tiles, scoreFunction, tileCallback,
                                                          progressCallback);
}

std::uint64_t ImageSource::version() const
{
    // outdate raises the version under this mutex, possibly on another thread.
    sync::ScopedLock lock(_versionMutex);
    return _version;
}

Vec2i ImageSource::cpuTileSize() { return s_cpuTileSize; }

Vec2i ImageSource::gpuTileSize()
{
    // The limit is applied on reading, per axis, so the two setters may be called in either order.
    // A GPU tile size of 2048 x 512 with a texture limit of 1024 x 1024 gives 1024 x 512.
    return Vec2i(std::min(s_gpuTileSize.x, s_maxTextureSize.x), std::min(s_gpuTileSize.y, s_maxTextureSize.y));
}

void ImageSource::setCpuTileSize(const Vec2i& size) { s_cpuTileSize = size; }
void ImageSource::setGpuTileSize(const Vec2i& size) { s_gpuTileSize = size; }
void ImageSource::setMaxTextureSize(const Vec2i& size) { s_maxTextureSize = size; }
Vec2i ImageSource::maxTextureSize() { return s_maxTextureSize; }

ImageSource::Ptr ImageSource::selfPointer()
{
    ORU_ASSERT(_selfRef.isNull());
    // With an owner already present its pointer is shared, rather than starting a second ownership
    // from the raw pointer.
    if (!_selfRef.isNull())
        return sharedFromThis();
    Ptr self(this);
    // The member is a weak reference, as an owning one would keep the source alive for good. The
    // caller must therefore keep the returned pointer.
    _selfRef = self;
    return self;
}

// The base reads from no other source. An override appends its inputs, duplicates allowed, and may
// be called while the version mutexes of the graph are held.
void ImageSource::collectInputSources(ImageSourceList&) {}

ImageTile::Ptr ImageSource::computeTile(std::int32_t, std::int32_t)
{
    // Reached when a source overrides neither this method nor the job creation that leads to it.
    ORU_ASSERT(false);
    return {};
}

Recti ImageSource::tileRect(std::int32_t column, std::int32_t row) const
{
    // Tiles at the right and bottom edges shrink to the image: 300 pixels in tiles of 256,
    // starting at 0, give column 1 the range 256 to 300.
    return tileLayout().tileRect(column, row) & Recti(_size);
}

void ImageSource::appendToDependents(ImageSourceList* list)
{
    if (list)
        list->push_back(sharedFromThis());
}

void ImageSource::outdate()
{
    // Versions are raised across the whole graph before any listener hears of it. If A is read by
    // B and C, and both are read by D, then D is appended twice but raised once; with B appended
    // before C, the visiting order is A, C, D, B.
    std::set<ImageSource*> visited;
    ImageSourceList order;
    ImageSourceList work;
    Ptr current = sharedFromThis();
    while (current) {
        {
            // Held for the increment alone, so the dependents query below runs without this mutex.
            sync::ScopedLock lock(current->_versionMutex);
            ++current->_version;
        }
        if (!visited.count(current.get())) {
            visited.insert(current.get());
            order.push_back(current);
            current->_dependentsQuery.emit(&work);
        }
        current = nextUnvisited(work, visited);
    }
    // The list owns its sources, so each one lives until it has been notified. A listener that
    // reads versions here finds the raised ones.
    for (const Ptr& s : order)
        s->_outdated.emit();
}

void ImageSource::runWithInputsLocked(const util::Function0<void>& fn)
{
    // The mutexes are taken in one order for every caller, by address: taken in the order of each
    // caller's walk, two graphs sharing sources could each hold a mutex that the other waits for.
    // Inputs are fixed but for proxies, which may change their image until the locks are held: the
    // graph is walked again under them and locked afresh if it changed.
    const auto graph = [self = sharedFromThis()] {
        std::set<ImageSource*> visited;
        ImageSourceList work;
        ImageSourceList all; // keeps every source alive while its mutex is held
        for (Ptr current = self; current; current = nextUnvisited(work, visited)) {
            if (visited.insert(current.get()).second) {
                all.push_back(current);
                current->collectInputSources(work);
            }
        }
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // comparison does not promise. Sorting also makes two walks over the same sources compare
        // equal, whatever order they were found in.
        std::sort(all.begin(), all.end(), [](const Ptr& a, const Ptr& b) { return std::less<>()(a.get(), b.get()); });
        return all;
    };
    ImageSourceList held = graph();
    for (;;) {
        std::vector<std::unique_ptr<sync::ScopedLock>> locks;
        locks.reserve(held.size());
        for (const Ptr& source : held)
            locks.emplace_back(new sync::ScopedLock(source->_versionMutex));
        // Walked a second time with the mutexes held, to learn whether the locked set is still the
        // real one.
        ImageSourceList now = graph();
        if (now == held) {
            fn();
            // First locked, first released.
            for (auto& l : locks)
                l->unlock();
            return;
        }
        // Released before the old list is replaced: the locks refer to mutexes inside sources
        // which that list may be the last to own.
        locks.clear();
        held = std::move(now);
    }
}

void ImageSource::setTileCaching(bool enable)
{
    // The flags of the source and all its inputs change under one set of locks. Dependents are
    // left as they are.
    runWithInputsLocked(util::Function0<void>([this, enable] {
        std::set<ImageSource*> visited;
        ImageSourceList work{sharedFromThis()};
        // Indexing is needed because collectInputSources appends to the list during the loop; a
        // reallocation would invalidate iterators, and for the same reason the element is copied.
        for (std::size_t i = 0; i < work.size(); ++i) {
            const Ptr s = work[i];
            if (!s || visited.count(s.get()))
                continue;
            visited.insert(s.get());
            // A source that reports it does not cache stays off even when caching is enabled.
            s->_useTileCache = enable && s->cachesTiles();
            s->collectInputSources(work);
        }
    }));
}

void ImageSource::cancelAllTileRequests() { _tileRequestExecutor->cancelAll(); }

bool ImageSource::tileCaching() const
{
    sync::ScopedLock lock(_versionMutex);
    return _useTileCache;
}

ImageTile::Ptr ImageSource::getTile(std::int32_t column, std::int32_t row, bool fast_fallback, std::uint64_t* version,
                                    const RequestHandleCallback& onHandle)
{
    const TileLayout layout = tileLayout();
    if (column < 0 || row < 0 || column >= layout.tileCount.x || row >= layout.tileCount.y)
        return {};
    ImageTileGrid requested;
    TileVersionGrid versions;
    // The version grid is requested only if the caller wants a version.
    requestTiles(requested, TileIndexSet{Vec2i(column, row)}, fast_fallback, version ? &versions : nullptr, onHandle);
    // An empty tile means the request was cancelled (the editor closing) or outdated by a newer change;
    // the executor itself checks that a request which finished filled every tile.
    const bool reaches = requested.contains(column, row);
    ORU_ASSERT(requested.size().x >= column && requested.size().y >= row);
    if (!reaches)
        return {};
    // The caller's variable is left untouched when no version came back, so it should be
    // initialised beforehand.
    if (version && versions.contains(column, row))
        *version = versions(column, row);
    return requested(column, row);
}

void ImageSource::requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback,
                               TileVersionGrid* versions, const RequestHandleCallback& onHandle)
{
    // This path reads the cache and creates no request, so onHandle is not called and cells may
    // stay empty.
    if (fastFallback) {
        getCachedTiles(*this, tiles, &grid, versions);
        return;
    }
    const Ptr self = sharedFromThis();
    if (!ORU_VERIFY(self)) {
        // Not yet owned: nothing may hold it in a task, so only the grids are sized.
        const TileLayout layout = tileLayout();
        // Negative counts are raised to 0 first; converted to unsigned, -1 would become an
        // enormous grid size.
        grid.resize(static_cast<std::uint64_t>(std::max(layout.tileCount.x, 0)),
                    static_cast<std::uint64_t>(std::max(layout.tileCount.y, 0)));
        if (versions)
            versions->resize(grid.columns(), grid.rows());
        return;
    }
    // The owning pointer is passed along, so the executor can keep the source alive while its jobs
    // run.
    _tileRequestExecutor->requestTiles(self, tiles, util::SharedPtr<thread::JobScoreFunction>(new thread::DFSOrderScoreFunction),
                                       onHandle, &grid, versions);
}

// Tries three ways in turn: a cached tile for exactly this rectangle, a single grid tile that
// matches it, and finally a new tile copied together from all the tiles it touches.
ImageTile::Ptr ImageSource::createTileFromRegion(const Recti& rect, bool fastFallback, const RequestHandleCallback& onHandle)
{
    // One version for the whole operation: an outdate while copying must not make the result look current.
    std::uint64_t v = 0;
    bool useCache = false;
    {
        sync::ScopedLock lock(_versionMutex);
        v = _version;
        useCache = _useTileCache;
    }
    if (useCache)
        if (ImageTile::Ptr cached = TileCache::find(this, rect, v))
            return cached;
    const TileLayout L = tileLayout();
    const Vec2i c(floor_div(rect.mins.x - L.origin.x, L.tileSize.x), floor_div(rect.mins.y - L.origin.y, L.tileSize.y));
    // The comparison uses the clipped rectangle, so a narrow edge tile also matches when exactly
    // its visible part is asked for.
    if (tileRect(c.x, c.y) == rect) {
        ImageTile::Ptr tile = getTile(c.x, c.y, fastFallback, nullptr, onHandle);
        if (!tile)
            ORU_LOG(debug::LogDebug, "ImageSource::createTileFromRegion() was cancelled!, return NULL tile!");
        ORU_ASSERT(!tile || tile->valid());
        return tile;
    }
    TileIndexSet needed;
    L.tilesInRect(rect, needed);
    ImageTileGrid imageTiles;
    requestTiles(imageTiles, needed, fastFallback, nullptr, onHandle);
    // Every needed tile must be present before copying starts, because copyTileRegion skips
    // missing tiles and would leave gaps in the result.
    for (auto it = needed.begin(); it != needed.end(); ++it) {
        if (!(it->x < (int)imageTiles.columns() && it->y < (int)imageTiles.rows())) {
            ORU_ASSERT(it->x < (int)imageTiles.columns() && it->y < (int)imageTiles.rows());
            return {};
        }
        if (!imageTiles(it->x, it->y)) {
            ORU_LOG(debug::LogDebug, "ImageSource::createTileFromRegion() was cancelled!, return NULL tile!");
            return {};
        }
    }
    TileSupplierGrid suppliers(imageTiles.columns(), imageTiles.rows());
    for (std::uint64_t y = 0; y < imageTiles.rows(); ++y)
        for (std::uint64_t x = 0; x < imageTiles.columns(); ++x) {
            ImageTile::Ptr t = imageTiles(x, y);
            // The tiles are finished already, but copyTileRegion expects suppliers. Each closure
            // holds its own pointer to the tile; cells that were not requested yield null.
            suppliers(x, y) = TileSupplier([t] { return t; });
        }
    ImageTile::Ptr dstTile = ImageTile::create(Vec2i(rect.width(), rect.height()), _pixelFormat, _tileParams);
    if (Recti(_size).contains(rect)) {
        copyTileRegion(dstTile, L, rect, Vec2i(0, 0), suppliers, Vec2i(0, 0), false, false);
    } else {
        // Outside the image the border strip repeats in its own order (not mirrored).
        const std::int32_t xs[4] = {rect.mins.x, std::max(rect.mins.x, 0), std::min(rect.maxs.x, _size.x), rect.maxs.x};
        // With the column limits above, this cuts the rectangle into up to nine pieces, the middle
        // one lying inside the image. A side that does not stick out gives an empty piece, which
        // is skipped.
        const std::int32_t ys[4] = {rect.mins.y, std::max(rect.mins.y, 0), std::min(rect.maxs.y, _size.y), rect.maxs.y};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                Recti piece(Vec2i(xs[i], ys[j]), Vec2i(xs[i + 1], ys[j + 1]));
                if (piece.empty())
                    continue;
                Recti src = piece;
                // Slides a piece that lies outside back over the image, keeping its length. For a
                // size of 100, the piece 100 to 120 reads from 80 to 100, and -10 to 0 reads from
                // 0 to 10.
                auto shift = [](std::int32_t& lo, std::int32_t& hi, std::int32_t size) {
                    if (hi > size) {
                        lo -= hi - size;
                        hi = size;
                    }
                    if (lo < 0) {
                        hi -= lo;
                        lo = 0;
                    }
                };
                shift(src.mins.x, src.maxs.x, _size.x);
                shift(src.mins.y, src.maxs.y, _size.y);
                copyTileRegion(dstTile, L, src, piece.mins - rect.mins, suppliers, Vec2i(0, 0), false, false);
            }
    }
    ORU_ASSERT(dstTile->valid());
    // Stored under the version read at the start, not the present one.
    if (useCache)
        TileCache::insert(dstTile, this, rect, v);
    return dstTile;
}

void copyTileRegion(const ImageTile::Ptr& dst, const TileLayout& srclayout, const Recti& srcrect, const Vec2i& dstoffset,
                    const TileSupplierGrid& sourceTiles, const Vec2i& sourceTilesOffset, bool hflip, bool vflip)
{
    const Recti dstrect(dstoffset, dstoffset + Vec2i(srcrect.width(), srcrect.height()));
    // The target area must fit the destination tile, and the source area must lie within the
    // image; callers split or shift their rectangles beforehand.
    ORU_ASSERT((dstrect & Recti(dst->size())) == dstrect);
    ORU_ASSERT((srcrect & Recti(srclayout.imageSize)) == srcrect);
    const Vec2i start(floor_div(srcrect.mins.x - srclayout.origin.x, srclayout.tileSize.x),
                      floor_div(srcrect.mins.y - srclayout.origin.y, srclayout.tileSize.y));
    // The end index is exclusive. With tiles of 256 from origin 0, a right edge of 512 gives 511 /
    // 256 + 1 = 2; without the -1 a third column with no overlap would be visited.
    const Vec2i end(floor_div(srcrect.maxs.x - 1 - srclayout.origin.x, srclayout.tileSize.x) + 1,
                    floor_div(srcrect.maxs.y - 1 - srclayout.origin.y, srclayout.tileSize.y) + 1);
    ORU_ASSERT(start.x >= sourceTilesOffset.x && end.x <= sourceTilesOffset.x + (int)sourceTiles.columns());
    ORU_ASSERT(start.y >= sourceTilesOffset.y && end.y <= sourceTilesOffset.y + (int)sourceTiles.rows());
    const unsigned flags = (hflip ? HFlip : 0u) | (vflip ? VFlip : 0u);
    for (std::int32_t y = start.y; y < end.y; ++y)
        for (std::int32_t x = start.x; x < end.x; ++x) {
            const Recti tr = srclayout.tileRect(x, y);
            const Recti overlap = tr & srcrect;
            if (!ORU_VERIFY(!overlap.empty()))
                continue;
            const std::int32_t stx = x - sourceTilesOffset.x, sty = y - sourceTilesOffset.y;
            if (!ORU_VERIFY(stx >= 0 && stx < (int)sourceTiles.columns()) ||
                !ORU_VERIFY(sty >= 0 && sty < (int)sourceTiles.rows()) || !ORU_VERIFY(sourceTiles(stx, sty)))
                continue;
            // The supplier is called here, once per overlapping tile; a null result leaves that
            // part of the destination unwritten.
            ImageTile::Ptr tile = sourceTiles(stx, sty)();
            if (!tile)
                continue;
            // The overlap in the tile's own coordinates, as the copy reads from the tile and not
            // from the image.
            const Recti piece(overlap.mins - tr.mins, overlap.maxs - tr.mins);
            // A flip mirrors where each piece lands, while the flags mirror the pixels within it.
            // For a source range of 0 to 300 flipped horizontally, the piece 0 to 256 lands at 300
            // - 256 = 44 and the piece 256 to 300 lands at 0.
            const Vec2i place(hflip ? srcrect.maxs.x - overlap.maxs.x : overlap.mins.x - srcrect.mins.x,
                              vflip ? srcrect.maxs.y - overlap.maxs.y : overlap.mins.y - srcrect.mins.y);
            dst->copyRegionFrom(tile, piece, place + dstoffset, flags);
        }
}

} // namespace oru::imaging
