/*
 * Implements a picture as a window onto an image source, holding just the source pointer and a
 * rectangle. Calls shift tile indices by tileOffset() or pixel coordinates by the rectangle's
 * corner, then forward to the source; tileRect shifts its answer back. Tiles come back whole, so
 * one at the border can hold pixels outside the image.
 */
#include "imaging/Image.h"

#include "assert/Assert.h"
#include "imaging/ImageData.h"
#include "imaging/SimpleImageSource.h"

namespace oru::imaging {

using math::Recti;
using math::Vec2i;

// The source's size is read once here, so the image keeps its rectangle if that size changes
// later. The source must not be null.
Image::Ptr Image::create(const ImageSource::Ptr& source)
{
    return Ptr(new Image(source, Recti(source->size())));
}

Image::Ptr Image::fromTile(const ImageTile::Ptr& tile)
{
    ImageSource::Ptr source = (new SimpleImageSource(tile))->selfPointer();
    return Ptr(new Image(source, Recti(0, 0, tile->width(), tile->height())));
}

// Generates, for one sample type and channel count, the fromImageData overload and both
// makeSimpleImageSource forms. fromImageData passes a const reference and so picks the copying
// form, which leaves data valid for the width and height reads beside it. The data pointer must
// not be null.
#define ORU_IMAGE_FROM_DATA(T, C)                                                                  \
    Image::Ptr Image::fromImageData(const util::SharedPtr<ImageData<T, C>>& data)                  \
    {                                                                                              \
        return Ptr(new Image(makeSimpleImageSource(data), Recti(0, 0, data->width(), data->height()))); \
    }                                                                                              \
    ImageSource::Ptr makeSimpleImageSource(const util::SharedPtr<ImageData<T, C>>& data)           \
    {                                                                                              \
        util::SharedPtr<ImageData<T, C>> copy(data);                                               \
        return (new SimpleImageSource(copy))->selfPointer();                                       \
    }                                                                                              \
    ImageSource::Ptr makeSimpleImageSource(util::SharedPtr<ImageData<T, C>>&& data)                \
    {                                                                                              \
        util::SharedPtr<ImageData<T, C>> taken(std::move(data));                                   \
        return (new SimpleImageSource(taken))->selfPointer();                                      \
    }
// These four match the overloads declared in the header; a new pixel type needs a line here as
// well as its declarations.
ORU_IMAGE_FROM_DATA(std::uint8_t, 4)
ORU_IMAGE_FROM_DATA(std::uint16_t, 4)
ORU_IMAGE_FROM_DATA(std::uint8_t, 3)
ORU_IMAGE_FROM_DATA(std::uint16_t, 3)
#undef ORU_IMAGE_FROM_DATA

Image::Ptr Image::subImage(const Recti& rect) const
{
    ORU_ASSERT(rect.xmin() >= 0);
    ORU_ASSERT(rect.xmax() <= _subrect.width());
    ORU_ASSERT(rect.ymin() >= 0);
    ORU_ASSERT(rect.ymax() <= _subrect.height());
    // Adding this image's corner gives source coordinates, so nested images refer straight to the
    // source and do not need their parent alive. In an image whose corner is (100, 50), the
    // rectangle (10, 20) to (30, 40) becomes (110, 70) to (130, 90).
    return Ptr(new Image(_source, Recti(rect.mins + _subrect.mins, rect.maxs + _subrect.mins)));
}

Image::Ptr Image::subImage(const Recti& rect, const util::Function0<void>& release) const
{
    ORU_ASSERT(rect.xmin() >= 0);
    ORU_ASSERT(rect.xmax() <= _subrect.width());
    ORU_ASSERT(rect.ymin() >= 0);
    ORU_ASSERT(rect.ymax() <= _subrect.height());
    Image* image = new Image(_source, Recti(rect.mins + _subrect.mins, rect.maxs + _subrect.mins));
    // The custom deleter holds its own copy of the release function and calls it before the
    // delete, so the image and its source reference still exist while it runs. An empty function
    // is skipped.
    return Ptr(image, util::Function0<void>([image, release] {
        if (release)
            release();
        delete image;
    }));
}

Vec2i Image::tileOffset() const
{
    const TileLayout l = _source->tileLayout();
    // Counts the whole source tiles before the image's corner. With tiles 256 wide, origin 0 and
    // xmin 600 this gives 2: the image's column 0 is source column 2, which begins 88 pixels left
    // of the image.
    return Vec2i((_subrect.xmin() - l.origin.x) / l.tileSize.x, (_subrect.ymin() - l.origin.y) / l.tileSize.y);
}

TileLayout Image::tileLayout() const
{
    const TileLayout l = _source->tileLayout();
    // Subtracting the corner puts the source's grid into image coordinates: origin 0 and a corner
    // at x = 600 give -600 before normalising. Tile (0, 0) of the result has to be the source tile
    // that tileOffset() names.
    TileLayout own(size(), l.tileSize, l.origin - _subrect.mins, l.sourceSize);
    own.normalizeOrigin();
    return own;
}

ImageTile::Ptr Image::getTile(std::int32_t col, std::int32_t row, bool fastFallback, std::uint64_t* version,
                              const RequestHandleCallback& onHandle) const
{
    const Vec2i o = tileOffset();
    return _source->getTile(col + o.x, row + o.y, fastFallback, version, onHandle);
}

void Image::requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                         const RequestHandleCallback& onHandle) const
{
    const Vec2i o = tileOffset();
    // With no offset the indices agree, so the source fills the caller's grids directly.
    if (o == Vec2i(0, 0)) {
        _source->requestTiles(grid, tiles, fastFallback, versions, onHandle);
        return;
    }
    TileIndexSet shifted;
    for (const Vec2i& t : tiles)
        shifted.insert(t + o);
    // The source works in its own indices, so its answer goes into temporary grids and is moved
    // over below. Versions are requested even if the caller wants none.
    ImageTileGrid sourceTiles;
    TileVersionGrid sourceVersions;
    _source->requestTiles(sourceTiles, shifted, fastFallback, &sourceVersions, onHandle);

    const TileLayout own = tileLayout();
    // A negative tile count would turn into a huge unsigned size, hence the clamp to 0.
    const auto cols = static_cast<std::uint64_t>(std::max(own.tileCount.x, 0));
    const auto rows = static_cast<std::uint64_t>(std::max(own.tileCount.y, 0));
    grid.resize(cols, rows);
    if (versions)
        versions->resize(cols, rows);
    for (const Vec2i& t : tiles) {
        const Vec2i s = t + o;
        // Indices outside either grid are skipped without an error. With offset (2, 0), the tile
        // for (1, 0) is read from (3, 0).
        if (!grid.contains(t.x, t.y) || !sourceTiles.contains(s.x, s.y))
            continue;
        grid(t.x, t.y) = sourceTiles(s.x, s.y);
        if (versions)
            (*versions)(t.x, t.y) = sourceVersions(s.x, s.y);
    }
}

ImageTileGrid Image::requestTiles(const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                                  const RequestHandleCallback& onHandle) const
{
    ImageTileGrid grid;
    requestTiles(grid, tiles, fastFallback, versions, onHandle);
    return grid;
}

TileSupplier Image::createTileJobs(std::int32_t col, std::int32_t row, thread::JobSet& requestJobs,
                                   thread::JobQueue::Set& existingJobs) const
{
    // Only the indices change; the source adds to the caller's job sets itself.
    const Vec2i o = tileOffset();
    return _source->createTileJobs(col + o.x, row + o.y, requestJobs, existingJobs);
}

TileSupplier Image::createInputTileJobs(std::int32_t col, std::int32_t row, thread::JobSet& requestJobs,
                                        thread::JobQueue::Set& existingJobs) const
{
    const Vec2i o = tileOffset();
    return _source->createInputTileJobs(col + o.x, row + o.y, requestJobs, existingJobs);
}

Recti Image::tileRect(std::int32_t col, std::int32_t row) const
{
    const Vec2i o = tileOffset();
    const Recti r = _source->tileRect(col + o.x, row + o.y);
    // Back to image coordinates, where a border tile can start below 0: a source tile from 512 to
    // 768 in an image starting at 600 becomes -88 to 168.
    return Recti(r.mins - _subrect.mins, r.maxs - _subrect.mins);
}

ImageTile::Ptr Image::createTileFromRegion(const Recti& rect, bool fastFallback, const RequestHandleCallback& onHandle) const
{
    // A free region needs no tile offset, just the corner added to both ends, which keeps its
    // size.
    return _source->createTileFromRegion(Recti(rect.mins + _subrect.mins, rect.maxs + _subrect.mins), fastFallback, onHandle);
}

} // namespace oru::imaging
