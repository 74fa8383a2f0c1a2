#pragma once
// An image source whose tiles already exist: a complete grid of ready tiles handed out at once.
// It computes nothing, makes no jobs and keeps its tiles out of the tile cache.

#include <cstdint>

#include "imaging/ImageSource.h"
#include "imaging/ImageTileParams.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileGrid.h"

namespace oru::imaging {

class TilingImageSource : public ImageSource {
public:
    // Shares the tiles (no pixel copy). Empty when the grid does not fit the sizes: inner tiles of
    // tileSize, one width per column and one height per row adding up to the image size. A tile of
    // another format is reported but kept.
    static ImageSource::Ptr create(const math::Vec2i& size, const math::Vec2i& tileSize, const ImageTileGrid& tiles,
                                   PixelFormat pixelFormat);
    // Copies the tile, cut into tiles of at most the GPU tile size.
    static ImageSource::Ptr fromTile(const ImageTile::Ptr& tile, const ImageTile::Params& params);
    // Copies the data, cut likewise; the source keeps no reference to it. PF is one of PfRGB8,
    // PfRGBA8, PfBGRA8, PfRGB16, PfRGBA16, PfRed16, PfLum32F, PfRed32F, PfRGB32F, PfRGBA32F.
    template <std::uint32_t PF>
    static ImageSource::Ptr fromImageData(const RawImageStorage::ViewFor<PF>& data, const ImageTile::Params& params);

    ~TilingImageSource() override;

    TileLayout tileLayout() const override { return _layout; }
    // Every tile is at hand: fills the grid at once, whatever fastFallback says; onHandle is never called.
    void requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                      const RequestHandleCallback& onHandle) override;
    ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override;
    // The tile at hand, without jobs.
    TileSupplier createInputTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                     thread::JobQueue::Set& existingJobs) override;
    bool cachesTiles() const override { return false; }

    const ImageTileGrid& tiles() const { return _tiles; }

private:
    TilingImageSource(const math::Vec2i& size, PixelFormat pixelFormat);
    // The layout and empty grid of a source cut into tiles of at most the GPU tile size.
    void layOutCut(const ImageTile::Params& params);

    ImageTileGrid _tiles;
    TileLayout _layout;
};

} // namespace oru::imaging
