/*
 * Checks the pixel iterators and colour blending on tiny inputs with values worked out by hand.
 * taggedTile stores a tile number and the pixel's own column and row in the three channels, so one
 * read tells which tile and which pixel an iterator reached. Positions outside the tiles must give
 * a null pixel from TiledInputIterator.
 */
#include "filtering/CPUFilterUtilities.h"
#include "filtering/TiledPixelIterator.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::filtering;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Tile of w x h RGB16 whose pixel (x, y) holds (tag, x, y).
ImageTile::Ptr taggedTile(int w, int h, uint16_t tag)
{
    ImageTile::Ptr t = ImageTile::create(Vec2i(w, h), imaging::PfRGB16);
    auto d = t->getDataTargetRGB16();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            d->line(y)[x * 3] = tag;
            d->line(y)[x * 3 + 1] = uint16_t(x);
            d->line(y)[x * 3 + 2] = uint16_t(y);
        }
    return t;
}

} // namespace

TEST(TiledPixelIterator, FindsCellsByPositionAndContinuesAcrossSeams)
{
    // Cells of 4 x 2 (the left one with a wider stride than the right, narrower one), origin (10, 20).
    CPUTileGrid grid(2, 1);
    grid(0, 0) = taggedTile(4, 2, 1);
    grid(1, 0) = taggedTile(3, 2, 2);
    // The cells cover x 10..13 and 14..16, y 20..21.
    TiledInputIterator<imaging::PfRGB16> it(grid, imaging::TileLayout(Vec2i(7, 2), Vec2i(4, 2), Vec2i(10, 20), Vec2i(7, 2)));

    it.moveTo(9, 20);
    EXPECT_EQ(it.pixel(), nullptr); // left of the grid
    it.moveTo(14, 21);              // tile width past the origin: column 1
    ASSERT_NE(it.pixel(), nullptr);
    EXPECT_EQ(it.pixel()[0], 2);
    EXPECT_EQ(it.pixel()[2], 1);
    // 17 - 10 = 7 falls in column 1 at offset 3, one past its three pixels.
    it.moveTo(17, 20); // past the narrower last cell
    EXPECT_EQ(it.pixel(), nullptr);

    it.moveTo(12, 21);
    std::vector<std::pair<int, int>> walked;
    // Columns 12 and 13 come from the first tile, then the tile changes and its own column
    // restarts at 0. The last next() lands on 17, outside the grid.
    for (int x = 12; x < 17; ++x) {
        ASSERT_NE(it.pixel(), nullptr) << x;
        walked.emplace_back(it.pixel()[0], it.pixel()[1]);
        it.next();
    }
    EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(it.pixel(), nullptr);

    // The layout still describes 7 x 2 pixels, but without tiles a position inside it has no
    // pixel.
    TiledInputIterator<imaging::PfRGB16> none(CPUTileGrid(), imaging::TileLayout(Vec2i(7, 2), Vec2i(4, 2), Vec2i(0, 0), Vec2i(7, 2)));
    none.moveTo(0, 0);
    EXPECT_EQ(none.pixel(), nullptr);
}

TEST(CPUFilterUtilities, IteratorBuildersReadAndWriteTheGridInTheirFormat)
{
    imaging::ImageTileGrid grid(2, 1);
    grid(0, 0) = taggedTile(4, 2, 100);
    grid(1, 0) = taggedTile(4, 2, 200);
    // Position (5, 1) is one pixel into the second tile, hence tag 200 and column 1.
    auto in = makeInputIterator<uint16_t, 3>(grid, Recti(0, 0, 8, 2), Vec2i(5, 1));
    EXPECT_EQ(in[0], 200);
    EXPECT_EQ(in[1], 1);
    EXPECT_EQ(in[3], 65535); // RGB16 read as RGBA16: opaque alpha

    ImageTile::Ptr dst = ImageTile::create(Vec2i(2, 2), imaging::PfRed16);
    auto out = makeOutputIterator<uint16_t, 0>(dst, Recti(0, 0, 2, 2), Vec2i(1, 1));
    out[0] = 777;
    EXPECT_EQ(dst->getDataRed16()->line(1)[1], 777);
}

TEST(CPUFilterUtilities, BlendColors)
{
    const BlendColor base{0.2f, 0.55f, 0.9f}, blend{0.7f, 0.3f, 0.49f};
    // The fast power of modes 6 and 14 is an approximation.
    for (int mode = 0; mode <= 17; ++mode) {
        // The last argument weighs the blend; at 0 the base has to come back in each of these
        // modes.
        const BlendColor r = blendColors(base, blend, mode, 0.f);
        EXPECT_NEAR(r.r, base.r, 1e-4f) << "mode " << mode;
        EXPECT_NEAR(r.g, base.g, 1e-4f) << "mode " << mode;
        EXPECT_NEAR(r.b, base.b, 1e-4f) << "mode " << mode;
    }
    EXPECT_FLOAT_EQ(blendColors(base, blend, 12, 1.f).r, 0.7f);
    EXPECT_FLOAT_EQ(blendColors(base, blend, 13, 1.f).r, 0.2f);
    // Half of the base and half of the product 0.2 * 0.7 = 0.14, giving 0.17.
    EXPECT_FLOAT_EQ(blendColors(base, blend, 1, 0.5f).r, 0.5f * 0.2f + 0.5f * 0.14f);
    // 0.55 / (1 - 0.3) is about 0.786, so the cap of 1 is not reached here.
    EXPECT_FLOAT_EQ(blendColors(base, blend, 11, 1.f).g, std::min(0.55f / 0.7f, 1.f));
    {
        oru::test::AssertionRecorder asserts;
        // 18 is past the modes tested above: the blend colour comes back and one assertion is
        // recorded.
        EXPECT_FLOAT_EQ(blendColors(base, blend, 18, 1.f).b, 0.49f);
        EXPECT_EQ(asserts.count(), 1u);
    }
}
