/*
 * Checks splitting an image into colour and alpha, and merging the two again, on small tiled
 * images whose pixel values are simple formulas. makeImage builds an image from a function of
 * position and channel, and pixel reads one position back, so an expected value can be worked out
 * from the coordinates alone. Merged levels go through computeWholeImage before their pixels are
 * read. Image sizes are chosen to leave cut-off tiles at the right and bottom edges, and many
 * checks read a pixel there, where mistakes in tile offsets show.
 */
#include "plugin/common/filtering/ImageProcessingUtils.h"
#include "plugin/common/filtering/MergeAlphaChannelFilter.h"

#include "filtering/FilteringUtilities.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/TilingImageSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace oru::plugin_common {
namespace {

using imaging::Image;
using imaging::ImagePyramid;
using imaging::ImageTile;
using math::Vec2i;

// A one-tile-per-cell image whose pixel (x, y) channel c is value(x, y, c).
template <std::uint32_t PF, class Fill> Image::Ptr makeImage(Vec2i size, int tileSize, Fill value)
{
    // Tiles at the right and bottom edge are cut to the image. A 40 by 30 image with tile size 16
    // has 3 by 2 tiles, and the last one measures 8 by 14.
    const imaging::TileLayout layout(size, Vec2i(tileSize, tileSize), Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r);
            auto tile =
                ImageTile::create(Vec2i(rect.width(), rect.height()), static_cast<imaging::PixelFormat>(PF));
            auto data = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            // x and y count within the tile, and adding rect.mins turns them into image
            // coordinates. Without that each tile would repeat the pattern of the first one.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < C; ++ch)
                        data->line(y)[x * C + ch] = value(rect.mins.x + x, rect.mins.y + y, ch);
            // The grid is indexed by column first, then row, the same order pixel uses below.
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return Image::create(imaging::TilingImageSource::create(size, Vec2i(tileSize, tileSize), grid,
                                                            static_cast<imaging::PixelFormat>(PF)));
}

// The channels of pixel (x, y) of a fully computed image, read through the format's view.
template <std::uint32_t PF>
std::vector<typename imaging::PixelFormatTraits<PF>::DataType> pixel(const Image::Ptr& image, int x, int y)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const imaging::TileLayout layout = image->source()->tileLayout();
    const Vec2i index = layout.tileIndexAt(Vec2i(x, y));
    imaging::ImageTileGrid grid;
    // Asks for the one tile that holds the pixel. If the source doesn't deliver it, the result is
    // an empty vector.
    image->source()->requestTiles(grid, imaging::TileIndexSet{index}, false, nullptr, {});
    auto tile = grid(uint64_t(index.x), uint64_t(index.y));
    if (!tile)
        return {};
    auto view = tile->getOrCreateRawImageStorage()->template getData<PF>();
    const math::Recti rect = layout.tileRect(index.x, index.y);
    // The view covers one tile, so the position has to be made relative to it. With tile size 16,
    // pixel (39, 29) lies in tile (2, 1), which starts at (32, 16), and is read at (7, 13).
    const T* p = view->pixelAt(x - rect.mins.x, y - rect.mins.y);
    // Copies the channels, so the result stays valid after the tile and its view are released.
    return std::vector<T>(p, p + C);
}

TEST(AlphaSplit, Rgba16PixelKeepsItsValuesInBothParts)
{
    // Pixel (5, 7) gets 1000, 2000, 3000 and 4000, so a swapped or lost channel is plain to see.
    // Elsewhere the value is x + y + c.
    auto image = makeImage<imaging::PfRGBA16>(Vec2i(40, 30), 16, [](int x, int y, int c) {
        return x == 5 && y == 7 ? uint16_t(1000 * (c + 1)) : uint16_t(x + y + c);
    });
    SplitImages split = splitAlphaChannel({image});
    ASSERT_EQ(split.rgb.size(), 1u);
    ASSERT_EQ(split.alpha.size(), 1u);
    EXPECT_EQ(split.rgb[0]->source()->pixelFormat(), imaging::PfRGB16);
    EXPECT_EQ(split.alpha[0]->source()->pixelFormat(), imaging::PfAlpha16);
    const auto rgb = pixel<imaging::PfRGB16>(split.rgb[0], 5, 7);
    EXPECT_EQ(rgb[0], 1000);
    EXPECT_EQ(rgb[1], 2000);
    EXPECT_EQ(rgb[2], 3000);
    EXPECT_EQ(pixel<imaging::PfAlpha16>(split.alpha[0], 5, 7)[0], 4000);
    // The bottom right corner lies in a cut-off tile. Alpha is channel 3, so 71 is expected.
    EXPECT_EQ(pixel<imaging::PfAlpha16>(split.alpha[0], 39, 29)[0], uint16_t(39 + 29 + 3));
}

TEST(AlphaSplit, KeepsTheTileLayout)
{
    auto image =
        makeImage<imaging::PfRGBA8>(Vec2i(300, 200), 256, [](int, int, int c) { return uint8_t(c); });
    SplitImages split = splitAlphaChannel({image});
    ASSERT_EQ(split.alpha.size(), 1u);
    for (const Image::Ptr& part : {split.rgb[0], split.alpha[0]}) {
        // Each part must still be a tiled source, since the tile grid can be inspected only
        // through that type.
        auto* tiling = dynamic_cast<imaging::TilingImageSource*>(part->source().get());
        ASSERT_NE(tiling, nullptr);
        ASSERT_EQ(tiling->tiles().columns(), 2u);
        ASSERT_EQ(tiling->tiles().rows(), 1u);
        // 300 pixels at tile size 256 make two columns, 256 and 44 wide. The height of 200 fits in
        // a single row.
        EXPECT_EQ(tiling->tiles()(0, 0)->size(), Vec2i(256, 200));
        EXPECT_EQ(tiling->tiles()(1, 0)->size(), Vec2i(44, 200));
    }
    EXPECT_EQ(uint32_t(split.alpha[0]->source()->pixelFormat()), 0x41081u);
    EXPECT_EQ(split.rgb[0]->source()->pixelFormat(), imaging::PfRGB8);
}

TEST(AlphaSplit, ImagesWithoutAlphaPassThrough)
{
    auto rgb = makeImage<imaging::PfRGB8>(Vec2i(20, 10), 16, [](int, int, int) { return uint8_t(1); });
    // A BGRA8 level has four channels, yet it is handed back whole and not split.
    auto bgra = makeImage<imaging::PfBGRA8>(Vec2i(20, 10), 16, [](int, int, int) { return uint8_t(1); });
    ImagePyramid::Ptr pyramid = ImagePyramid::fromLevels({rgb, bgra});
    ImagePyramid::Ptr alpha = ImagePyramid::fromImage(rgb); // must stay as it is
    const ImagePyramid::Ptr before = alpha;
    ImagePyramid::Ptr result = splitAlphaChannel(pyramid, alpha);
    // With nothing to split, the caller's alpha pyramid must be left as it was, neither cleared
    // nor replaced.
    EXPECT_EQ(alpha.get(), before.get());
    ASSERT_EQ(result->levelCount(), 2);
    // Compares addresses: the levels must be the same objects, not equal copies.
    EXPECT_EQ(result->getLevel(0).get(), rgb.get());
    EXPECT_EQ(result->getLevel(1).get(), bgra.get());
}

TEST(AlphaMerge, EmptyAlphaReturnsTheRgbPyramid)
{
    auto rgb = ImagePyramid::fromImage(
        makeImage<imaging::PfRGB8>(Vec2i(8, 8), 8, [](int, int, int) { return uint8_t(3); }));
    // A null alpha pyramid means nothing to merge, and the very same colour pyramid comes back.
    EXPECT_EQ(mergeAlphaChannel(rgb, ImagePyramid::Ptr()).get(), rgb.get());
}

// One row of the merge table. The sources are functions, so their images are built when the row's
// turn comes; check receives the merged level after it has been computed in full.
struct MergeCase
{
    const char* name;
    std::function<Image::Ptr()> color;
    std::function<Image::Ptr()> alpha;
    imaging::PixelFormat result;
    std::function<void(const Image::Ptr&)> check;
};

TEST(AlphaMerge, ColourFromTheFirstSourceAlphaFromTheSecond)
{
    // With tile size 32 this gives 3 by 2 tiles, the last one 6 by 18. The position (69, 49) used
    // below is its final pixel.
    const Vec2i size(70, 50);
    auto alpha8 = [size] {
        return makeImage<imaging::PfAlpha8>(size, 32, [](int, int, int) { return uint8_t(200); });
    };
    const MergeCase cases[] = {
        {"rgba8 own alpha replaced",
         [size] {
             return makeImage<imaging::PfRGBA8>(size, 32,
                                                [](int, int, int c) { return uint8_t(10 * (c + 1)); });
         },
         alpha8, imaging::PfRGBA8,
         [](const Image::Ptr& out) {
             // The colour source has 40 in its own alpha channel, so 200 here proves that the
             // value came from the second source.
             const auto p = pixel<imaging::PfRGBA8>(out, 69, 49);
             EXPECT_EQ(p[0], 10);
             EXPECT_EQ(p[1], 20);
             EXPECT_EQ(p[2], 30);
             EXPECT_EQ(p[3], 200);
         }},
        {"bgra8 gives rgba8 with red where it belongs",
         [size] {
             // Stored order blue, green, red, alpha: blue 1, green 2, red 3.
             return makeImage<imaging::PfBGRA8>(size, 32, [](int, int, int c) { return uint8_t(c + 1); });
         },
         alpha8, imaging::PfRGBA8,
         [](const Image::Ptr& out) {
             // Red is stored third and must come out first, so the stored 1, 2, 3 reads 3, 2, 1.
             // The source's own alpha of 4 gives way to 200.
             const auto p = pixel<imaging::PfRGBA8>(out, 3, 3);
             EXPECT_EQ(p[0], 3);
             EXPECT_EQ(p[1], 2);
             EXPECT_EQ(p[2], 1);
             EXPECT_EQ(p[3], 200);
         }},
        {"rgb16 bit for bit",
         [size] {
             return makeImage<imaging::PfRGB16>(
                 size, 32, [](int x, int y, int c) { return uint16_t(x * 900 + y * 7 + c); });
         },
         [size] {
             return makeImage<imaging::PfRed16>(size, 32,
                                                [](int x, int y, int) { return uint16_t(65535 - x - y); });
         },
         imaging::PfRGBA16,
         [](const Image::Ptr& out) {
             // Three positions in three different tiles. At (69, 49) the channels are 62443, 62444
             // and 62445 and alpha is 65417. Differences of one step would be lost if the values
             // went through 8 bits on the way.
             for (Vec2i at : {Vec2i(0, 0), Vec2i(33, 17), Vec2i(69, 49)}) {
                 const auto p = pixel<imaging::PfRGBA16>(out, at.x, at.y);
                 for (int c = 0; c < 3; ++c)
                     EXPECT_EQ(p[c], uint16_t(at.x * 900 + at.y * 7 + c));
                 EXPECT_EQ(p[3], uint16_t(65535 - at.x - at.y));
             }
         }},
        {"float rgb",
         [size] {
             return makeImage<imaging::PfRGB32F>(
                 size, 32, [](int x, int, int c) { return 0.1f * float(x) + float(c); });
         },
         [size] {
             return makeImage<imaging::PfRed32F>(size, 32, [](int, int y, int) { return -0.5f * float(y); });
         },
         imaging::PfRGBA32F,
         [](const Image::Ptr& out) {
             const auto p = pixel<imaging::PfRGBA32F>(out, 41, 37);
             // Exact comparison works because merging should copy the numbers, not calculate with
             // them. The colour here is about 4.1 and the alpha -18.5, so clamping to the range 0
             // to 1 would also be caught.
             EXPECT_EQ(p[0], 0.1f * 41.0f);
             EXPECT_EQ(p[2], 0.1f * 41.0f + 2.0f);
             EXPECT_EQ(p[3], -0.5f * 37.0f);
         }},
        {"alpha stored as rgba8 is read through its one-channel view",
         [size] { return makeImage<imaging::PfRGB8>(size, 32, [](int, int, int) { return uint8_t(9); }); },
         [size] {
             // Channel 0 holds 77 and the others, the real alpha included, hold 5. The expected 77
             // shows that a four-channel image given as alpha is read by its first channel.
             return makeImage<imaging::PfRGBA8>(size, 32,
                                                [](int, int, int c) { return uint8_t(c == 0 ? 77 : 5); });
         },
         imaging::PfRGBA8,
         [](const Image::Ptr& out) {
             const auto p = pixel<imaging::PfRGBA8>(out, 10, 10);
             EXPECT_EQ(p[0], 9);
             EXPECT_EQ(p[3], 77);
         }},
    };
    for (const MergeCase& mc : cases) {
        SCOPED_TRACE(mc.name);
        ImagePyramid::Ptr merged =
            mergeAlphaChannel(ImagePyramid::fromImage(mc.color()), ImagePyramid::fromImage(mc.alpha()));
        ASSERT_TRUE(merged);
        // Has all tiles computed, so that check can read positions in different tiles through
        // pixel.
        Image::Ptr level = filtering::computeWholeImage(merged->getLevel(0));
        ASSERT_TRUE(level);
        EXPECT_EQ(level->size(), size);
        EXPECT_EQ(merged->getLevel(0)->source()->pixelFormat(), mc.result);
        mc.check(level);
    }
}

TEST(AlphaMerge, SplitThenMergeRestoresTheImage)
{
    // The mask wraps the sums to 16 bits: at (299, 129) the first channel adds up to 67862 and is
    // stored as 2326. The factors keep pixels and channels apart, so misplaced data would not
    // match by chance at these points.
    auto original = makeImage<imaging::PfRGBA16>(Vec2i(300, 130), 128, [](int x, int y, int c) {
        return uint16_t((x * 211 + y * 37 + c * 9973) & 0xFFFF);
    });
    ImagePyramid::Ptr alpha;
    // The second argument is an output: alpha starts out null and is filled in because the image
    // has an alpha channel to take out.
    ImagePyramid::Ptr rgb = splitAlphaChannel(ImagePyramid::fromImage(original), alpha);
    ASSERT_TRUE(alpha);
    Image::Ptr merged = filtering::computeWholeImage(mergeAlphaChannel(rgb, alpha)->getLevel(0));
    ASSERT_TRUE(merged);
    // The positions sit on both sides of the tile edges at 128. (127, 127) is the last pixel of
    // the first tile, (128, 0) opens the next column, and (299, 129) ends the corner tile, which
    // is 44 by 2.
    for (Vec2i at : {Vec2i(0, 0), Vec2i(127, 127), Vec2i(128, 0), Vec2i(299, 129), Vec2i(150, 64)}) {
        const auto a = pixel<imaging::PfRGBA16>(original, at.x, at.y);
        const auto b = pixel<imaging::PfRGBA16>(merged, at.x, at.y);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a[c], b[c]) << at.x << "," << at.y << " channel " << c;
    }
}

TEST(AlphaMerge, SourcesOfDifferentSizesGiveNoResult)
{
    filtering::FilterReference filter = (new MergeAlphaChannelFilterCPU(false))->sharedFromThis();
    auto color = makeImage<imaging::PfRGB8>(Vec2i(20, 20), 16, [](int, int, int) { return uint8_t(1); });
    // Only the width differs, 10 against 20, and that is enough.
    auto alpha = makeImage<imaging::PfRed8>(Vec2i(10, 20), 16, [](int, int, int) { return uint8_t(1); });
    // Calls the filter directly to see its own answer: it returns no source, and neither crops nor
    // stretches the alpha to fit.
    EXPECT_FALSE(filter->lock()->createImageSource({color, alpha}));
}

} // namespace
} // namespace oru::plugin_common
