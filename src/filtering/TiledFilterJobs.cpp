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

namespace {

int32_t compareRects(const math::Recti& a, const math::Recti& b)
{
    const int32_t av[4] = {a.mins.x, a.mins.y, a.maxs.x, a.maxs.y};
    const int32_t bv[4] = {b.mins.x, b.mins.y, b.maxs.x, b.maxs.y};
    for (int i = 0; i < 4; ++i)
        if (av[i] != bv[i])
            return av[i] < bv[i] ? -1 : 1;
    return 0;
}

// Position p folded into [0, size) by reflection at the edges, the edge pixel repeated.
inline int32_t mirror(int32_t p, int32_t size)
{
    if (p < 0)
        p = -p - 1;
    if (p >= size)
        p = 2 * size - 1 - p;
    return std::min(std::max(p, 0), size - 1);
}

template <std::uint32_t PF>
void assembleArea(const imaging::ImageTile::Ptr& dst, const math::Recti& area, const math::Vec2i& regionSize,
                  const imaging::TileLayout& layout,
                  const std::map<math::Vec2i, imaging::ImageTile::Ptr, imaging::TileIndexLess>& tiles)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    using View = imaging::RawImageStorage::ViewFor<PF>;
    std::map<math::Vec2i, View, imaging::TileIndexLess> views;
    for (const auto& [t, tile] : tiles)
        if (auto raw = tile->getRawImageStorage())
            views[t] = raw->template getData<PF>();
    View out = dst->getOrCreateRawImageStorage()->template getDataTarget<PF>();
    const math::Vec2i ts = layout.tileSize, org = layout.origin;
    for (int32_t y = area.mins.y; y < area.maxs.y; ++y) {
        const int32_t sy = mirror(y, regionSize.y);
        const int32_t ty = imaging::floor_div(sy - org.y, ts.y);
        const int32_t ly = sy - ty * ts.y - org.y;
        T* line = out->line(y - area.mins.y);
        int32_t x = area.mins.x;
        while (x < area.maxs.x) {
            const int32_t sx = mirror(x, regionSize.x);
            const int32_t tx = imaging::floor_div(sx - org.x, ts.x);
            const int32_t lx = sx - tx * ts.x - org.x;
            // Inside the region a run goes on to the tile's or the area's end; outside, one pixel.
            int32_t run = 1;
            if (x == sx)
                run = std::min(area.maxs.x - x, std::min(regionSize.x - x, ts.x - lx));
            auto it = views.find(math::Vec2i(tx, ty));
            T* to = line + int64_t(x - area.mins.x) * C;
            if (it == views.end() || !it->second || lx + run > it->second->width() || ly >= it->second->height())
                throw std::runtime_error("TiledFilterJob::compute() invalid input tile!");
            std::memcpy(to, it->second->line(ly) + int64_t(lx) * C, size_t(run) * C * sizeof(T));
            x += run;
        }
    }
}

} // namespace

// --- TiledFilterAreaJob

std::int32_t TiledFilterAreaJob::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const TiledFilterAreaJob&>(other);
    if (targetImage.get() != o.targetImage.get())
        return std::less<const imaging::ImageSource*>()(targetImage.get(), o.targetImage.get()) ? -1 : 1;
    if (version != o.version)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
    if (int32_t c = compareRects(regionRect, o.regionRect))
        return c;
    return compareRects(area, o.area);
}

std::uint64_t TiledFilterAreaJob::resultMemorySize() const
{
    return _result ? _result->memorySize() : 0;
}

text::FastString TiledFilterAreaJob::description() const
{
    return describe("TileAssemblyJob: (jobId:%*)((%*)%*,%*) (%*, %*, %*, %*)", true, area, math::Vec2i());
}

void TiledFilterAreaJob::compute()
{
    std::map<math::Vec2i, imaging::ImageTile::Ptr, imaging::TileIndexLess> fetched;
    for (const auto& [t, supplier] : tiles) {
        imaging::ImageTile::Ptr tile = supplier ? supplier() : imaging::ImageTile::Ptr();
        if (!tile || !tile->valid())
            throw std::runtime_error("TiledFilterJob::compute() invalid input tile!");
        fetched[t] = tile;
    }
    const math::Vec2i regionSize(regionRect.width(), regionRect.height());
    // An area that is exactly one whole tile needs no copy.
    if (fetched.size() == 1) {
        const auto& [t, tile] = *fetched.begin();
        const math::Vec2i topLeft(layout.origin.x + t.x * layout.tileSize.x, layout.origin.y + t.y * layout.tileSize.y);
        if (area.mins == topLeft && tile->size() == math::Vec2i(area.width(), area.height()) &&
            math::Recti(regionSize).contains(area)) {
            _result = tile;
            return;
        }
    }
    imaging::ImageTile::Ptr dst = imaging::ImageTile::create(math::Vec2i(area.width(), area.height()), pixelFormat);
    switch (pixelFormat) {
#define ORU_AREA_CASE(name, T, C)                                                                  \
    case imaging::Pf##name:                                                                        \
        assembleArea<imaging::Pf##name>(dst, area, regionSize, layout, fetched);                   \
        break;
        ORU_RAW_IMAGE_FORMATS(ORU_AREA_CASE)
#undef ORU_AREA_CASE
    default:
        throw std::runtime_error("TiledFilterJob::compute() invalid input tile!");
    }
    _result = dst;
}

// --- filter jobs

std::int32_t TiledFilterJobBase::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const TiledFilterJobBase&>(other);
    if (task.get() != o.task.get())
        return std::less<const TiledFilter::Task*>()(task.get(), o.task.get()) ? -1 : 1;
    if (targetImage.get() != o.targetImage.get())
        return std::less<const imaging::ImageSource*>()(targetImage.get(), o.targetImage.get()) ? -1 : 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
}

bool TiledFilterJobBase::takeCachedTile()
{
    const TiledFilter::SubItem& info0 = task->info(0);
    const math::Vec2i tile((layout.origin.x + info0.tilePos.x) / layout.tileSize.x,
                           (info0.tilePos.y + layout.origin.y) / layout.tileSize.y);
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

imaging::ImageTile::Ptr TiledFilterJobBase::fetch(const imaging::TileSupplier& supplier, bool used)
{
    ORU_ASSERT((used && supplier) || !used);
    imaging::ImageTile::Ptr tile = supplier ? supplier() : imaging::ImageTile::Ptr();
    if (used && !tile)
        throw std::runtime_error("TiledFilterJob::compute() invalid input tile!");
    return tile;
}

text::FastString TiledFilterJobBase::describe(const char* format) const
{
    text::FormatStream f = text::makeStringBufferFormat(format);
    const TiledFilter::SubItem* info0 = task && task->itemCount() ? &task->info(0) : nullptr;
    const void* source = info0 ? static_cast<const void*>(info0->imageSource) : nullptr;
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
