/*
 * Serves an image whose tiles all exist before the first request, so a request only hands out
 * pointers from the `_tiles` grid. The grid is either taken over from the caller after a check
 * that it covers the image exactly, or cut from one large tile or a block of pixels. Both cutting
 * factories let `layOutCut` fix the layout and size the grid, then fill it cell by cell. After
 * that, `computeTile`, `createInputTileJobs` and `requestTiles` read the grid and never write to
 * it.
 */
#include "imaging/TilingImageSource.h"

#include "assert/Assert.h"
#include "imaging/ImageData.h"

namespace oru::imaging {

using math::Recti;
using math::Vec2i;

TilingImageSource::TilingImageSource(const Vec2i& size, PixelFormat pixelFormat) : ImageSource(size, pixelFormat)
{
    // The tiles already sit in `_tiles` for the life of the source, so caching them again would
    // gain nothing.
    _useTileCache = false;
}

TilingImageSource::~TilingImageSource() = default;

// Returns an empty pointer when the tiles do not cover `size` exactly. For a 1000 by 600 image in
// a 4 by 3 grid of 256 by 256 tiles, the last column must be 1000 - 3 * 256 = 232 wide and the
// last row 600 - 2 * 256 = 88 high.
ImageSource::Ptr TilingImageSource::create(const Vec2i& size, const Vec2i& tileSize, const ImageTileGrid& tiles,
                                           PixelFormat pixelFormat)
{
    const std::uint64_t C = tiles.columns(), R = tiles.rows();
    // Must come first: the counts are unsigned, so `R - 1` and `C - 1` below would wrap to huge
    // values at zero.
    if (C == 0 || R == 0) {
        ORU_ASSERT_MSG(false, "tiling source without tiles");
        return {};
    }
    const TileLayout layout(size, tileSize, Vec2i(0, 0), size);
    if (!ORU_VERIFY(std::int32_t(C) == layout.tileCount.x && std::int32_t(R) == layout.tileCount.y))
        return {};
    // Every check below reads a tile: an empty cell fails like a tile of the wrong size.
    for (std::uint64_t r = 0; r < R; ++r)
        for (std::uint64_t c = 0; c < C; ++c)
            if (!tiles(c, r)) {
                ORU_ASSERT_MSG(false, "tiling source with an empty grid cell");
                return {};
            }
    for (std::uint64_t r = 0; r < R; ++r)
        for (std::uint64_t c = 0; c < C; ++c) {
            const Vec2i s = tiles(c, r)->size();
            // Inner tiles need the full size, the last row the full width and the last column the
            // full height. The bottom right tile meets none of these three conditions; the
            // comparisons after the loop settle its size.
            if (r < R - 1 && c < C - 1 && !ORU_VERIFY(s == tileSize))
                return {};
            if (r == R - 1 && c < C - 1 && !ORU_VERIFY(s.x == tileSize.x))
                return {};
            if (c == C - 1 && r < R - 1 && !ORU_VERIFY(s.y == tileSize.y))
                return {};
            ORU_ASSERT(tiles(c, r)->pixelFormat() == pixelFormat);
        }
    // Equal widths down the last column, and equal heights along the last row, let the two final
    // checks measure a single tile each against the image size.
    if (R >= 2)
        for (std::uint64_t r = 1; r < R; ++r)
            if (!ORU_VERIFY(tiles(C - 1, r)->size().x == tiles(C - 1, r - 1)->size().x))
                return {};
    if (C >= 2)
        for (std::uint64_t c = 1; c < C; ++c)
            if (!ORU_VERIFY(tiles(c, R - 1)->size().y == tiles(c - 1, R - 1)->size().y))
                return {};
    if (!ORU_VERIFY(tiles(0, R - 1)->size().y == size.y - std::int32_t(R - 1) * tileSize.y))
        return {};
    if (!ORU_VERIFY(tiles(C - 1, 0)->size().x == size.x - std::int32_t(C - 1) * tileSize.x))
        return {};

    auto* source = new TilingImageSource(layout.imageSize, pixelFormat);
    // Copies the grid of pointers, not the pixels: the source shares the caller's tiles.
    source->_tiles = tiles;
    source->_layout = layout;
    return source->selfPointer();
}

// Splits the image only if it exceeds the limit in some direction. With a limit of 512 by 512, a
// 300 by 200 image becomes one tile of just that size, while 600 by 200 is laid out in 512 by 512
// tiles.
void TilingImageSource::layOutCut(const ImageTile::Params& params)
{
    ORU_ASSERT(params.isValid());
    _tileParams = params;
    const Vec2i max = gpuTileSize();
    if (_size.x <= max.x && _size.y <= max.y)
        _layout = TileLayout(_size, _size, Vec2i(0, 0), _size);
    else
        _layout = TileLayout(_size, max, Vec2i(0, 0), _size);
    // A negative count cast to unsigned would ask for a huge grid; clamped to zero, it gives an
    // empty one and the filling loops do nothing.
    _tiles.resize(std::uint64_t(std::max(_layout.tileCount.x, 0)), std::uint64_t(std::max(_layout.tileCount.y, 0)));
}

ImageSource::Ptr TilingImageSource::fromTile(const ImageTile::Ptr& tile, const ImageTile::Params& params)
{
    if (!ORU_VERIFY(tile))
        return {};
    auto* source = new TilingImageSource(tile->size(), tile->pixelFormat());
    Ptr owner = source->selfPointer();
    source->layOutCut(params);
    const ImageStorage::Ptr raw = util::staticPointerCast<ImageStorage>(tile->getRawImageStorage());
    for (std::uint64_t r = 0; r < source->_tiles.rows(); ++r)
        for (std::uint64_t c = 0; c < source->_tiles.columns(); ++c) {
            const Recti rect = source->tileRect(std::int32_t(c), std::int32_t(r));
            ImageTile::Ptr t = ImageTile::createTile(Vec2i(rect.width(), rect.height()), source->_pixelFormat, params);
            // Without raw storage to read from, the new tile still goes into the grid, but no
            // pixels are copied into it.
            if (raw)
                t->copyRegionFrom(raw, rect, Vec2i(0, 0), 0);
            source->_tiles(c, r) = t;
        }
    return owner;
}

template <std::uint32_t PF>
ImageSource::Ptr TilingImageSource::fromImageData(const RawImageStorage::ViewFor<PF>& data,
                                                  const ImageTile::Params& params)
{
    if (!ORU_VERIFY(data))
        return {};
    auto* source = new TilingImageSource(Vec2i(data->width(), data->height()), static_cast<PixelFormat>(PF));
    Ptr owner = source->selfPointer();
    source->layOutCut(params);
    // A single tile covers the whole image, so the caller's view can be passed on uncropped.
    const bool whole = source->_tiles.columns() == 1 && source->_tiles.rows() == 1;
    for (std::uint64_t r = 0; r < source->_tiles.rows(); ++r)
        for (std::uint64_t c = 0; c < source->_tiles.columns(); ++c) {
            const Recti rect = source->tileRect(std::int32_t(c), std::int32_t(r));
            ImageTile::Ptr t = ImageTile::createTile(Vec2i(rect.width(), rect.height()), source->_pixelFormat, params);
            util::SharedPtr<RawImageStorage> storage = t->getOrCreateRawImageStorage();
            if (storage) {
                if (whole) {
                    storage->setData<PF>(data);
                } else {
                    // A borrowed view of the rectangle; setData copies it.
                    RawImageStorage::ViewFor<PF> view = RawImageStorage::DataFor<PF>::createOnBuffer(
                        data->width(), data->height(), data->data(), data->stride(), false);
                    // Cropping changes the view, so each tile starts from a new one over the full
                    // image; `rect` is in image coordinates. The image's own stride is kept, as
                    // the rows of the part still lie that far apart.
                    view->crop(rect);
                    storage->setData<PF>(view);
                }
            }
            source->_tiles(c, r) = t;
        }
    return owner;
}

// The template's body is visible only here, so other source files can link just the formats
// instantiated below. A new format needs its own line.
#define ORU_TILING_FROM_DATA(name)                                                                 \
    template ImageSource::Ptr TilingImageSource::fromImageData<Pf##name>(                          \
        const RawImageStorage::ViewFor<Pf##name>&, const ImageTile::Params&);
ORU_TILING_FROM_DATA(RGB8)
ORU_TILING_FROM_DATA(RGBA8)
ORU_TILING_FROM_DATA(BGRA8)
ORU_TILING_FROM_DATA(RGB16)
ORU_TILING_FROM_DATA(RGBA16)
ORU_TILING_FROM_DATA(Red16)
ORU_TILING_FROM_DATA(Lum32F)
ORU_TILING_FROM_DATA(Red32F)
ORU_TILING_FROM_DATA(RGB32F)
ORU_TILING_FROM_DATA(RGBA32F)
#undef ORU_TILING_FROM_DATA

ImageTile::Ptr TilingImageSource::computeTile(std::int32_t column, std::int32_t row)
{
    // Checked before the casts to unsigned, which would turn column -1 into a huge index.
    if (!_tiles.contains(column, row)) {
        ORU_ASSERT_MSG(false, "column < _tiles.columns() && row < _tiles.rows()");
        return {};
    }
    return _tiles(std::uint64_t(column), std::uint64_t(row));
}

// For a tile at hand, neither job set is touched. An index outside the grid or an empty cell takes
// the general route through `createTileJobs`.
TileSupplier TilingImageSource::createInputTileJobs(std::int32_t column, std::int32_t row, thread::JobSet& requestJobs,
                                                   thread::JobQueue::Set& existingJobs)
{
    // A job per tile only to hand out a tile that exists would run on the request's serial path.
    if (!_tiles.contains(column, row))
        return createTileJobs(column, row, requestJobs, existingJobs);
    ImageTile::Ptr tile = _tiles(std::uint64_t(column), std::uint64_t(row));
    if (!tile)
        return createTileJobs(column, row, requestJobs, existingJobs);
    // The lambda holds its own pointer, so the tile outlives the source if need be.
    return TileSupplier([tile] { return tile; });
}

// Completes on the calling thread before it returns, and never calls the handle callback. The
// grids get the size of the whole tiling, not of the request, so each tile lands at its own column
// and row.
void TilingImageSource::requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool, TileVersionGrid* versions,
                                     const RequestHandleCallback&)
{
    grid.resize(_tiles.columns(), _tiles.rows());
    if (versions)
        versions->resize(_tiles.columns(), _tiles.rows());
    // Read once, so all tiles of one request carry the same version.
    const std::uint64_t v = version();
    for (const Vec2i& t : tiles) {
        ImageTile::Ptr tile = computeTile(t.x, t.y);
        // An index outside the tiling has no cell in `grid` either, so it must be skipped before
        // the writes.
        if (!tile)
            continue;
        grid(std::uint64_t(t.x), std::uint64_t(t.y)) = tile;
        if (versions)
            (*versions)(std::uint64_t(t.x), std::uint64_t(t.y)) = v;
    }
}

} // namespace oru::imaging
