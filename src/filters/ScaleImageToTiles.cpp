/*
 * Shrinks an image to a given size and returns the result as a new image source cut into tiles, in
 * the pixel format of the original. The entry point checks the sizes, then turns the run-time
 * pixel format into a template argument. From there the work goes one result tile at a time: find
 * the source area under it, gather views of the source tiles that area touches, and run the
 * downscaling kernel into the tile's raw storage. The result is wrapped in an image source after
 * the last tile has been filled.
 */
#include "filters/ScaleImageToTiles.h"

#include <algorithm>
#include <string>

#include "assert/Assert.h"
#include "exception/Exception.h"
#include "filters/ScalingOps.h"
#include "imaging/TilingImageSource.h"
#include "imaging/Image.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

namespace oru::filters {

using imaging::ImageTile;
using imaging::ImageTileGrid;
using imaging::TileLayout;
using math::Recti;
using math::Vec2i;

namespace {

// The source tiles under a result tile, and its source area relative to the first of them.
struct SourceArea
{
    // Starts out in image coordinates and is rebased before the struct is returned.
    Recti rect;
    // Tile indices, not pixels: a source tile `i` belongs in cell `i - first` of a grid of `count`
    // cells.
    Vec2i first, count;
    imaging::TileIndexList tiles;
};

// `t` is in result pixels, `region` in source pixels, and `sx`, `sy` are result size over source
// size. From 1000 to 300 pixels the factor is 0.3, so a result tile covering 0 to 256 reads source
// columns 0 to 853, and the next one begins at 853.
SourceArea sourceArea(const TileLayout& R, const Recti& t, Vec2i region, double sx, double sy)
{
    SourceArea a;
    // Divided, not multiplied by the inverse: neighbouring areas share their edges exactly.
    a.rect = Recti(Vec2i(std::max(0, static_cast<std::int32_t>(t.mins.x / sx)),
                         std::max(0, static_cast<std::int32_t>(t.mins.y / sy))),
                   Vec2i(std::min(region.x, static_cast<std::int32_t>(t.maxs.x / sx)),
                         std::min(region.y, static_cast<std::int32_t>(t.maxs.y / sy))));
    R.tilesInRect(a.rect, a.tiles, false);
    // Must come before the `front()` calls, which need a non-empty list.
    if (a.tiles.empty())
        throw Exception("Image scaling: a result tile has no source area");
    // Takes the bounds over the whole list, so nothing here depends on the order of the tiles in
    // it.
    Vec2i lo = a.tiles.front(), hi = a.tiles.front();
    for (const Vec2i& i : a.tiles) {
        lo = Vec2i(std::min(lo.x, i.x), std::min(lo.y, i.y));
        hi = Vec2i(std::max(hi.x, i.x), std::max(hi.y, i.y));
    }
    // Moves the origin to the corner of the lowest tile. With source tiles 256 wide starting at 0,
    // columns 853 to 1000 lie in tile 3, whose corner is 768, and become 85 to 232.
    const Vec2i corner = R.tileRect(lo.x, lo.y).mins;
    a.rect = Recti(a.rect.mins - corner, a.rect.maxs - corner);
    a.first = lo;
    a.count = Vec2i(hi.x - lo.x + 1, hi.y - lo.y + 1);
    return a;
}

// Only the views and the kernel depend on the format, so that this is all that is compiled once
// per format.
template <std::uint32_t PF>
imaging::ImageSource::Ptr scaleTo(const util::SharedPtr<imaging::Image>& image, Vec2i S, Vec2i T)
{
    using Ty = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const auto pf = static_cast<imaging::PixelFormat>(PF);
    const Vec2i region = image->size();
    // One factor per axis, so the aspect ratio may change. The caller's size check keeps both
    // above 0 and at most 1, which makes them valid divisors.
    const double sx = static_cast<double>(S.x) / region.x, sy = static_cast<double>(S.y) / region.y;

    const TileLayout result(S, T, Vec2i(0, 0), S);
    ImageTileGrid tiles(static_cast<std::uint64_t>(result.tileCount.x), static_cast<std::uint64_t>(result.tileCount.y));
    const TileLayout R = image->tileLayout();
    for (std::int32_t row = 0; row < result.tileCount.y; ++row)
        for (std::int32_t col = 0; col < result.tileCount.x; ++col) {
            const Recti t = result.tileRect(col, row);
            ImageTile::Ptr tile = ImageTile::create(Vec2i(t.width(), t.height()), pf);
            // The grid gets the tile before it has pixels; they are written below through the same
            // pointer.
            tiles(static_cast<std::uint64_t>(col), static_cast<std::uint64_t>(row)) = tile;

            const SourceArea a = sourceArea(R, t, region, sx, sy);
            // Sized and indexed from `a.first`, the same origin as `a.rect`; the kernel needs the
            // two to agree.
            imaging::ConstImageDataGrid<Ty, C> src(static_cast<std::uint64_t>(a.count.x),
                                                    static_cast<std::uint64_t>(a.count.y));
            for (const Vec2i& i : a.tiles)
                src(static_cast<std::uint64_t>(i.x - a.first.x), static_cast<std::uint64_t>(i.y - a.first.y)) =
                    sourceStorage(*image, i, "Image scaling")->template getData<PF>();
            // Each result tile is scaled on its own, so the destination is a single cell and its
            // rectangle starts at 0, 0.
            imaging::ImageDataGrid<Ty, C> dst(1, 1);
            dst(0, 0) = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            imaging::downscaleArbitrary<Ty, C>(src, a.rect, dst, Recti(Vec2i(t.width(), t.height())));
        }
    return imaging::TilingImageSource::create(S, T, tiles, pf);
}

} // namespace

imaging::ImageSource::Ptr scaleImageToTiles(const util::SharedPtr<imaging::Image>& image, Vec2i size, Vec2i tileSize)
{
    if (!image)
        throw Exception("Image scaling: no source image");
    // Equal sizes pass and give factors of 1. An empty source image fails the check below, since
    // no size can be both positive and within it.
    const Vec2i region = image->size();
    // A larger size would leave result tiles without source pixels.
    if (size.x <= 0 || size.y <= 0 || size.x > region.x || size.y > region.y || tileSize.x <= 0 || tileSize.y <= 0)
        throw Exception("Image scaling: cannot scale " + std::to_string(region.x) + " x " + std::to_string(region.y) +
                        " to " + std::to_string(size.x) + " x " + std::to_string(size.y));
    // A format can be scaled only if it has a case here.
    switch (image->source()->pixelFormat()) {
    case imaging::PfBGRA8: return scaleTo<imaging::PfBGRA8>(image, size, tileSize);
    case imaging::PfRGB8: return scaleTo<imaging::PfRGB8>(image, size, tileSize);
    case imaging::PfRGB16: return scaleTo<imaging::PfRGB16>(image, size, tileSize);
    case imaging::PfRGB16F: return scaleTo<imaging::PfRGB16F>(image, size, tileSize);
    case imaging::PfRGB32: return scaleTo<imaging::PfRGB32>(image, size, tileSize);
    case imaging::PfRGB32F: return scaleTo<imaging::PfRGB32F>(image, size, tileSize);
    case imaging::PfRGBA8: return scaleTo<imaging::PfRGBA8>(image, size, tileSize);
    case imaging::PfRGBA16: return scaleTo<imaging::PfRGBA16>(image, size, tileSize);
    case imaging::PfRGBA16F: return scaleTo<imaging::PfRGBA16F>(image, size, tileSize);
    case imaging::PfRGBA32: return scaleTo<imaging::PfRGBA32>(image, size, tileSize);
    case imaging::PfRGBA32F: return scaleTo<imaging::PfRGBA32F>(image, size, tileSize);
    case imaging::PfLum8: return scaleTo<imaging::PfLum8>(image, size, tileSize);
    case imaging::PfLum16: return scaleTo<imaging::PfLum16>(image, size, tileSize);
    case imaging::PfLum16F: return scaleTo<imaging::PfLum16F>(image, size, tileSize);
    case imaging::PfLum32: return scaleTo<imaging::PfLum32>(image, size, tileSize);
    case imaging::PfLum32F: return scaleTo<imaging::PfLum32F>(image, size, tileSize);
    case imaging::PfRed8: return scaleTo<imaging::PfRed8>(image, size, tileSize);
    case imaging::PfRed16: return scaleTo<imaging::PfRed16>(image, size, tileSize);
    case imaging::PfRed16F: return scaleTo<imaging::PfRed16F>(image, size, tileSize);
    case imaging::PfRed32F: return scaleTo<imaging::PfRed32F>(image, size, tileSize);
    default: ORU_ASSERT(false); return {};
    }
}

} // namespace oru::filters
