/*
 * Resamples whole tiled float images to an exact size. resampleFloat gathers the source tiles into
 * a grid, runs a width pass and then a height pass, and wraps the last grid as a new image. Both
 * passes are resamplePass, which copies one line at a time into a four-lane buffer, lets
 * interpolateRow blend two source pixels per target pixel, and writes the line out.
 * computeResampleTable supplies the indices, weights and line buffers. downscaleByHalving is a
 * separate step for targets far below the source size, where two taps would skip pixels.
 */
#include "filters/FloatResampling.h"

#include <algorithm>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assert/Assert.h"
#include "exception/Exception.h"
#include "filters/ScalingByFactor.h"
#include "imaging/TilingImageSource.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/TileGridCursor.h"
#include "math/IntrinsicsSupport.h"

namespace oru::filters {

using imaging::Image;
using imaging::ImageTile;
using imaging::ImageTileGrid;
using imaging::TileLayout;
using math::Recti;
using math::Vec2i;

namespace {

// Hands out uninitialised memory owned through AlignedFree, and throws bad_alloc when the
// allocation fails. T must need no construction, as with the int32_t and float used here.
template <class T> std::unique_ptr<T[], AlignedFree> alignedBlock(std::size_t bytes)
{
    // Rounded up to whole 32-byte units; never zero.
    const std::size_t size = ((bytes - 1) & ~static_cast<std::size_t>(31)) + 32;
    // aligned_alloc takes a size that is a multiple of the alignment, which the rounding gives: 20
    // bytes ask for 32, 33 bytes for 64.
    void* p = std::aligned_alloc(32, size);
    if (!p)
        throw std::bad_alloc();
    return std::unique_ptr<T[], AlignedFree>(static_cast<T*>(p));
}

// Any count but 1 and 3 gives RGBA32F; the instantiations at the end of the file keep C to 1, 3
// and 4.
constexpr imaging::PixelFormat floatFormat(int c)
{
    return c == 1 ? imaging::PfRed32F : c == 3 ? imaging::PfRGB32F : imaging::PfRGBA32F;
}

// Length of tile i along one axis: full tiles, then whatever is left. For 100 pixels in 4 tiles of
// 32, tiles 0 to 2 give 32 and tile 3 gives 100 - 96 = 4.
std::int32_t lastLength(std::int32_t total, std::int32_t tile, std::int32_t count, std::int32_t i)
{
    return i == count - 1 ? total - tile * (count - 1) : tile;
}

void interpolate(ResampleTable& t)
{
    interpolateRow(t.inputLine.get(), t.outputLine.get(), t.n, t.m, t.lowWeight.get(), t.highWeight.get(),
                   t.lowIndex.get(), t.highIndex.get());
}

// One pass over bands of tiles; Horizontal walks rows with stepRight, else columns with stepDown.
template <int C, bool Horizontal>
void resamplePass(ImageTileGrid& src, const TileLayout& srcLayout, Vec2i size, const TileLayout& dstLayout,
                  ImageTileGrid& dst)
{
    using Cursor = imaging::TileGridCursor<float, C>;
    const std::int32_t n = Horizontal ? srcLayout.imageSize.x : srcLayout.imageSize.y;
    const std::int32_t m = Horizontal ? size.x : size.y;
    // One table serves all bands, since its two line buffers are overwritten for each line.
    ResampleTable table = computeResampleTable(n, m);
    float* in = table.inputLine.get();
    float* out = table.outputLine.get();

    dst.resize(static_cast<std::uint64_t>(dstLayout.tileCount.x), static_cast<std::uint64_t>(dstLayout.tileCount.y));
    // A band is one row of tiles in the width pass and one column in the height pass. Source and
    // destination need the same tile size across the bands, because b indexes both grids.
    const std::int32_t bands = Horizontal ? dstLayout.tileCount.y : dstLayout.tileCount.x;
    const std::int32_t across = Horizontal ? dstLayout.tileCount.x : dstLayout.tileCount.y;
    const std::int32_t srcAcross = Horizontal ? srcLayout.tileCount.x : srcLayout.tileCount.y;
    for (std::int32_t b = 0; b < bands; ++b) {
        const std::int32_t thick = Horizontal ? lastLength(size.y, dstLayout.tileSize.y, bands, b)
                                              : lastLength(size.x, dstLayout.tileSize.x, bands, b);
        // A grid one tile thick that shares the source tiles, so that the cursors can count lines
        // from 0 in every band.
        ImageTileGrid srcBand(Horizontal ? srcAcross : 1, Horizontal ? 1 : srcAcross);
        for (std::int32_t c = 0; c < srcAcross; ++c) {
            const ImageTile::Ptr& t = Horizontal ? src(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(b))
                                                 : src(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(c));
            if (!t)
                throw Exception("Resampling: a source tile is missing");
            (Horizontal ? srcBand(static_cast<std::uint64_t>(c), 0) : srcBand(0, static_cast<std::uint64_t>(c))) = t;
        }
        const Vec2i srcBandSize = Horizontal ? Vec2i(n, thick) : Vec2i(thick, n);
        const TileLayout srcBandLayout(srcBandSize, srcLayout.tileSize, Vec2i(0, 0), srcBandSize);

        ImageTileGrid dstBand(Horizontal ? across : 1, Horizontal ? 1 : across);
        for (std::int32_t c = 0; c < across; ++c) {
            const Vec2i tileSize = Horizontal ? Vec2i(lastLength(size.x, dstLayout.tileSize.x, across, c), thick)
                                              : Vec2i(thick, lastLength(size.y, dstLayout.tileSize.y, across, c));
            ImageTile::Ptr tile = ImageTile::createTile(tileSize, floatFormat(C));
            if (Horizontal) {
                dst(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(b)) = tile;
                dstBand(static_cast<std::uint64_t>(c), 0) = tile;
            } else {
                dst(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(c)) = tile;
                dstBand(0, static_cast<std::uint64_t>(c)) = tile;
            }
        }
        const Vec2i dstBandSize = Horizontal ? Vec2i(size.x, thick) : Vec2i(thick, size.y);
        const TileLayout dstBandLayout(dstBandSize, Horizontal ? srcLayout.tileSize : dstLayout.tileSize, Vec2i(0, 0),
                                       dstBandSize);

        Cursor read(srcBand, srcBandLayout, Vec2i(0, 0), Cursor::Access::Read);
        Cursor write(dstBand, dstBandLayout, Vec2i(0, 0), Cursor::Access::Write);
        const std::int32_t lines = Horizontal ? srcLayout.tileSize.y : srcLayout.tileSize.x;
        const std::int32_t limit = Horizontal ? size.y : size.x;
        // The second condition ends the last band at the image's edge: with 100 lines in tiles of
        // 32, band 3 runs for i = 0 to 3, as 3 * 32 + 4 reaches 100.
        for (std::int32_t i = 0; i < lines && b * lines + i < limit; ++i) {
            Horizontal ? read.moveTo(0, i) : read.moveTo(i, 0);
            for (std::int32_t k = 0; k < n; ++k) {
                const float* p = read.pixel();
                if (!p)
                    throw Exception("Resampling: a source tile has no pixels in the working format");
                float* lane = in + 4 * k;
                // Only C lanes are filled; the others keep the zeros from computeResampleTable.
                // The fixed stride of four floats lets interpolateRow treat every channel count
                // alike.
                for (int ch = 0; ch < C; ++ch)
                    lane[ch] = p[ch];
                Horizontal ? read.stepRight() : read.stepDown();
            }
            interpolate(table);
            Horizontal ? write.moveTo(0, i) : write.moveTo(i, 0);
            for (std::int32_t k = 0; k < m; ++k) {
                float* p = write.pixel();
                const float* lane = out + 4 * k;
                for (int ch = 0; ch < C; ++ch)
                    p[ch] = lane[ch];
                Horizontal ? write.stepRight() : write.stepDown();
            }
        }
    }
    // Drops this pass's references to its input tiles, so the caller's grid is empty afterwards
    // and must not be read again.
    src = ImageTileGrid();
}

} // namespace

// Maps target pixel i to the source position e = (i + 0.5) * n / m and picks the two source pixels
// whose centres lie around it. For n = 2 and m = 4, i = 1 gives e = 0.75, pixels 0 and 1, and
// weights 0.75 and 0.25. Both n and m must be positive.
ResampleTable computeResampleTable(std::int32_t n, std::int32_t m)
{
    ResampleTable t;
    t.n = n;
    t.m = m;
    const std::size_t um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n);
    t.lowIndex = alignedBlock<std::int32_t>(4 * um);
    t.highIndex = alignedBlock<std::int32_t>(4 * um);
    t.lowWeight = alignedBlock<float>(4 * um);
    t.highWeight = alignedBlock<float>(4 * um);
    // 16 bytes are one pixel of four floats, against 4 bytes per index or weight above.
    t.inputLine = alignedBlock<float>(16 * un);
    t.outputLine = alignedBlock<float>(16 * um);
    // Unused lanes must read as 0 so the vector form never sees stale values.
    std::fill_n(t.inputLine.get(), 4 * un, 0.0f);
    std::fill_n(t.outputLine.get(), 4 * um, 0.0f);

    const float recip = 1.0f / static_cast<float>(m);
    for (std::int32_t i = 0; i < m; ++i) {
        const float e = ((static_cast<float>(i) + 0.5f) * static_cast<float>(n)) * recip;
        // The casts truncate toward zero. At the left edge e - 0.5 lies between -0.5 and 0 and
        // becomes pixel 0; at the right edge e + 0.5 can reach n and is held at n - 1.
        const std::int32_t lo = std::max(0, static_cast<std::int32_t>(e - 0.5f));
        const std::int32_t hi = std::min(n - 1, static_cast<std::int32_t>(e + 0.5f));
        t.lowIndex[static_cast<std::size_t>(i)] = lo;
        t.highIndex[static_cast<std::size_t>(i)] = hi;
        // Both taps meet at the image's borders, where the formulas below would give weights that
        // sum to 0: at e = 0.25 with pixel 0 they are 0.25 and -0.25. Two halves reproduce the
        // border pixel.
        if (lo == hi) {
            t.lowWeight[static_cast<std::size_t>(i)] = 0.5f;
            t.highWeight[static_cast<std::size_t>(i)] = 0.5f;
        } else {
            // Each weight is the distance from e to the other pixel's centre, so for neighbouring
            // pixels the two sum to 1, up to rounding.
            t.lowWeight[static_cast<std::size_t>(i)] = (static_cast<float>(hi) + 0.5f) - e;
            t.highWeight[static_cast<std::size_t>(i)] = (e - static_cast<float>(lo)) - 0.5f;
        }
    }
    return t;
}

// Blends m target pixels from a line of four-float source pixels. The indices must lie inside the
// input line, as computeResampleTable clamps them; the source length is not used here. With only
// two taps, going from 8 pixels to 2 reads pixels 1, 2 and 5, 6, and the rest do not count.
void interpolateRow(const float* input, float* output, std::int32_t, std::int32_t m, const float* lowWeight,
                    const float* highWeight, const std::int32_t* lowIndex, const std::int32_t* highIndex)
{
#if defined(__SSE2__)
    if (math::IntrinsicsSupport::instance().useSse2()) {
        for (std::int32_t i = 0; i < m; ++i) {
            // The aligned load needs 16-byte addresses: a block aligned to 32 bytes with 16-byte
            // pixels gives one at every index.
            const __m128 a = _mm_load_ps(input + 4 * lowIndex[i]);
            const __m128 b = _mm_load_ps(input + 4 * highIndex[i]);
            const __m128 r = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(lowWeight[i])), _mm_mul_ps(b, _mm_set1_ps(highWeight[i])));
            _mm_store_ps(output + 4 * i, r);
        }
        return;
    }
#endif
    for (std::int32_t i = 0; i < m; ++i) {
        const float* a = input + 4 * lowIndex[i];
        const float* b = input + 4 * highIndex[i];
        const float wl = lowWeight[i], wh = highWeight[i];
        float* o = output + 4 * i;
        for (int k = 0; k < 4; ++k) {
            // Two separate products and one sum mirror the vector form, which the matching results
            // rest on; a fused multiply-add would round differently.
            const float pa = a[k] * wl;
            const float pb = b[k] * wh;
            o[k] = pa + pb;
        }
    }
}

// size.y has to equal the source height, as only the width is resampled.
template <int C>
void resampleRows(ImageTileGrid& src, const TileLayout& srcLayout, Vec2i size, const TileLayout& dstLayout,
                  ImageTileGrid& dst)
{
    resamplePass<C, true>(src, srcLayout, size, dstLayout, dst);
}

// Here size.x has to be the source's width, since just the height changes.
template <int C>
void resampleColumns(ImageTileGrid& src, const TileLayout& srcLayout, Vec2i size, const TileLayout& dstLayout,
                     ImageTileGrid& dst)
{
    resamplePass<C, false>(src, srcLayout, size, dstLayout, dst);
}

// pf is passed on as given, with no comparison against the tiles here.
util::SharedPtr<Image> imageFromTileGrid(Vec2i imageSize, Vec2i tileSize, const ImageTileGrid& tiles,
                                         imaging::PixelFormat pf)
{
    return Image::create(imaging::TilingImageSource::create(imageSize, tileSize, tiles, pf));
}

// Goes through an intermediate size: 400 x 300 to 100 x 150 passes by way of 100 x 300. All source
// tiles are held in a grid meanwhile, so memory grows with the whole image and not with a tile.
template <int C> util::SharedPtr<Image> resampleFloat(const util::SharedPtr<Image>& image, Vec2i dstSize)
{
    ORU_ASSERT(dstSize.x > 0 && dstSize.y > 0);
    if (dstSize.x <= 0 || dstSize.y <= 0)
        throw Exception("Resampling: target size " + std::to_string(dstSize.x) + " x " + std::to_string(dstSize.y) +
                        " is not positive");
    if (!image)
        throw Exception("Resampling: no source image");
    const Vec2i size = image->size();
    // Equal sizes return early with the caller's own image, unconverted whatever its format.
    if (size == dstSize)
        return image;
    if (size.x <= 0 || size.y <= 0)
        throw Exception("Resampling: the source image is empty");

    util::SharedPtr<Image> source = image;
    TileLayout R = image->tileLayout();
    // The passes take pixel (0, 0) of the first tile as the image's; an image that starts inside
    // a tile is re-tiled first.
    if (R.origin != Vec2i(0, 0)) {
        // Factor 1 with an unchanged size only moves the start of the tile grid to (0, 0).
        const TileLayout aligned(size, R.tileSize, Vec2i(0, 0), size);
        const ImageTileGrid copy =
            downscaleByFactor<floatFormat(C)>(image, aligned, 1, ProgressFunction());
        source = imageFromTileGrid(size, R.tileSize, copy, floatFormat(C));
        // The grid below is sized and read by the layout of the re-tiled image, not by the first
        // one.
        R = source->tileLayout();
    }

    ImageTileGrid g0(static_cast<std::uint64_t>(R.tileCount.x), static_cast<std::uint64_t>(R.tileCount.y));
    for (std::int32_t c = 0; c < R.tileCount.x; ++c)
        for (std::int32_t r = 0; r < R.tileCount.y; ++r) {
            ImageTile::Ptr t = source->getTile(c, r, false, nullptr, imaging::RequestHandleCallback());
            if (!t)
                throw Exception("Resampling: source tile (" + std::to_string(c) + ", " + std::to_string(r) +
                                ") could not be delivered");
            g0(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = t;
        }

    const Vec2i s1(dstSize.x, size.y);
    const TileLayout l1(s1, R.tileSize, Vec2i(0, 0), s1);
    ImageTileGrid g1;
    // g0 comes back empty, and so does g1 after the second pass; the finished tiles end up in g2.
    resampleRows<C>(g0, R, s1, l1, g1);
    const TileLayout l2(dstSize, R.tileSize, Vec2i(0, 0), dstSize);
    ImageTileGrid g2;
    resampleColumns<C>(g1, l1, dstSize, l2, g2);
    // The tiles are in the float format whatever the source said it was.
    return imageFromTileGrid(l2.imageSize, l2.tileSize, g2, floatFormat(C));
}

namespace {

// Halves while the next size, rounded up, still reaches the target: width 1000 for target 240 goes
// to 500, then 250, and stops, as 125 would be too small. The result is below the target only
// where the image already was.
template <std::uint32_t PF>
util::SharedPtr<Image> halve(const util::SharedPtr<Image>& image, Vec2i target)
{
    util::SharedPtr<Image> result = image;
    const Vec2i T = image->tileLayout().tileSize;
    // A size of 1 halves to 1 again: stop where halving no longer shrinks.
    for (Vec2i s = result->size(); s.x > 1 && (s.x + 1) / 2 >= target.x; s = result->size()) {
        const Vec2i next((s.x + 1) / 2, s.y);
        // Mode -1 comes with a halved width and -2 below with a halved height, so this argument
        // and the layout must change together.
        const ImageTileGrid grid = downscaleByFactor<PF>(result, TileLayout(next, T, Vec2i(0, 0), next), -1, ProgressFunction());
        result = imageFromTileGrid(next, T, grid, static_cast<imaging::PixelFormat>(PF));
    }
    for (Vec2i s = result->size(); s.y > 1 && (s.y + 1) / 2 >= target.y; s = result->size()) {
        const Vec2i next(s.x, (s.y + 1) / 2);
        const ImageTileGrid grid = downscaleByFactor<PF>(result, TileLayout(next, T, Vec2i(0, 0), next), -2, ProgressFunction());
        result = imageFromTileGrid(next, T, grid, static_cast<imaging::PixelFormat>(PF));
    }
    // Still the caller's own image when no halving fits.
    return result;
}

} // namespace

// channels picks the pixel format the halving is compiled for; it is not compared with the image's
// actual format here.
util::SharedPtr<Image> downscaleByHalving(const util::SharedPtr<Image>& image, Vec2i target, int channels)
{
    if (!image)
        throw Exception("Halving: no source image");
    switch (channels) {
    case 1: return halve<imaging::PfRed32F>(image, target);
    case 3: return halve<imaging::PfRGB32F>(image, target);
    case 4: return halve<imaging::PfRGBA32F>(image, target);
    default: throw Exception("Halving: unsupported channel count " + std::to_string(channels));
    }
}

// The templates are defined in this source file, so other files can link only against the channel
// counts instantiated here: 1, 3 and 4.
template void resampleRows<1>(ImageTileGrid&, const TileLayout&, Vec2i, const TileLayout&, ImageTileGrid&);
template void resampleRows<3>(ImageTileGrid&, const TileLayout&, Vec2i, const TileLayout&, ImageTileGrid&);
template void resampleRows<4>(ImageTileGrid&, const TileLayout&, Vec2i, const TileLayout&, ImageTileGrid&);
template void resampleColumns<1>(ImageTileGrid&, const TileLayout&, Vec2i, const TileLayout&, ImageTileGrid&);
template void resampleColumns<3>(ImageTileGrid&, const TileLayout&, Vec2i, const TileLayout&, ImageTileGrid&);
template void resampleColumns<4>(ImageTileGrid&, const TileLayout&, Vec2i, const TileLayout&, ImageTileGrid&);
template util::SharedPtr<Image> resampleFloat<1>(const util::SharedPtr<Image>&, Vec2i);
template util::SharedPtr<Image> resampleFloat<3>(const util::SharedPtr<Image>&, Vec2i);
template util::SharedPtr<Image> resampleFloat<4>(const util::SharedPtr<Image>&, Vec2i);

} // namespace oru::filters
