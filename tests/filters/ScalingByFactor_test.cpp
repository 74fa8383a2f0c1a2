/*
 * Tests reduction by a fixed factor code and the progress helper next to it. downscaleByFactor
 * fills a grid of destination tiles from a tiled image, imageFromTileGrid joins the grid, and the
 * pixels must equal those of the same kernel run once over an image held in one tile. Small
 * hand-computed images fix what happens at odd edges and in format conversion. Codes 1 and above
 * are the factor for both axes, while -1 halves only the width and -2 only the height.
 */
#include "filters/ScalingByFactor.h"

#include <vector>

#include <gtest/gtest.h>

#include "exception/Exception.h"
#include "imaging/ImageSource.h"
#include "TiledImageFixture.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters;
using namespace oru::filters::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

using Px = PlainImage<std::uint16_t, 3>;

// Halving rounds up and keeps an odd last pixel, while other factors drop the remainder: 11x9
// becomes 6x5 with code 2 and 3x3 with code 3.
Vec2i reducedSize(Vec2i s, int code)
{
    switch (code) {
    case 1: return s;
    case 2: return Vec2i((s.x + 1) / 2, (s.y + 1) / 2);
    case -1: return Vec2i((s.x + 1) / 2, s.y);
    case -2: return Vec2i(s.x, (s.y + 1) / 2);
    default: return Vec2i(s.x / code, s.y / code);
    }
}

// The kernel run once over the whole image held in one tile.
Px reference(const Px& img, int code)
{
    const Vec2i d = reducedSize(Vec2i(img.w, img.h), code);
    auto src = readOnlyCopy(gridOf(img, 4096));
    auto dst = makeGrid<std::uint16_t, 3>(d.x, d.y, 4096);
    const Recti dr(0, 0, d.x, d.y);
    switch (code) {
    case 1: copySameSize<std::uint16_t, 3>(src, dr, dst, dr); break;
    // For an odd size the source rectangle reaches one pixel past the image: 11 columns give 6,
    // and 2 * 6 = 12. The kernel has to cope with that overhang itself.
    case 2: downscaleByTwo<std::uint16_t, 3, true, true>(src, Recti(0, 0, 2 * d.x, 2 * d.y), dst, dr); break;
    case -1: downscaleByTwo<std::uint16_t, 3, true, false>(src, Recti(0, 0, 2 * d.x, d.y), dst, dr); break;
    case -2: downscaleByTwo<std::uint16_t, 3, false, true>(src, Recti(0, 0, d.x, 2 * d.y), dst, dr); break;
    // Stays inside the image, since the size was rounded down: 3 * 3 = 9 of 11 columns are read.
    default: downscaleByN<std::uint16_t, 3>(src, Recti(0, 0, code * d.x, code * d.y), dst, dr, code);
    }
    return readGrid(dst, 4096, dr);
}

// A source whose tiles cannot be computed.
class FailingSource : public ImageSource {
public:
    // Size, format and layout are valid, so the failure shows only once a tile is asked for.
    FailingSource() : ImageSource(Vec2i(8, 8), PfRGB16) {}
    TileLayout tileLayout() const override { return TileLayout(Vec2i(8, 8), Vec2i(4, 4), Vec2i(0, 0), Vec2i(8, 8)); }
    ImageTile::Ptr computeTile(std::int32_t, std::int32_t) override { return {}; }
    bool cachesTiles() const override { return false; }
};

} // namespace

TEST(DownscaleByFactorTest, TiledResultEqualsTheKernelOverTheWholeImage)
{
    const Px img = randomImage<std::uint16_t, 3>(11, 9, 7);
    const auto image = tiledImage<PfRGB16>(img, 4);
    // Destination tiles of 3 pixels cut across the source's 4-pixel tiles; odd sizes overhang.
    for (int code : {1, 2, 3, -1, -2}) {
        // With code 1, destination tile 1 covers columns 3 to 5 and needs source tiles 0 and 1;
        // with code 2 it covers source columns 6 to 11, the last of which does not exist.
        const Vec2i d = reducedSize(Vec2i(img.w, img.h), code);
        const TileLayout layout(d, Vec2i(3, 3), Vec2i(0, 0), d);
        const ImageTileGrid grid = downscaleByFactor<PfRGB16>(image, layout, code, ProgressFunction());
        // The loop below indexes by the grid's own size, so a grid that is too small would pass
        // unnoticed without this.
        ASSERT_EQ(layout.tileCount, grid.size()) << code;
        for (std::uint64_t r = 0; r < grid.rows(); ++r)
            for (std::uint64_t c = 0; c < grid.columns(); ++c)
                ASSERT_EQ(PfRGB16, grid(c, r)->pixelFormat());
        const Px out = readImage<PfRGB16, std::uint16_t, 3>(imageFromTileGrid(d, Vec2i(3, 3), grid, PfRGB16));
        EXPECT_TRUE(out == reference(img, code)) << "code " << code;
    }
}

TEST(DownscaleByFactorTest, OddWidthRepeatsTheLastColumn)
{
    Px img(3, 2);
    const std::uint16_t v[] = {10, 20, 31, 40, 50, 60};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            img.px[i * 3 + c] = v[i];
    // Tiles of 2 leave the third column alone in a tile one pixel wide, so it has no right
    // neighbour even in storage.
    const auto image = tiledImage<PfRGB16>(img, 2);
    const TileLayout half(Vec2i(2, 2), Vec2i(2, 2), Vec2i(0, 0), Vec2i(2, 2));
    const Px h = readImage<PfRGB16, std::uint16_t, 3>(
        imageFromTileGrid(Vec2i(2, 2), Vec2i(2, 2), downscaleByFactor<PfRGB16>(image, half, -1, {}), PfRGB16));
    // The missing neighbour is the column itself: (31 + 31) / 2 = 31 and (60 + 60) / 2 = 60.
    EXPECT_EQ(31, h.at(1, 0)[0]);
    EXPECT_EQ(60, h.at(1, 1)[0]);
    const TileLayout quarter(Vec2i(2, 1), Vec2i(2, 2), Vec2i(0, 0), Vec2i(2, 1));
    const Px q = readImage<PfRGB16, std::uint16_t, 1 * 3>(
        imageFromTileGrid(Vec2i(2, 1), Vec2i(2, 2), downscaleByFactor<PfRGB16>(image, quarter, 2, {}), PfRGB16));
    EXPECT_EQ((31 + 60) / 2, q.at(1, 0)[0]); // truncated mean of the last column
}

TEST(DownscaleByFactorTest, SubImageOffInsideATileIsReducedFromItsOwnPixels)
{
    const Px img = randomImage<std::uint16_t, 3>(20, 16, 3);
    // Columns 5 to 14 and rows 3 to 10, starting at (1, 3) inside a source tile, so the pixel
    // pairs do not line up with the tiles.
    const Recti sub(5, 3, 10, 8);
    const auto image = tiledImage<PfRGB16>(img, 4)->subImage(sub);
    const TileLayout layout(Vec2i(5, 4), Vec2i(4, 4), Vec2i(0, 0), Vec2i(5, 4));
    const Px out = readImage<PfRGB16, std::uint16_t, 3>(
        imageFromTileGrid(Vec2i(5, 4), Vec2i(4, 4), downscaleByFactor<PfRGB16>(image, layout, 2, {}), PfRGB16));
    EXPECT_TRUE(out == reference(cropped(img, sub), 2));
}

TEST(DownscaleByFactorTest, ConvertsSourceTilesToTheOperationsFormat)
{
    PlainImage<std::uint8_t, 3> img(4, 2);
    // Values past 255 wrap, but only the first pixel is checked, and its samples are 0, 20 and 40.
    for (std::size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = static_cast<std::uint8_t>(i * 20);
    const auto image = tiledImage<PfRGB8>(img, 4);
    const TileLayout layout(Vec2i(4, 2), Vec2i(4, 4), Vec2i(0, 0), Vec2i(4, 2));
    const ImageTileGrid g = downscaleByFactor<PfRGB16>(image, layout, 1, {});
    const auto d = g(0, 0)->getRawImageStorage()->getData<PfRGB16>();
    // Multiplying by 257 stretches 8 bits to the full 16-bit range, as 255 * 257 = 65535. Code 1
    // averages nothing, so the conversion is seen alone.
    EXPECT_EQ(20 * 257, d->pixelAt(0, 0)[1]);
    EXPECT_EQ(0, d->pixelAt(0, 0)[0]);
}

TEST(DownscaleByFactorTest, ProgressRisesOncePerTileToOne)
{
    const auto image = tiledImage<PfRed32F>(randomImage<float, 1>(10, 10, 1), 4);
    const TileLayout layout(Vec2i(5, 5), Vec2i(2, 2), Vec2i(0, 0), Vec2i(5, 5));
    std::vector<double> seen;
    downscaleByFactor<PfRed32F>(image, layout, 2, ProgressFunction([&](double p) { seen.push_back(p); }));
    ASSERT_EQ(9u, seen.size());
    // Progress counts pixels, not tiles: the first 2x2 tile is 4 of 25 pixels, whereas one tile of
    // nine would be 0.11.
    EXPECT_DOUBLE_EQ(4.0 / 25.0, seen[0]);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(1.0, seen.back());

    std::vector<double> outer;
    const ProgressFunction sub = progressSubRange(ProgressFunction([&](double p) { outer.push_back(p); }), 0.5, 0.75);
    // Halfway through the range from 0.5 to 0.75 is 0.5 + 0.5 * 0.25 = 0.625.
    sub(0.5);
    EXPECT_EQ(std::vector<double>{0.625}, outer);
    // An empty function stays empty, so testing for one still works after narrowing.
    EXPECT_FALSE(progressSubRange(ProgressFunction(), 0.0, 1.0));
}

TEST(DownscaleByFactorTest, BadCodesAndMissingTilesAreErrors)
{
    const auto image = tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(8, 8, 2), 4);
    const TileLayout layout(Vec2i(4, 4), Vec2i(4, 4), Vec2i(0, 0), Vec2i(4, 4));
    // The negative codes end at -2, and 0 would be a division by nothing.
    for (int code : {0, -3, -100})
        EXPECT_THROW(downscaleByFactor<PfRGB16>(image, layout, code, {}), oru::Exception) << code;

    ImageSource::Ptr failing = (new FailingSource())->selfPointer();
    // The empty tile from computeTile has to surface as an exception and not as a gap in the
    // returned grid.
    EXPECT_THROW(downscaleByFactor<PfRGB16>(Image::create(failing), layout, 2, {}), oru::Exception);
}
