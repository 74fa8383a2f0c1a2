/*
 * Serves the tiles of an embedded image under the proxy's own version and layout. The two versions
 * are tied by one rule, proxy version = embedded source version + _deltaVersion, which
 * construction, setImage and outdate each re-establish and requestTiles uses to judge embedded
 * tiles. Requests try the proxy's cached tiles, then those the embedded image has at hand, and
 * then go to the base for jobs. _mutex guards the embedded image, delta and layout; it is held
 * briefly to copy them, and version mutexes are never taken inside it.
 */
#include "imaging/ImageProxy.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/TileJobCreation.h"

namespace oru::imaging {

using math::Recti;
using math::Vec2i;

namespace {

// The delta is widened with its sign first, so a negative one subtracts through unsigned
// wrap-around: version 10 with delta -3 gives 7.
std::uint64_t withDelta(std::uint64_t version, std::int32_t delta)
{
    return version + static_cast<std::uint64_t>(static_cast<std::int64_t>(delta));
}

} // namespace

ImageProxy::ImageProxy(const util::SharedPtr<Image>& image, bool cacheTiles)
    : ImageSource(image ? image->size() : Vec2i(0, 0),
                  image && image->source() ? image->source()->pixelFormat() : PfInvalid),
      _embedded(image), _cacheTiles(cacheTiles)
{
    // An image with a source is a precondition: the request methods use _embedded without testing
    // it.
    ORU_ASSERT(image && image->source());
    // A member of the base class, so it can't be set in the initializer list.
    _useTileCache = cacheTiles;
    _refreshConnection = _outdated.connect(util::Function0<void>([this] { refreshLayout(); }));
    if (_embedded && _embedded->source()) {
        connectTo(_embedded);
        // Makes the embedded source's present version correspond to proxy version 0: at version 7
        // the delta is -7, and 7 - 7 = 0.
        _deltaVersion = static_cast<std::int32_t>(-static_cast<std::int64_t>(_embedded->source()->version()));
        _layout = layoutFor(*_embedded);
    }
}

// Both handlers capture a bare this, so they must be gone before the object is. _connection is
// tested because it stays unconnected when the constructor got no usable image.
ImageProxy::~ImageProxy()
{
    if (_connection.connected())
        _connection.disconnect();
    _refreshConnection.disconnect();
}

// Lets the embedded source reach this proxy when it gathers its dependents. setImage drops the
// previous connection first, so that a replaced source no longer lists the proxy.
void ImageProxy::connectTo(const util::SharedPtr<Image>& image)
{
    _connection = image->source()->dependentsQuery().connect(
        util::Function1<void, ImageSourceList* const&>([this](ImageSourceList* const& l) { appendToDependents(l); }));
}

// Moves the source's tile grid into the coordinates of the image's subrect. With subrect.mins.x =
// 100, a tile border at 256 in the source lies at 156 here. Column and row are later passed to the
// embedded image unchanged, so both must number their tiles alike.
TileLayout ImageProxy::layoutFor(const Image& image)
{
    const TileLayout l = image.source()->tileLayout();
    TileLayout own(image.size(), l.tileSize, l.origin - image.subrect().mins, l.sourceSize);
    own.normalizeOrigin();
    return own;
}

util::SharedPtr<Image> ImageProxy::image() const
{
    sync::ScopedLock lock(_mutex);
    return _embedded;
}

std::int32_t ImageProxy::deltaVersion() const
{
    sync::ScopedLock lock(_mutex);
    return _deltaVersion;
}

void ImageProxy::setImage(const util::SharedPtr<Image>& image)
{
    ORU_ASSERT(image);
    if (!image || !image->source())
        return;
    {
        sync::ScopedLock lock(_mutex);
        // Setting the same image again changes nothing, not even the version.
        if (image.get() == _embedded.get())
            return;
    }
    // The outdate walk calls refreshLayout, which takes the mutex.
    outdate();
    // Versions are read before the mutex is taken: job creation takes the version mutexes first
    // and then this one (collectInputSources).
    const std::int32_t delta = static_cast<std::int32_t>(version() - image->source()->version());
    sync::ScopedLock lock(_mutex);
    if (_connection.connected())
        _connection.disconnect();
    // The size was fixed at construction, so a replacement has to match it.
    ORU_ASSERT(size() == image->size());
    _embedded = image;
    // Computed after outdate raised the proxy's version: with the proxy at 4 and the new source at
    // 9 the delta is -5, so tiles of version 9 count as version 4.
    _deltaVersion = delta;
    connectTo(image);
    // The refresh during the outdate walk still saw the old image, so the layout is derived again
    // here.
    _layout = layoutFor(*image);
}

void ImageProxy::outdate()
{
    // Runs without _mutex, because refreshLayout is called during the walk and locks it.
    ImageSource::outdate();
    util::SharedPtr<Image> embedded;
    std::int32_t delta;
    {
        sync::ScopedLock lock(_mutex);
        // Only the proxy's version has risen, so the offset grows by one: embedded 5 and delta -5
        // gave 0, and delta -4 now gives 1.
        delta = ++_deltaVersion;
        embedded = _embedded;
    }
    // Checked without the mutex, which must not be held while version mutexes are taken.
    ORU_ASSERT_MSG(version() == withDelta(embedded->source()->version(), delta),
                   "this->version() == _embedded->version() + _deltaVersion");
}

void ImageProxy::refreshLayout()
{
    sync::ScopedLock lock(_mutex);
    // If the embedded source is itself a proxy, layoutFor locks that one's mutex too, so nested
    // mutexes are taken from the outer proxy inwards.
    if (_embedded && _embedded->source())
        _layout = layoutFor(*_embedded);
}

TileLayout ImageProxy::tileLayout() const
{
    sync::ScopedLock lock(_mutex);
    return _layout;
}

Recti ImageProxy::tileRect(std::int32_t column, std::int32_t row) const
{
    sync::ScopedLock lock(_mutex);
    return _layout.tileRect(column, row);
}

ImageTile::Ptr ImageProxy::createTileFromRegion(const Recti& rect, bool fastFallback, const RequestHandleCallback& onHandle)
{
    // The copied pointer keeps the image alive should setImage replace it during the call. The
    // rectangle needs no shift, since both images share their coordinates.
    const util::SharedPtr<Image> embedded = image();
    return embedded->createTileFromRegion(rect, fastFallback, onHandle);
}

void ImageProxy::collectInputSources(ImageSourceList& sources)
{
    sync::ScopedLock lock(_mutex);
    sources.push_back(_embedded->source());
}

void ImageProxy::requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback,
                              TileVersionGrid* versions, const RequestHandleCallback& onHandle)
{
    // Taken once, so that all tiles of this request are measured against the same version.
    const std::uint64_t V = version();
    const TileLayout layout = tileLayout();
    const std::uint64_t cols = std::uint64_t(std::max(layout.tileCount.x, 0));
    const std::uint64_t rows = std::uint64_t(std::max(layout.tileCount.y, 0));
    grid.resize(cols, rows);
    if (versions)
        versions->resize(cols, rows);

    TileVersionGrid own;
    // Asks the base for tiles at hand only: the fallback flag is set and no handle callback is
    // passed.
    ImageSource::requestTiles(grid, tiles, true, &own, RequestHandleCallback());
    TileIndexSet missing;
    for (const Vec2i& t : tiles) {
        if (!grid.contains(t.x, t.y))
            continue;
        const bool have = bool(grid(t.x, t.y));
        if (!have || own(t.x, t.y) != V)
            missing.insert(t);
        if (have && versions)
            (*versions)(t.x, t.y) = own(t.x, t.y);
    }
    if (missing.empty())
        return;

    util::SharedPtr<Image> embedded;
    std::int32_t delta;
    {
        // Image and delta are read under one lock, because a delta is meaningful only with the
        // image it was computed for.
        sync::ScopedLock lock(_mutex);
        embedded = _embedded;
        delta = _deltaVersion;
    }
    ImageTileGrid embeddedTiles;
    TileVersionGrid embeddedVersions;
    embedded->requestTiles(embeddedTiles, missing, true, &embeddedVersions, RequestHandleCallback());

    TileIndexSet stillMissing;
    for (const Vec2i& t : missing) {
        const bool have = bool(grid(t.x, t.y));
        // The all-ones value marks a tile that was not found, so it compares unequal to V and is
        // requested.
        std::uint64_t v = have ? own(t.x, t.y) : ~std::uint64_t(0);
        if (embeddedTiles.contains(t.x, t.y) && embeddedTiles(t.x, t.y)) {
            // Expressed in the proxy's count: embedded version 12 with delta -9 is 3, which is
            // current if V is 3. An older embedded tile still replaces the proxy's own if it is
            // the newer of the two.
            const std::uint64_t translated = withDelta(embeddedVersions(t.x, t.y), delta);
            if (!have || translated > own(t.x, t.y)) {
                grid(t.x, t.y) = embeddedTiles(t.x, t.y);
                v = translated;
                if (versions)
                    (*versions)(t.x, t.y) = v;
            }
        }
        if (v != V)
            stillMissing.insert(t);
    }
    // With fastFallback the caller keeps what was at hand, outdated or absent tiles included.
    if (!fastFallback && !stillMissing.empty())
        ImageSource::requestTiles(grid, stillMissing, false, versions, onHandle);
}

TileSupplier ImageProxy::createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                        thread::JobQueue::Set& existingJobs)
{
    const text::FastString typeId("ImageProxy");
    Recti rect;
    util::SharedPtr<Image> embedded;
    {
        sync::ScopedLock lock(_mutex);
        rect = _layout.tileRect(column, row);
        embedded = _embedded;
    }
    // The caller holds the version mutexes of the proxy and the embedded source.
    if (useTileCacheLocked(*this) && useTileCacheLocked(*embedded->source())) {
        ORU_LOG(debug::LogWarning,
                "ImageProxy and embedded source cache their tiles.ImageProxy type id: '%*', embedded type id: '%*'") %
            "ImageProxy" % "ImageSource";
        ORU_ASSERT_MSG(false, "ImageProxy and embedded source cache their tiles.");
    }
    // A cached tile needs no job; the supplier holds a reference to it.
    if (ImageTile::Ptr cached = findCachedTileLocked(*this, rect))
        return TileSupplier([cached] { return cached; });
    util::SharedPtr<TileNotifyJob> finishJob;
    TileSupplier known = createFinishJob(*this, column, row, rect, typeId, requestJobs, existingJobs, finishJob);
    // Without a new finish job there is nothing to link, and the supplier just returned is the
    // answer.
    if (!finishJob)
        return known;
    // Collected in a set of their own so that linkFinishJob can tell the finish job's inputs from
    // the other requested jobs.
    thread::JobSet embeddedJobs;
    const TileSupplier embeddedTile = embedded->createInputTileJobs(column, row, embeddedJobs, existingJobs);
    return linkFinishJob(finishJob, embeddedJobs, embeddedTile, requestJobs, existingJobs);
}

// Proxies nest (a combined filter's result inside another's) and feed filters: a tile passes
// through them unchanged, and the consumer's own job (the outermost proxy's finish job, a filter's
// job) delivers it. A finish job per proxy on the way only added work on the request's serial path,
// and notices of sources nobody asked for.
TileSupplier ImageProxy::createInputTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                             thread::JobQueue::Set& existingJobs)
{
    // A proxy using its own cache goes through createTileJobs, which looks there first.
    if (useTileCacheLocked(*this))
        return createTileJobs(column, row, requestJobs, existingJobs);
    util::SharedPtr<Image> embedded;
    {
        sync::ScopedLock lock(_mutex);
        embedded = _embedded;
    }
    return embedded->createInputTileJobs(column, row, requestJobs, existingJobs);
}

} // namespace oru::imaging
