#pragma once
// An image source that shows an image at a smaller size. It holds no pixels: each tile is reduced
// on request, by a tile-scale job, from the source tiles under its widened source rectangle, and
// kept in the tile cache under this source's own key and version. With the image's size and tile
// size it passes every request through to the image's source.

#include <cstdint>
#include <vector>

#include "imaging/ImageSource.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::imaging {
class Image;
}

namespace oru::filtering {

class ScaledImageSource : public imaging::ImageSource {
public:
    class TileScaleJob;

    // Throws ImagingException for a scaled size that is empty or larger than the image, or an
    // empty tile size. Hand the object to a shared pointer at once (create does both).
    ScaledImageSource(const util::SharedPtr<imaging::Image>& source, math::Vec2i scaledSize, math::Vec2i tileSize);
    ~ScaledImageSource() override;
    static imaging::ImageSource::Ptr create(const util::SharedPtr<imaging::Image>& source, math::Vec2i scaledSize,
                                            math::Vec2i tileSize);

    imaging::TileLayout tileLayout() const override;
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool fastFallback,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback& onHandle) override;
    imaging::TileSupplier createTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& dependencies,
                                         thread::JobQueue::Set& queue) override;
    void collectInputSources(imaging::ImageSourceList& sources) override;

    // Source pixels, in the image's coordinates, from which rect of the scaled image is made:
    // widened outward to whole pixels and clamped to the image.
    math::Recti computeSourceRect(const math::Recti& rect) const;
    // The image's tiles under computeSourceRect(rect), row by row, with their smallest and
    // largest column and row.
    void collectSourceTiles(const math::Recti& rect, std::vector<math::Vec2i>& tiles, math::Vec2i& mins,
                            math::Vec2i& maxs) const;

    bool passThrough() const { return _passThrough; }
    const util::SharedPtr<imaging::Image>& image() const { return _source; }

private:
    imaging::TileLayout _layout;
    util::SharedPtr<imaging::Image> _source;
    math::Vec2i _scaledSize;
    double _scaleX = 1.0;
    double _scaleY = 1.0;
    std::uint64_t _sourceVersion = 0;
    util::Connection _sourceConnection;
    bool _passThrough = false;
};

} // namespace oru::filtering
