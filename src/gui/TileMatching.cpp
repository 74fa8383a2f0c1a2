#include "gui/TileMatching.h"

#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "math/RectOverlap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace oru::gui {

using imaging::Image;
using imaging::ImageTile;
using imaging::TileLayout;
using math::Vec2i;
using util::SharedPtr;

namespace {

double area(const GuiRect& r)
{
    return std::max(0.0, r.width()) * std::max(0.0, r.height());
}

std::uint32_t versionDifference(const SharedPtr<Image>& image, std::uint64_t version)
{
    // Computed in 32 bits and read unsigned, so a tile newer than its source counts as very old.
    return std::uint32_t(image->source()->version()) - std::uint32_t(version);
}

thread_local TileLookupMemo* t_memo = nullptr;

TileLookupMemo::Cached cachedAt(const imaging::ImageTileGrid& tiles, const imaging::TileVersionGrid& versions,
                                const Vec2i& pos)
{
    TileLookupMemo::Cached c;
    if (tiles.contains(pos.x, pos.y))
        c.tile = tiles(pos.x, pos.y);
    if (c.tile && versions.contains(pos.x, pos.y))
        c.version = versions(pos.x, pos.y);
    return c;
}

// The tiles the cache holds at the positions, in set order; nothing is computed.
void lookUpCached(const SharedPtr<Image>& image, const imaging::TileIndexSet& positions,
                  std::vector<TileLookupMemo::Cached>& out)
{
    if (TileLookupMemo* memo = TileLookupMemo::current()) {
        memo->lookUp(image, positions, out);
        return;
    }
    out.clear();
    imaging::TileVersionGrid versions;
    const imaging::ImageTileGrid tiles = image->requestTiles(positions, true, &versions, {});
    for (const Vec2i& pos : positions)
        out.push_back(cachedAt(tiles, versions, pos));
}

} // namespace

struct TileLookupMemo::PerImage
{
    SharedPtr<Image> image; // held, so that its address names no other image during the memo's life
    std::map<Vec2i, Cached, imaging::TileIndexLess> cells;
};

TileLookupMemo::TileLookupMemo() : _previous(t_memo)
{
    t_memo = this;
}

TileLookupMemo::~TileLookupMemo()
{
    t_memo = _previous;
}

TileLookupMemo* TileLookupMemo::current()
{
    return t_memo;
}

void TileLookupMemo::lookUp(const SharedPtr<Image>& image, const imaging::TileIndexSet& positions,
                            std::vector<Cached>& out)
{
    out.clear();
    auto entry = std::find_if(_images.begin(), _images.end(),
                              [&](const PerImage& p) { return p.image.get() == image.get(); });
    if (entry == _images.end()) {
        _images.push_back(PerImage{image, {}});
        entry = _images.end() - 1;
    }
    imaging::TileIndexSet missing;
    for (const Vec2i& pos : positions)
        if (entry->cells.find(pos) == entry->cells.end())
            missing.insert(pos);
    if (!missing.empty()) {
        ++_lookups;
        imaging::TileVersionGrid versions;
        const imaging::ImageTileGrid tiles = image->requestTiles(missing, true, &versions, {});
        for (const Vec2i& pos : missing)
            entry->cells.emplace(pos, cachedAt(tiles, versions, pos));
    }
    for (const Vec2i& pos : positions)
        out.push_back(entry->cells.find(pos)->second);
}

TileMatchingStrategy::~TileMatchingStrategy() = default;

void TileMatchingStrategy::findMatch(const ImageList& images, const GuiRect& rect, const GuiVec2& optimalSize,
                                     TileData& match)
{
    std::unique_ptr<MatchingContext> context(createContext());
    collectMatches(images, rect, optimalSize, *context);
    if (context->primary.found)
        match = context->primary;
    else if (context->secondary.found)
        match = context->secondary;
    else
        match.found = false;
}

void TileMatchingStrategy::collectMatches(const ImageList& images, const GuiRect& rect, const GuiVec2& optimalSize,
                                          MatchingContext& context)
{
    TileData primary, secondary;
    const bool thumbnailDrawing = optimalSize.x <= _thumbnailSize.x && optimalSize.y <= _thumbnailSize.y;
    for (const util::WeakPtr<Image>& weak : images) {
        SharedPtr<Image> image = weak.lock();
        if (!image)
            continue;
        const Vec2i imageSize = image->size();
        if (thumbnailDrawing && (imageSize.x > _thumbnailSize.x || imageSize.y > _thumbnailSize.y))
            continue;
        const TileLayout layout = image->tileLayout();
        const GuiVec2 d(layout.imageSize.x - optimalSize.x, layout.imageSize.y - optimalSize.y);
        const double distance = d.x * d.x + d.y * d.y;
        if (!acceptDistance(context, distance))
            continue;
        // About the optimal size, or between one and two times as large in both axes.
        const bool good = distance < 1.0 || (d.x >= 0 && d.x <= optimalSize.x && d.y >= 0 && d.y <= optimalSize.y);
        const GuiVec2 w(layout.imageSize.x / optimalSize.x, layout.imageSize.y / optimalSize.y);
        const GuiRect r(GuiVec2(rect.xmin() * w.x, rect.ymin() * w.y), GuiVec2(rect.xmax() * w.x, rect.ymax() * w.y));
        Recti ri = math::roundOutward(r);
        ri.mins.x = std::max(ri.mins.x, 0);
        ri.mins.y = std::max(ri.mins.y, 0);
        ri.maxs.x = std::min(ri.maxs.x, layout.imageSize.x);
        ri.maxs.y = std::min(ri.maxs.y, layout.imageSize.y);

        imaging::TileIndexSet positions;
        layout.tilesInRect(ri, positions);
        if (positions.empty())
            continue;
        std::vector<TileLookupMemo::Cached> found;
        lookUpCached(image, positions, found);
        const double requestedArea = area(r);
        std::size_t index = 0;
        for (const Vec2i& pos : positions) {
            const ImageTile::Ptr& tile = found[index].tile;
            const std::uint64_t version = found[index].version;
            ++index;
            if (!tile)
                continue;
            if (!acceptTile(context, image, tile, version))
                continue;
            Recti t = layout.tileRect(pos.x, pos.y);
            t.mins.x = std::max(t.mins.x, 0);
            t.mins.y = std::max(t.mins.y, 0);
            t.maxs.x = std::min(t.maxs.x, layout.imageSize.x);
            t.maxs.y = std::min(t.maxs.y, layout.imageSize.y);
            const GuiRect i(GuiVec2(std::max<double>(t.xmin(), r.xmin()), std::max<double>(t.ymin(), r.ymin())),
                            GuiVec2(std::min<double>(t.xmax(), r.xmax()), std::min<double>(t.ymax(), r.ymax())));
            const double coverage = area(i) / requestedArea;
            if (!(std::fabs(coverage) > 1e-7))
                continue;
            TileData* slot = nullptr;
            if (good && offerPrimary(context, image, tile, version, distance, coverage))
                slot = &primary;
            else if (offerSecondary(context, image, tile, version, distance, coverage))
                slot = &secondary;
            if (!slot)
                continue;
            const GuiVec2 origin(t.xmin(), t.ymin());
            slot->found = true;
            slot->image = image;
            slot->layout = layout;
            slot->tile = tile;
            slot->pos = pos;
            slot->tileOrigin = t.mins;
            slot->tileRect = GuiRect(i.mins - origin, i.maxs - origin);
            const Recti pixels = math::roundOutward(i);
            slot->pixelRect = Recti(pixels.mins - t.mins, pixels.maxs - t.mins);
            slot->targetRect =
                GuiRect(GuiVec2(i.xmin() / w.x, i.ymin() / w.y), GuiVec2(i.xmax() / w.x, i.ymax() / w.y));
        }
    }
    context.primary = primary;
    context.secondary = secondary;
}

TileMatchingStrategy::MatchingContext* TileMatchingStrategy::createContext()
{
    return new MatchingContext;
}

bool TileMatchingStrategy::acceptDistance(MatchingContext& context, double distance)
{
    return distance <= context.primaryDistance || distance <= context.secondaryDistance;
}

bool TileMatchingStrategy::acceptTile(MatchingContext&, const SharedPtr<Image>&, const ImageTile::Ptr&, std::uint64_t)
{
    return true;
}

bool TileMatchingStrategy::offerPrimary(MatchingContext& context, const SharedPtr<Image>&, const ImageTile::Ptr&,
                                        std::uint64_t, double distance, double coverage)
{
    if (!(distance < context.primaryDistance))
        return false;
    context.primaryDistance = distance;
    context.primaryCoverage = coverage;
    return true;
}

bool TileMatchingStrategy::offerSecondary(MatchingContext& context, const SharedPtr<Image>&, const ImageTile::Ptr&,
                                          std::uint64_t, double distance, double coverage)
{
    if (!(distance < context.secondaryDistance))
        return false;
    context.secondaryDistance = distance;
    context.secondaryCoverage = coverage;
    return true;
}

bool DefaultMatchingStrategy::acceptTile(MatchingContext&, const SharedPtr<Image>&, const ImageTile::Ptr&,
                                         std::uint64_t)
{
    return true;
}

bool VersionMatchingStrategy::acceptTile(MatchingContext&, const SharedPtr<Image>& image, const ImageTile::Ptr&,
                                         std::uint64_t version)
{
    return version == image->source()->version();
}

TileMatchingStrategy::MatchingContext* ClosestVersionMatchingStrategy::createContext()
{
    return new ClosestVersionMatchingContext;
}

bool ClosestVersionMatchingStrategy::acceptDistance(MatchingContext&, double)
{
    return true;
}

bool ClosestVersionMatchingStrategy::acceptTile(MatchingContext& context, const SharedPtr<Image>& image,
                                                const ImageTile::Ptr&, std::uint64_t version)
{
    auto& c = static_cast<ClosestVersionMatchingContext&>(context);
    const std::uint32_t diff = versionDifference(image, version);
    return diff <= c.primaryVersionDifference || diff <= c.secondaryVersionDifference;
}

namespace {

// Newer version first, then the smaller distance, then the larger coverage.
bool offerClosest(std::uint32_t diff, double distance, double coverage, std::uint32_t& bestDiff,
                  double& bestDistance, double& bestCoverage)
{
    const bool better = diff < bestDiff || (diff == bestDiff && distance < bestDistance) ||
                        (diff == bestDiff && distance == bestDistance && coverage > bestCoverage);
    if (!better)
        return false;
    bestDiff = diff;
    bestDistance = distance;
    bestCoverage = coverage;
    return true;
}

} // namespace

bool ClosestVersionMatchingStrategy::offerPrimary(MatchingContext& context, const SharedPtr<Image>& image,
                                                  const ImageTile::Ptr&, std::uint64_t version, double distance,
                                                  double coverage)
{
    auto& c = static_cast<ClosestVersionMatchingContext&>(context);
    return offerClosest(versionDifference(image, version), distance, coverage, c.primaryVersionDifference,
                        c.primaryDistance, c.primaryCoverage);
}

bool ClosestVersionMatchingStrategy::offerSecondary(MatchingContext& context, const SharedPtr<Image>& image,
                                                    const ImageTile::Ptr&, std::uint64_t version, double distance,
                                                    double coverage)
{
    auto& c = static_cast<ClosestVersionMatchingContext&>(context);
    return offerClosest(versionDifference(image, version), distance, coverage, c.secondaryVersionDifference,
                        c.secondaryDistance, c.secondaryCoverage);
}

} // namespace oru::gui
