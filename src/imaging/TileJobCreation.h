#pragma once
// How an image source turns requested tiles into jobs: cache lookups, one tile's computation and
// finish job (merged with equal jobs already known to the request), and a list of tiles under one
// consistent version of the source and everything it reads.

#include <cstdint>
#include <vector>

#include "imaging/ImageTile.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "thread/DependentJob.h"
#include "thread/JobQueue.h"

namespace oru::imaging {

class ImageSource;
class TileNotifyJob;

// Fills the grids (sized to the tile count) with what the tile cache holds, at any version.
void getCachedTiles(const ImageSource& source, const TileIndexSet& tiles, ImageTileGrid* cachedTiles,
                    TileVersionGrid* versions);

// The cached tile of the rectangle at exactly the source's current version. Caller holds the
// source's version mutex.
ImageTile::Ptr findCachedTileLocked(const ImageSource& source, const math::Recti& rect);

// The version and tile-caching switch as read under the caller's lock of the source.
std::uint64_t versionLocked(const ImageSource& source);
bool useTileCacheLocked(const ImageSource& source);

// A cache or notify job for the tile, or the equal job already known (then its tile's supplier is
// returned and finishJob stays empty).
TileSupplier createFinishJob(ImageSource& source, std::int32_t column, std::int32_t row, const math::Recti& rect,
                             const text::FastString& name, thread::JobSet& requestJobs,
                             thread::JobQueue::Set& existingJobs, util::SharedPtr<TileNotifyJob>& finishJob);
// Makes the finish job wait for the dependencies and take its tile from resultSource.
TileSupplier linkFinishJob(const util::SharedPtr<TileNotifyJob>& finishJob, const thread::JobSet& dependencies,
                           const TileSupplier& resultSource, thread::JobSet& requestJobs,
                           thread::JobQueue::Set& existingJobs);

// The base job creation: a cached tile, a known finish job, or a finish job over a computation
// job that calls the source's computeTile.
TileSupplier createBaseTileJobs(ImageSource& source, std::int32_t column, std::int32_t row,
                                thread::JobSet& requestJobs, thread::JobQueue::Set& existingJobs);
// The source's createTileJobs (the base unless a source overrides it).
TileSupplier createTileJobs(ImageSource& source, std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                            thread::JobQueue::Set& existingJobs);

// Locks the source and its inputs; creates nothing and sets outOfDate when the source's version is
// no longer expectedVersion. Tiles outside the grid are skipped.
std::vector<TileSupplier> createTileJobsForTiles(ImageSource& source, const std::vector<math::Vec2i>& tiles,
                                                 thread::JobSet& requestJobs, thread::JobQueue::Set& existingJobs,
                                                 std::uint64_t expectedVersion, bool* outOfDate);
// For a caller that already holds the locks of this source and its inputs; no bounds check.
std::vector<TileSupplier> createTileJobsForTilesUnlocked(ImageSource& source, const std::vector<math::Vec2i>& tiles,
                                                         thread::JobSet& requestJobs,
                                                         thread::JobQueue::Set& existingJobs,
                                                         std::uint64_t expectedVersion, bool* outOfDate);

} // namespace oru::imaging
