/*
 * Checks the eager tile scaler against its own reduction kernel. A random image is cut into source
 * tiles, scaled by scaleImageToTiles and read back whole; then each result tile is compared with
 * downscaleArbitrary run over the same region held in one tile. A difference therefore points at
 * the handling of tiles rather than at the arithmetic, and the comparison is exact, without
 * tolerance. The last test covers input that gives no result or an exception.
 */
#include "filters/ScaleImageToTiles.h"

#include <gtest/gtest.h>

#include "exception/Exception.h"
#include "imaging/AssertRecorder.h"
#include "TiledImageFixture.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters;
using namespace oru::filters::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The result tile at rect t of a scaling from region to S, computed over the region in one tile.
template <class T, int C>
PlainImage<T, C> expectedTile(const PlainImage<T, C>& region, Vec2i S, const Recti& t)
{
    const double sx = static_cast<double>(S.x) / region.w, sy = static_cast<double>(S.y) / region.h;
    // The casts cut both ends down to whole source pixels. For 9 columns onto 5 in tiles of 4,
    // tile 0 ends at 4 / (5/9) = 7.2, so its area is columns 0 to 6.
    const Recti A(Vec2i(static_cast<int>(t.mins.x / sx), static_cast<int>(t.mins.y / sy)),
                  Vec2i(std::min(region.w, static_cast<int>(t.maxs.x / sx)),
                        std::min(region.h, static_cast<int>(t.maxs.y / sy))));
    // 4096 is larger than any image used here, so source and destination each fit in one tile.
    auto dst = makeGrid<T, C>(t.width(), t.height(), 4096);
    downscaleArbitrary<T, C>(readOnlyCopy(gridOf(region, 4096)), A, dst, Recti(0, 0, t.width(), t.height()));
    return readGrid(dst, 4096, Recti(0, 0, t.width(), t.height()));
}

template <std::uint32_t PF, class T, int C>
void expectScaled(const PlainImage<T, C>& region, const oru::util::SharedPtr<Image>& image, Vec2i S, Vec2i tile)
{
    const ImageSource::Ptr out = scaleImageToTiles(image, S, tile);
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next case.
    ASSERT_TRUE(out);
    EXPECT_EQ(PF, out->pixelFormat());
    EXPECT_EQ(TileLayout(S, tile, Vec2i(0, 0), S), out->tileLayout());
    const auto pixels = readImage<PF, T, C>(Image::create(out));
    const TileLayout L = out->tileLayout();
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            const Recti t = L.tileRect(c, r);
            EXPECT_TRUE((cropped(pixels, t) == expectedTile(region, S, t))) << c << "," << r;
        }
}

} // namespace

TEST(ScaleImageToTilesTest, EachTileIsTheReductionOfItsSourceArea)
{
    const auto img = randomImage<std::uint16_t, 3>(300, 200, 11);
    expectScaled<PfRGB16>(img, tiledImage<PfRGB16>(img, 64), Vec2i(100, 67), Vec2i(32, 32));
    // 14 columns onto 9: the last area ends at 13, so column 13 is never read.
    const auto narrow = randomImage<std::uint16_t, 3>(14, 5, 12);
    expectScaled<PfRGB16>(narrow, tiledImage<PfRGB16>(narrow, 4), Vec2i(9, 5), Vec2i(4, 4));
}

TEST(ScaleImageToTilesTest, SubImageAndOneChannelFormats)
{
    const auto img = randomImage<std::uint8_t, 1>(40, 30, 13);
    // Four integers are origin and size: columns 5 to 34 and rows 3 to 22, with the corner inside
    // an 8-pixel tile.
    const Recti sub(5, 3, 30, 20);
    const auto image = tiledImage<PfLum8>(img, 8)->subImage(sub);
    // Same size: the region's pixels unchanged.
    const auto same = scaleImageToTiles(image, Vec2i(30, 20), Vec2i(16, 16));
    // The extra parentheses keep the commas between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((readImage<PfLum8, std::uint8_t, 1>(Image::create(same)) == cropped(img, sub)));
    expectScaled<PfLum8>(cropped(img, sub), image, Vec2i(13, 7), Vec2i(16, 16));

    const auto bgra = randomImage<std::uint8_t, 4>(9, 9, 14);
    expectScaled<PfBGRA8>(bgra, tiledImage<PfBGRA8>(bgra, 4), Vec2i(5, 3), Vec2i(4, 4));
}

TEST(ScaleImageToTilesTest, UnsupportedFormatAndBadSizes)
{
    // The recorder must exist before the call, since the refused format is seen both as an empty
    // result and as one recorded assertion.
    AssertRecorder rec;
    PlainImage<std::uint32_t, 1> red(4, 4);
    EXPECT_FALSE(scaleImageToTiles(tiledImage<PfRed32>(red, 4), Vec2i(2, 2), Vec2i(4, 4)));
    EXPECT_EQ(1, rec.count("false"));

    const auto image = tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(8, 6, 1), 4);
    // The first two sizes exceed the 8x6 image on one axis each, so both axes need their own
    // check; the third has no width.
    for (Vec2i s : {Vec2i(9, 6), Vec2i(8, 7), Vec2i(0, 3)})
        EXPECT_THROW(scaleImageToTiles(image, s, Vec2i(4, 4)), oru::Exception) << s.x << "x" << s.y;
}
