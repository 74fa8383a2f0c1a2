#pragma once
// Base of every lazily computed tiled image. A source knows its size, pixel format and tile grid,
// delivers tiles on request and carries a version that every change raises, in it and in every
// source that reads from it, so that stale tiles are recognised.

#include <cstdint>
#include <vector>

#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "thread/DependentJob.h"
#include "thread/JobQueue.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::thread {
class JobScoreFunction;
}

namespace oru::imaging {

class ImageSource;
class RequestHandle;
class TileRequestExecutor;
class ImagingException;
struct ComputedTileInfo;

using ImageSourceList = std::vector<util::SharedPtr<ImageSource>>;
// Receives the handle of a request as soon as it exists, so that the caller can cancel it.
using RequestHandleCallback = util::Function1<void, const util::SharedPtr<RequestHandle>&>;
using TileCallback = util::Function1<void, const ComputedTileInfo&>;
using ProgressCallback = util::Function1<void, double>;

class ImageSource {
public:
    using Ptr = util::SharedPtr<ImageSource>;

    ImageSource(const math::Vec2i& size, PixelFormat pixelFormat);
    virtual ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    std::uint64_t version() const;
    math::Vec2i size() const { return _size; }
    PixelFormat pixelFormat() const { return _pixelFormat; }
    const ImageTile::Params& tileParams() const { return _tileParams; }

    virtual TileLayout tileLayout() const = 0;
    // Fills the grid (sized to the tile count; existing cells keep their content) with the
    // requested tiles. With fastFallback only what is at hand is returned, at any version.
    virtual void requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback,
                              TileVersionGrid* versions, const RequestHandleCallback& onHandle);
    // The layout rectangle clipped to the image.
    virtual math::Recti tileRect(std::int32_t column, std::int32_t row) const;
    // A tile holding rect: one whole tile, or assembled from the tiles under it; the part outside
    // the image repeats the image's border strip in its own order.
    virtual ImageTile::Ptr createTileFromRegion(const math::Recti& rect, bool fastFallback,
                                                const RequestHandleCallback& onHandle);
    virtual void collectInputSources(ImageSourceList& sources);
    // The first owner; called once right after construction.
    virtual Ptr selfPointer();
    virtual ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row);
    // The jobs that make one tile. The base gives a cached tile, a finish job already known to the
    // request, or a finish job over a job calling computeTile; sources that build their tiles from
    // jobs of their own (inputs' tiles, GPU passes) override it. Called with the version mutexes of
    // this source and its inputs held.
    virtual TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                        thread::JobQueue::Set& existingJobs);
    // The same for a consumer that takes the tile from the supplier itself (a filter reading its
    // input, a proxy handing a tile on): sources whose tiles only pass through or are at hand need
    // no finish job of their own there. The base makes what createTileJobs makes.
    virtual TileSupplier createInputTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                             thread::JobQueue::Set& existingJobs)
    {
        return createTileJobs(column, row, requestJobs, existingJobs);
    }
    // Asynchronous request: tile notices and one end notice go to tileCallback, on worker threads.
    util::SharedPtr<RequestHandle> requestTilesWithCallback(const TileIndexSet& tiles,
                                                            const util::SharedPtr<thread::JobScoreFunction>& scoreFunction,
                                                            const TileCallback& tileCallback,
                                                            const ProgressCallback& progressCallback = {});
    virtual bool cachesTiles() const { return true; }

    Ptr sharedFromThis() const { return _selfRef.lock(); }
    // Raises the version of this source and of everything that depends on it, once each, then
    // emits their outdated notifications in visiting order.
    void outdate();
    // Calls fn with the version mutexes of this source and all its inputs held.
    void runWithInputsLocked(const util::Function0<void>& fn);
    void setTileCaching(bool enable);
    // Cancels what the source's request executor has pending or running.
    void cancelAllTileRequests();
    bool tileCaching() const;
    // The slot a dependent source connects to the dependents query of each source it reads.
    void appendToDependents(ImageSourceList* list);
    // Null for an index outside the tile grid.
    ImageTile::Ptr getTile(std::int32_t column, std::int32_t row, bool fastFallback, std::uint64_t* version,
                           const RequestHandleCallback& onHandle);

    util::Signal<>& outdated() { return _outdated; }
    util::Signal<ImageSourceList*>& dependentsQuery() { return _dependentsQuery; }

    static math::Vec2i cpuTileSize();
    static math::Vec2i gpuTileSize();
    static void setCpuTileSize(const math::Vec2i& size);
    static void setGpuTileSize(const math::Vec2i& size);
    static void setMaxTextureSize(const math::Vec2i& size);
    // The renderer's largest texture ((1024, 1024) until a renderer has said).
    static math::Vec2i maxTextureSize();

    // The jobs a request has just created for one source; valid during the emission only.
    struct JobsCreated {
        ImageSource* source = nullptr;
        const thread::JobSet* jobs = nullptr;
    };
    // Class-wide: emitted by the tile-request merger. The failure signal is the merger's own.
    static util::Signal<JobsCreated>& tileJobsCreated();
    static util::Signal<ImagingException>& tileRequestFailed();
    util::Signal<const thread::JobSet*>& jobsCreated() { return _jobsCreated; }

    const util::SharedPtr<TileRequestExecutor>& tileRequestExecutor() const { return _tileRequestExecutor; }

protected:
    util::SharedPtr<TileRequestExecutor> _tileRequestExecutor;
    util::Signal<> _outdated;
    util::Signal<ImageSourceList*> _dependentsQuery;
    util::Signal<const thread::JobSet*> _jobsCreated;
    mutable sync::Mutex _versionMutex;
    bool _useTileCache = true;
    std::uint64_t _version = 0;
    math::Vec2i _size;
    util::WeakPtr<ImageSource> _selfRef;
    PixelFormat _pixelFormat;
    ImageTile::Params _tileParams;
};

// Copies srcrect of an image with layout srclayout into dst at dstoffset, tile by tile, taking
// each source tile from the supplier grid (whose cell (0, 0) is tile sourceTilesOffset).
void copyTileRegion(const ImageTile::Ptr& dst, const TileLayout& srclayout, const math::Recti& srcrect,
                    const math::Vec2i& dstoffset, const TileSupplierGrid& sourceTiles, const math::Vec2i& sourceTilesOffset,
                    bool hflip, bool vflip);

} // namespace oru::imaging
