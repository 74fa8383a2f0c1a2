/*
 * Presents one complete tile as an image source. The constructors keep a given tile or make one
 * with the data's size and the matching format, and build the layout from the image size. Requests
 * are answered on the spot: requestTiles makes the grids 1x1, takes the stored tile from
 * computeTile and writes the source's current version beside it.
 */
#include "imaging/SimpleImageSource.h"

#include "assert/Assert.h"
#include "imaging/ImageData.h"

namespace oru::imaging {

using math::Vec2i;

namespace {

// Null data counts as 0x0, so the initializer lists can use it before the constructor body tests
// the pointer.
template <class Data> Vec2i sizeOf(const Data& data) { return data ? Vec2i(data->width(), data->height()) : Vec2i(0, 0); }

} // namespace

SimpleImageSource::SimpleImageSource(const ImageTile::Ptr& tile)
    : ImageSource(tile ? tile->size() : Vec2i(0, 0), tile ? tile->pixelFormat() : PfInvalid), _tile(tile),
      _layout(_size, _size, Vec2i(0, 0), _size)
{
}

// The pasted name picks both the format constant and the setter, which keeps the two in step. Null
// data still makes a tile, of size 0x0, but sets no pixels.
#define ORU_SIMPLE_SOURCE_CTOR(T, C, name)                                                         \
    SimpleImageSource::SimpleImageSource(const util::SharedPtr<ImageData<T, C>>& data)             \
        : ImageSource(sizeOf(data), Pf##name), _tile(ImageTile::create(_size, Pf##name)),           \
          _layout(_size, _size, Vec2i(0, 0), _size)                                                \
    {                                                                                              \
        if (data)                                                                                  \
            _tile->setData##name(data);                                                            \
    }
ORU_SIMPLE_SOURCE_CTOR(std::uint8_t, 4, RGBA8)
ORU_SIMPLE_SOURCE_CTOR(std::uint16_t, 4, RGBA16)
ORU_SIMPLE_SOURCE_CTOR(std::uint8_t, 1, Red8)
ORU_SIMPLE_SOURCE_CTOR(std::uint8_t, 3, RGB8)
ORU_SIMPLE_SOURCE_CTOR(std::uint16_t, 3, RGB16)
ORU_SIMPLE_SOURCE_CTOR(float, 3, RGB32F)
ORU_SIMPLE_SOURCE_CTOR(float, 4, RGBA32F)
#undef ORU_SIMPLE_SOURCE_CTOR

SimpleImageSource::SimpleImageSource(const util::SharedPtr<ImageData<float, 1>>& data, PixelFormat format)
    : ImageSource(sizeOf(data), format), _tile(ImageTile::create(_size, format)), _layout(_size, _size, Vec2i(0, 0), _size)
{
    // Both formats take the same float data type, so the type cannot select the setter and the
    // caller's format has to.
    if (format == PfRed32F)
        _tile->setDataRed32F(data);
    else if (format == PfLum32F)
        _tile->setDataLum32F(data);
    else
        ORU_ASSERT(false); // the tile stays without data
}

ImageTile::Ptr SimpleImageSource::computeTile(std::int32_t column, std::int32_t row)
{
    if (!ORU_VERIFY(row == 0 && column == 0))
        return {};
    return _tile;
}

void SimpleImageSource::requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool, TileVersionGrid* versions,
                                     const RequestHandleCallback&)
{
    // The one tile is always at hand: the answer is immediate and no job is made.
    grid.resize(1, 1);
    if (versions)
        versions->resize(1, 1);
    const std::uint64_t v = version();
    for (const Vec2i& t : tiles) {
        ImageTile::Ptr tile = computeTile(t.x, t.y);
        if (!grid.contains(t.x, t.y))
            continue;
        grid(t.x, t.y) = tile;
        // Without a tile the version cell keeps what it held.
        if (tile && versions)
            (*versions)(t.x, t.y) = v;
    }
}

} // namespace oru::imaging
