#pragma once
// How a layer of a lazy multi-layered image picks, for an area of its target, the most suitable
// tile that is already in the tile cache among its images (one picture at several resolutions).
// The strategies never start a computation. They keep no state between calls and may be shared.

#include "gui/GuiGeometry.h"
#include "imaging/ImageTile.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

// One match: which tile of which image covers which part of the target.
struct TileData
{
    bool found = false;
    util::SharedPtr<imaging::Image> image;
    imaging::TileLayout layout;
    imaging::ImageTile::Ptr tile;
    // Column and row in the image's tile grid.
    math::Vec2i pos;
    // The tile's minimum corner in image pixels, clipped to 0.
    math::Vec2i tileOrigin;
    // The matched part in tile pixels, rounded outward.
    Recti pixelRect;
    // The matched part in tile pixels, exact.
    GuiRect tileRect;
    // The matched part in optimal-size pixels of the target.
    GuiRect targetRect;
};

class TileMatchingStrategy
{
public:
    using ImageList = std::vector<util::WeakPtr<imaging::Image>>;

    struct MatchingContext
    {
        virtual ~MatchingContext() = default;
        double primaryCoverage = 0.0;
        double primaryDistance = std::numeric_limits<double>::max();
        double secondaryCoverage = 0.0;
        double secondaryDistance = std::numeric_limits<double>::max();
        TileData primary;
        TileData secondary;
    };

    // (0, 0) switches the thumbnail rule off.
    explicit TileMatchingStrategy(const math::Vec2i& thumbnailSize = math::Vec2i(0, 0))
        : _thumbnailSize(thumbnailSize)
    {
    }
    virtual ~TileMatchingStrategy();

    // rect in optimal-size pixels of the target; match.found is false when nothing is cached there.
    virtual void findMatch(const ImageList& images, const GuiRect& rect, const GuiVec2& optimalSize,
                           TileData& match);
    virtual void collectMatches(const ImageList& images, const GuiRect& rect, const GuiVec2& optimalSize,
                                MatchingContext& context);
    virtual MatchingContext* createContext();
    virtual bool acceptDistance(MatchingContext& context, double distance);
    virtual bool acceptTile(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                            const imaging::ImageTile::Ptr& tile, std::uint64_t version);
    virtual bool offerPrimary(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                              const imaging::ImageTile::Ptr& tile, std::uint64_t version, double distance,
                              double coverage);
    virtual bool offerSecondary(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                                const imaging::ImageTile::Ptr& tile, std::uint64_t version, double distance,
                                double coverage);

    const math::Vec2i& thumbnailSize() const { return _thumbnailSize; }

protected:
    math::Vec2i _thumbnailSize;
};

// While one is alive on its thread, collectMatches asks the images' caches for each tile once and
// answers later searches from what it got: one drawing of a layered image searches once per
// uncovered rectangle, which would otherwise repeat the same cache lookups for every tile drawn. The
// drawing sees the caches as they were at its first look; a tile that arrives meanwhile shows in the
// next drawing, which its arrival asks for anyway.
class TileLookupMemo
{
public:
    struct Cached
    {
        imaging::ImageTile::Ptr tile; // null: nothing cached there
        std::uint64_t version = 0;
    };

    TileLookupMemo();
    ~TileLookupMemo();
    TileLookupMemo(const TileLookupMemo&) = delete;
    TileLookupMemo& operator=(const TileLookupMemo&) = delete;

    // The innermost memo alive on this thread, or null.
    static TileLookupMemo* current();
    // The cached tile of each position, in set order; only positions not seen before reach the cache.
    void lookUp(const util::SharedPtr<imaging::Image>& image, const imaging::TileIndexSet& positions,
                std::vector<Cached>& out);
    // Cache lookups made so far.
    int lookups() const { return _lookups; }

private:
    struct PerImage;
    std::vector<PerImage> _images;
    TileLookupMemo* _previous = nullptr;
    int _lookups = 0;
};

// Any cached tile; the image whose size is closest to the optimal size first.
class DefaultMatchingStrategy : public TileMatchingStrategy
{
public:
    using TileMatchingStrategy::TileMatchingStrategy;
    bool acceptTile(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                    const imaging::ImageTile::Ptr& tile, std::uint64_t version) override;
};

// Only tiles of the image source's current version.
class VersionMatchingStrategy : public TileMatchingStrategy
{
public:
    using TileMatchingStrategy::TileMatchingStrategy;
    bool acceptTile(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                    const imaging::ImageTile::Ptr& tile, std::uint64_t version) override;
};

// Tiles of any version: the most recent first, then the closest size, then the largest coverage.
class ClosestVersionMatchingStrategy : public TileMatchingStrategy
{
public:
    struct ClosestVersionMatchingContext : MatchingContext
    {
        std::uint32_t primaryVersionDifference = 2147483647u;
        std::uint32_t secondaryVersionDifference = 2147483647u;
    };

    using TileMatchingStrategy::TileMatchingStrategy;
    MatchingContext* createContext() override;
    bool acceptDistance(MatchingContext& context, double distance) override;
    bool acceptTile(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                    const imaging::ImageTile::Ptr& tile, std::uint64_t version) override;
    bool offerPrimary(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                      const imaging::ImageTile::Ptr& tile, std::uint64_t version, double distance,
                      double coverage) override;
    bool offerSecondary(MatchingContext& context, const util::SharedPtr<imaging::Image>& image,
                        const imaging::ImageTile::Ptr& tile, std::uint64_t version, double distance,
                        double coverage) override;
};

} // namespace oru::gui
