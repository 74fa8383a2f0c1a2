/*
 * Checks the cursor that walks over a rectangle of a tiled image. Moves are limited by the
 * rectangle and return false, without moving, when they would leave it. Where the rectangle
 * reaches beyond the image, reads return mirrored pixels, and where a grid cell has no tile, the
 * cursor can stand but has no valid state. Most tests use images whose pixel values encode their
 * position, so the sequence of values read shows the path taken.
 */
#include "imaging/PixelIterator.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "ScalingTestImage.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

using U8Grid = ImageDataGrid<std::uint8_t, 1>;

// Input iterators take a grid of read-only tiles, while the tests fill writable ones.
ConstImageDataGrid<std::uint8_t, 1> ro(const U8Grid& g)
{
    return readOnlyCopy(g);
}

// One row 0..w-1 in a single tile.
U8Grid rowGrid(int w)
{
    // The width must not exceed 256, or the values would wrap and the row would need a second
    // tile.
    PlainImage<std::uint8_t, 1> img(w, 1);
    for (int x = 0; x < w; ++x)
        img.at(x, 0)[0] = static_cast<std::uint8_t>(x);
    return gridOf(img, 256);
}

// The second corner is exclusive: corners(-2, 0, 12, 1) covers columns -2 to 11.
Recti corners(int x0, int y0, int x1, int y1)
{
    return Recti(Vec2i(x0, y0), Vec2i(x1, y1));
}

} // namespace

TEST(PixelIteratorTest, ImageAndTileSizeComeFromTheGrid)
{
    U8Grid one(1, 1);
    one(0, 0) = ImageData<std::uint8_t, 1>::createShared(300, 200);
    auto it = makeInputIterator<std::uint8_t, 1>(ro(one), Recti(0, 0, 300, 200));
    EXPECT_EQ(it.imageSize(), Vec2i(300, 200));
    EXPECT_EQ(it.tileSize(), Vec2i(300, 200));

    auto edge = makeGrid<std::uint8_t, 1>(556, 356, 256); // last column 44 wide, last row 100 high
    auto it2 = makeInputIterator<std::uint8_t, 1>(ro(edge), Recti(0, 0, 556, 356));
    EXPECT_EQ(it2.imageSize(), Vec2i(556, 356));
    EXPECT_EQ(it2.tileSize(), Vec2i(256, 256));

    // The wider tile wins, whatever its height.
    U8Grid mixed(2, 1);
    mixed(0, 0) = ImageData<std::uint8_t, 1>::createShared(200, 256);
    mixed(1, 0) = ImageData<std::uint8_t, 1>::createShared(256, 100);
    auto it3 = makeInputIterator<std::uint8_t, 1>(ro(mixed), Recti(0, 0, 10, 10));
    // The size is taken from one tile as a whole and not as a maximum per axis, which would give
    // 256 by 256.
    EXPECT_EQ(it3.tileSize(), Vec2i(256, 100));
}

TEST(PixelIteratorTest, GridWithoutTilesIsReportedAndYieldsNothing)
{
    AssertRecorder rec;
    // The grid has four cells, but none of them holds a tile.
    U8Grid empty(2, 2);
    auto it = makeInputIterator<std::uint8_t, 1>(ro(empty), Recti(0, 0, 4, 4));
    EXPECT_EQ(rec.count("\"validTile\""), 1);
    EXPECT_FALSE(it.validState());
    EXPECT_EQ(it[0], 0); // reported, read from nowhere
    EXPECT_FALSE(it.moveRight(1));
}

TEST(PixelIteratorTest, ValidStateFollowsTheTileUnderTheCursor)
{
    AssertRecorder rec;
    U8Grid grid(2, 1);
    grid(0, 0) = ImageData<std::uint8_t, 1>::createShared(4, 1);
    for (int x = 0; x < 4; ++x)
        grid(0, 0)->pixelAt(x, 0)[0] = static_cast<std::uint8_t>(10 + x);
    // Cell (1, 0) has no tile, yet the area includes it. The cursor starts on the last pixel of
    // the existing tile, so one step crosses into the gap. The step succeeds because moves ask
    // about the area and not about tiles.
    auto it = makeOutputIterator<std::uint8_t, 1>(grid, Recti(0, 0, 8, 1), Vec2i(3, 0));
    ASSERT_TRUE(it.validState());
    ASSERT_TRUE(it.moveRight(1));
    EXPECT_FALSE(it.validState());
    it[0] = 99; // reported, and no tile changes
    EXPECT_EQ(rec.count("\"_validState\""), 1);
    ASSERT_TRUE(it.moveLeft(1));
    EXPECT_TRUE(it.validState());
    EXPECT_EQ(it[0], 13);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(grid(0, 0)->pixelAt(x, 0)[0], 10 + x);
}

TEST(PixelIteratorTest, PositionsOutsideTheImageReadTheMirroredImage)
{
    auto grid = rowGrid(10);
    auto it = makeInputIterator<std::uint8_t, 1>(ro(grid), corners(-2, 0, 12, 1));
    std::vector<int> seen{it[0]};
    while (it.moveRight(1))
        seen.push_back(it[0]);
    // Columns -2 and -1 read 1 and 0, and columns 10 and 11 read 9 and 8: the edge pixel appears
    // twice on both sides.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8}));
    EXPECT_EQ(it.position(), Vec2i(11, 0)); // the failed move left the cursor in place
    EXPECT_EQ(it[0], 8);

    // Walking back reads the same sequence reversed.
    std::vector<int> back{it[0]};
    while (it.moveLeft(1))
        back.push_back(it[0]);
    EXPECT_EQ(back, (std::vector<int>{8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1}));
}

TEST(PixelIteratorTest, AreaWiderThanTheImageFoldsMoreThanOnce)
{
    // One pixel wide, two to each side: every position reads column 0 and the walk visits all five.
    auto grid = rowGrid(1);
    auto it = makeInputIterator<std::uint8_t, 1>(ro(grid), corners(-2, 0, 3, 1));
    int steps = 0;
    while (it.moveRight(1))
        ++steps;
    // Five positions from -2 to 2 take four steps, since the cursor already stands on the first.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(it.position(), Vec2i(2, 0));

    // Width 3, area -4 .. 7: logical -4 folds twice (to 3, then to 2).
    auto g3 = rowGrid(3);
    auto it3 = makeInputIterator<std::uint8_t, 1>(ro(g3), corners(-4, 0, 7, 1));
    std::vector<int> seen{it3[0]};
    while (it3.moveRight(1))
        seen.push_back(it3[0]);
    // At the other end, column 6 also folds twice: 2 * 3 - 6 - 1 = -1, then 0.
    EXPECT_EQ(seen, (std::vector<int>{2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0}));
}

TEST(PixelIteratorTest, MovesStopAtTheAreaAcrossTilesAndRows)
{
    PlainImage<std::uint8_t, 1> img(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            img.at(x, y)[0] = static_cast<std::uint8_t>(y * 20 + x);
    auto grid = gridOf(img, 8);
    // The area covers columns 5 to 16 and rows 6 to 14, so 11 steps right and 8 steps down are the
    // longest moves possible from its corner.
    auto it = makeInputIterator<std::uint8_t, 1>(ro(grid), corners(5, 6, 17, 15));
    EXPECT_EQ(it[0], static_cast<std::uint8_t>(6 * 20 + 5));
    EXPECT_FALSE(it.moveLeft(1));
    EXPECT_FALSE(it.moveUp(1));
    EXPECT_TRUE(it.moveRight(11)); // across two tile borders to the last column
    EXPECT_EQ(it[0], static_cast<std::uint8_t>(6 * 20 + 16));
    EXPECT_FALSE(it.moveRight(1));
    EXPECT_EQ(it[0], static_cast<std::uint8_t>(6 * 20 + 16));
    EXPECT_TRUE(it.moveDown(8));
    // 14 * 20 + 16 is 296 and wraps to 40 in a byte; the cast on the expected side wraps the same
    // way.
    EXPECT_EQ(it[0], static_cast<std::uint8_t>(14 * 20 + 16));
    EXPECT_FALSE(it.moveDown(1));
    // moveTo() counts from the corner of the area: (3, 2) is image pixel (8, 8). The area is 12
    // columns wide, so 12 is the first column refused.
    EXPECT_TRUE(it.moveTo(3, 2));
    EXPECT_EQ(it[0], static_cast<std::uint8_t>(8 * 20 + 8));
    EXPECT_FALSE(it.moveTo(-1, 0));
    EXPECT_FALSE(it.moveTo(12, 0));
}

TEST(PixelIteratorTest, PixelStepIsChannelsTimesSampleSize)
{
    auto g3 = makeGrid<std::uint8_t, 3>(4, 1, 4);
    auto it3 = makeOutputIterator<std::uint8_t, 3>(g3, Recti(0, 0, 4, 1));
    const auto* p0 = it3.pixel();
    it3.moveRight(1);
    // Measured in bytes, whatever type pixel() points to: 3 channels of one byte here, 4 channels
    // of two bytes below.
    EXPECT_EQ(reinterpret_cast<const char*>(it3.pixel()) - reinterpret_cast<const char*>(p0), 3);

    auto gh = makeGrid<Half, 4>(4, 1, 4);
    auto ith = makeOutputIterator<Half, 4>(gh, Recti(0, 0, 4, 1));
    const auto* h0 = ith.pixel();
    ith.moveRight(1);
    EXPECT_EQ(reinterpret_cast<const char*>(ith.pixel()) - reinterpret_cast<const char*>(h0), 8);
}

TEST(PixelIteratorTest, StartOutsideTheAreaIsReported)
{
    AssertRecorder rec;
    auto grid = rowGrid(10);
    // The start is relative to the area, and 7 lies outside its five columns.
    auto it = makeInputIterator<std::uint8_t, 1>(ro(grid), Recti(0, 0, 5, 1), Vec2i(7, 0));
    EXPECT_EQ(rec.count("\"subrect.contains(pos + subrect.mins)\""), 1);
}

TEST(PixelIteratorTest, CopiesMoveIndependentlyAndKeepTheirTiles)
{
    // Held by pointer so that the grid can be destroyed while iterators still use its tiles.
    auto grid = std::make_unique<U8Grid>(rowGrid(10));
    auto a = makeInputIterator<std::uint8_t, 1>(ro(*grid), Recti(0, 0, 10, 1), Vec2i(2, 0));
    PixelInputIterator<std::uint8_t, 1> b(a);
    b.moveRight(3);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(b[0], 5);
    PixelInputIterator<std::uint8_t, 1> c;
    EXPECT_FALSE(c.validState());
    c = b;
    grid.reset();
    {
        // Moves the first iterator away and destroys the result, so that after the scope c must
        // read its tile without help from a or the grid.
        auto gone = std::move(a);
    }
    EXPECT_EQ(c[0], 5);
    EXPECT_TRUE(c.moveRight(4));
    EXPECT_EQ(c[0], 9);
}

TEST(PixelIteratorTest, MirroredWalksAcrossTilesReadTheFoldedColumns)
{
    // The expected column, computed one reflection at a time. For width 5, column -12 becomes 11,
    // then -2, then 1.
    auto fold = [](int x, int w) {
        while (x < 0 || x >= w)
            x = x < 0 ? -x - 1 : 2 * w - x - 1;
        return x;
    };
    struct Case
    {
        int width, tile, x0, x1;
    };
    // Covers tiles that do not divide the width evenly, areas that need several folds on one side,
    // and one area that lies wholly inside a single tile.
    for (const Case& k : {Case{10, 4, -3, 13}, Case{10, 3, -7, 17}, Case{5, 2, -12, 9}, Case{7, 7, 2, 6}}) {
        PlainImage<std::uint8_t, 3> img(k.width, 2);
        // Widths stay below 16, so x + 16 * y keeps row and column apart and dividing by 16 gives
        // the row.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < k.width; ++x)
                img.at(x, y)[1] = static_cast<std::uint8_t>(x + 16 * y);
        auto grid = gridOf(img, k.tile);
        auto it = makeInputIterator<std::uint8_t, 3>(readOnlyCopy(grid), corners(k.x0, 0, k.x1, 2));
        for (int y = 0; y < 2; ++y) {
            ASSERT_TRUE(it.moveTo(0, y));
            for (int x = k.x0; x < k.x1; ++x) {
                ASSERT_EQ(it.position(), Vec2i(x, y));
                ASSERT_EQ(it[1], fold(x, k.width) + 16 * y) << k.width << "/" << k.tile << " x " << x;
                // The move must fail exactly at the last column, which leaves the cursor there for
                // the walk back.
                ASSERT_EQ(it.moveRight(1), x + 1 < k.x1);
            }
            for (int x = k.x1 - 1; x >= k.x0; --x) {
                ASSERT_EQ(it[1], fold(x, k.width) + 16 * y) << "back " << x;
                ASSERT_EQ(it.moveLeft(1), x > k.x0);
            }
        }
        // Vertical moves fold too.
        ASSERT_TRUE(it.moveTo(0, 0));
        EXPECT_FALSE(it.moveUp(1));
        EXPECT_TRUE(it.moveDown(1));
        EXPECT_EQ(it[1], fold(k.x0, k.width) + 16);

        // Rows above and below a two-row image.
        auto col = makeInputIterator<std::uint8_t, 3>(readOnlyCopy(grid), corners(1, -3, 2, 5));
        std::vector<int> rows{col[1] / 16};
        while (col.moveDown(1))
            rows.push_back(col[1] / 16);
        // Rows -3 to 4 of a two-row image: -3 folds to 2 and then to 1, -1 to 0, 2 to 1, and 4 to
        // -1 and then to 0.
        EXPECT_EQ(rows, (std::vector<int>{1, 1, 0, 0, 1, 1, 0, 0}));
    }
}
