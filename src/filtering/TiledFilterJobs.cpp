/*
 * Runs a tile request's filter jobs: each first tries the tile cache, and only on a miss calls its
 * tile suppliers, hands the tiles to the shared task and checks the destination tile. The two job
 * classes differ in granularity, one computing a single patch and the other all patches of a tile.
 * Both write into dstTile, which has to be set before compute() runs.
 */
#include "filtering/TiledFilterJobs.h"

#include "assert/Assert.h"
#include "filtering/FilterJobSupport.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileCache.h"
#include "text/Format.h"

#include <cstring>
#include <stdexcept>
#include <typeinfo>

namespace oru::filtering {

// --- filter jobs

std::int32_t TiledFilterJobBase::compare(const thread::DependentJob& other) const
{
    // Must come first: the cast below is valid only once both jobs are known to be of the same
    // class.
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const TiledFilterJobBase&>(other);
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise.
    if (task.get() != o.task.get())
        return std::less<const TiledFilter::Task*>()(task.get(), o.task.get()) ? -1 : 1;
    if (targetImage.get() != o.targetImage.get())
        return std::less<const imaging::ImageSource*>()(targetImage.get(), o.targetImage.get()) ? -1 : 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
}

bool TiledFilterJobBase::takeCachedTile()
{
    const TiledFilter::SubItem& info0 = task->info(0);
    // With a zero origin and 256x256 tiles, tilePos (512, 256) gives tile (2, 1).
    const math::Vec2i tile((layout.origin.x + info0.tilePos.x) / layout.tileSize.x,
                           (info0.tilePos.y + layout.origin.y) / layout.tileSize.y);
    // Clipped to the image, so in one 600 pixels wide that tile spans x 512 to 600.
    const math::Recti rect = layout.tileRect(tile.x, tile.y) & math::Recti(layout.imageSize);
    imaging::ImageTile::Ptr cached = imaging::TileCache::find(targetImage.get(), rect, version);
    if (!cached)
        return false;
    // The client's delivery hands out dstTile, shared by the sub-tile jobs of the tile: it must
    // hold the cached pixels, never stay unfilled.
    dstTile->copyRegionFrom(cached, math::Recti(cached->size()), math::Vec2i(0, 0), 0);
    return true;
}

void TiledFilterJobBase::checkResult() const
{
    const bool ok = dstTile && dstTile->valid();
    ORU_ASSERT_MSG(ok, "dstTile->valid()");
    if (!ok)
        throw std::runtime_error("TiledFilterJob::compute() invalid result tile!");
}

// An unused source may have no supplier and then yields an empty tile; a used one without a tile
// throws, so the task never sees a gap there.
imaging::ImageTile::Ptr TiledFilterJobBase::fetch(const imaging::TileSupplier& supplier, bool used)
{
    ORU_ASSERT((used && supplier) || !used);
    imaging::ImageTile::Ptr tile = supplier ? supplier() : imaging::ImageTile::Ptr();
    if (used && !tile)
        throw std::runtime_error("TiledFilterJob::compute() invalid input tile!");
    return tile;
}

// The format needs seven placeholders, in the order of the arguments below. A job without a task
// or items prints an empty name and a zero patch.
text::FastString TiledFilterJobBase::describe(const char* format) const
{
    text::FormatStream f = text::makeStringBufferFormat(format);
    const TiledFilter::SubItem* info0 = task && task->itemCount() ? &task->info(0) : nullptr;
    const void* source = info0 ? static_cast<const void*>(info0->imageSource) : nullptr;
    // dstRect is relative to the tile, so it is shifted by tilePos to print image coordinates.
    const math::Recti patch = info0 ? math::Recti(info0->dstRect.mins + info0->tilePos, info0->dstRect.maxs + info0->tilePos)
                                    : math::Recti();
    f = f % (info0 && info0->imageSource ? typeid(*info0->imageSource).name() : "") % source %
        static_cast<unsigned long long>(version) % patch.mins.x % patch.mins.y % patch.width() % patch.height();
    return f.str();
}

std::uint64_t TiledFilterSubtileJob::resultMemorySize() const
{
    if (!dstTile)
        return 0;
    ORU_ASSERT(task);
    if (!task)
        return 0;
    const math::Recti& d = task->info(0).dstRect;
    // Sub-tile jobs share dstTile, so each counts just its patch's part: 128x64 in a 256x256 tile
    // is 1/8 of the memory.
    const float share = float(int64_t(d.width()) * d.height()) / float(int64_t(layout.tileSize.x) * layout.tileSize.y);
    return static_cast<std::uint64_t>(float(dstTile->memorySize()) * share);
}

text::FastString TiledFilterSubtileJob::description() const
{
    return describe("TiledFilterSubtileJob: ((%*)%*,%*) (%*, %*, %*, %*)");
}

void TiledFilterSubtileJob::compute()
{
    if (takeCachedTile())
        return;
    const TiledFilter::SubItem& item = task->info(0);
    std::vector<imaging::ImageTile::Ptr> tiles(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        tiles[i] = fetch(sources[i], i < item.sources.size() && item.sources[i].used);
    task->compute(dstTile, tiles, *filterData);
    checkResult();
}

std::uint64_t TiledFilterTileJob::resultMemorySize() const
{
    if (!dstTile)
        return 0;
    ORU_ASSERT(task);
    return dstTile->memorySize();
}

text::FastString TiledFilterTileJob::description() const
{
    return describe("TiledFilterTileJob: ((%*)%*,%*) (%*, %*, %*, %*)");
}

void TiledFilterTileJob::compute()
{
    if (takeCachedTile())
        return;
    std::vector<std::vector<imaging::ImageTile::Ptr>> tiles(sources.size());
    // sources[k] belongs to the task's item k, so sources must not have more entries than the task
    // has items.
    for (size_t k = 0; k < sources.size(); ++k) {
        const TiledFilter::SubItem& item = task->info(k);
        tiles[k].resize(sources[k].size());
        for (size_t i = 0; i < sources[k].size(); ++i)
            tiles[k][i] = fetch(sources[k][i], i < item.sources.size() && item.sources[i].used);
    }
    task->compute(dstTile, tiles, *filterData);
    checkResult();
}

} // namespace oru::filtering
