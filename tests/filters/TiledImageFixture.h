/*
 * Cuts a row-major picture into a grid of tiles of one pixel format, and gathers such an image
 * back into plain rows for comparison. tiledImage computes its grid from the tile size it is
 * given, while readImage follows the layout the image reports, so it can also read results tiled
 * differently from the input. Pixels are moved by memcpy without conversion, so T and C must match
 * the memory layout of PF.
 */
#pragma once
// Tiled images of a given pixel format made from plain row-major pixels, and back.

#include <cstdint>
#include <cstring>

#include "filters/FloatResampling.h"
#include "imaging/Image.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/ScalingTestImage.h"

namespace oru::filters::test {

template <std::uint32_t PF, class T, int C>
util::SharedPtr<imaging::Image> tiledImage(const imaging::test::PlainImage<T, C>& img, int tile)
{
    // Rounds up so that a partial tile covers the remainder: 300 pixels in tiles of 80 give (300 +
    // 79) / 80 = 4 columns.
    const int cols = (img.w + tile - 1) / tile, rows = (img.h + tile - 1) / tile;
    imaging::ImageTileGrid grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Edge tiles are only as large as what is left: at width 300 and tile 80, column 3 is
            // 300 - 240 = 60 wide.
            const int w = std::min(tile, img.w - c * tile), h = std::min(tile, img.h - r * tile);
            auto t = imaging::ImageTile::createTile(math::Vec2i(w, h), static_cast<imaging::PixelFormat>(PF));
            auto d = t->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            for (int y = 0; y < h; ++y)
                std::memcpy(d->pixelAt(0, y), img.at(c * tile, r * tile + y), sizeof(T) * C * w);
            grid(c, r) = t;
        }
    return imageFromTileGrid(math::Vec2i(img.w, img.h), math::Vec2i(tile, tile), grid,
                             static_cast<imaging::PixelFormat>(PF));
}

template <class T, int C> imaging::test::PlainImage<T, C> cropped(const imaging::test::PlainImage<T, C>& img, const math::Recti& r)
{
    // The rectangle is used as given, without clipping, so it has to lie inside img.
    imaging::test::PlainImage<T, C> out(r.width(), r.height());
    for (int y = 0; y < out.h; ++y)
        std::memcpy(out.at(0, y), img.at(r.mins.x, r.mins.y + y), sizeof(T) * C * out.w);
    return out;
}

// The pixels of an image in format PF, read tile by tile through its region layout.
template <std::uint32_t PF, class T, int C>
imaging::test::PlainImage<T, C> readImage(const util::SharedPtr<imaging::Image>& image)
{
    const imaging::TileLayout L = image->tileLayout();
    imaging::test::PlainImage<T, C> out(image->size().x, image->size().y);
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            auto tile = image->getTile(c, r, false, nullptr, imaging::RequestHandleCallback());
            auto d = tile->getRawImageStorage()->template getData<PF>();
            const math::Recti rect = L.tileRect(c, r);
            // Clamped to the picture, so a tile rectangle reaching beyond it writes nothing
            // outside out. The position inside the tile still counts from the unclamped corner.
            for (int y = std::max(rect.mins.y, 0); y < std::min(rect.maxs.y, out.h); ++y)
                for (int x = std::max(rect.mins.x, 0); x < std::min(rect.maxs.x, out.w); ++x)
                    std::memcpy(out.at(x, y), d->pixelAt(x - rect.mins.x, y - rect.mins.y), sizeof(T) * C);
        }
    return out;
}

} // namespace oru::filters::test
