/*
 * Checks the cursor that turns image coordinates into pixel pointers inside a grid of tiles. The
 * tests build grids whose edge tiles are clipped to the image, lay a matching layout over them,
 * and place the cursor with moveTo before walking it by single steps or jumps. Values written
 * through a write cursor are read back through a read cursor on the same grid, so a wrong tile or
 * offset shows up as a wrong number. Positions without a tile must leave the cursor unplaced.
 */
#include "imaging/TileGridCursor.h"

#include <gtest/gtest.h>

using namespace oru::imaging;
using oru::math::Vec2i;

namespace {

using Cursor4 = TileGridCursor<float, 4>;
using Cursor1 = TileGridCursor<float, 1>;

// A grid of tiles covering w x h in tiles of `tile`, edge tiles clipped.
ImageTileGrid tiles(int w, int h, int tile, PixelFormat pf)
{
    // Rounds up so that a partial tile counts: 600 pixels in tiles of 256 give 3 columns, the last
    // 600 - 512 = 88 wide.
    const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    ImageTileGrid grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid(c, r) = ImageTile::create(Vec2i(std::min(tile, w - c * tile), std::min(tile, h - r * tile)), pf);
    return grid;
}

TileLayout layoutOf(int w, int h, int tile)
{
    return TileLayout(Vec2i(w, h), Vec2i(tile, tile), Vec2i(0, 0), Vec2i(w, h));
}

} // namespace

TEST(TileGridCursorTest, MoveToFindsTheTileAndItsOrigin)
{
    auto grid = tiles(600, 300, 256, PfRGBA32F);
    Cursor4 c(grid, layoutOf(600, 300, 256), Vec2i(0, 0), Cursor4::Access::Write);
    EXPECT_FALSE(c.placed());
    c.moveTo(300, 10);
    ASSERT_TRUE(c.placed());
    EXPECT_EQ(c.tileOrigin(), Vec2i(256, 0));
    // Pixel x = 300 lies in column 1, which starts at 256, so its offset in that tile is 300 - 256
    // = 44.
    auto view = grid(1, 0)->getRawImageStorage()->getData<PfRGBA32F>();
    EXPECT_EQ(c.pixel(), view->pixelAt(44, 10));

    c.moveTo(-1, 0); // tile column -1, not tile 0
    EXPECT_FALSE(c.placed());
    c.moveTo(600, 0); // past the last view's width
    EXPECT_FALSE(c.placed());
    c.moveTo(599, 299);
    EXPECT_TRUE(c.placed());
}

TEST(TileGridCursorTest, WalksRowsAndColumnsAcrossTiles)
{
    auto grid = tiles(600, 300, 256, PfRed32F);
    const TileLayout layout = layoutOf(600, 300, 256);
    Cursor1 w(grid, layout, Vec2i(0, 0), Cursor1::Access::Write);
    for (int y = 0; y < 300; ++y) {
        w.moveTo(0, y);
        // Encodes both coordinates in the value. The largest, 299 * 1000 + 599 = 299599, is still
        // exact in a float, so the equality checks below are sound.
        for (int x = 0; x < 600; ++x, w.stepRight())
            *w.pixel() = static_cast<float>(y * 1000 + x);
        EXPECT_FALSE(w.placed()); // stepped past the image's last pixel
    }

    Cursor1 r(grid, layout, Vec2i(0, 0), Cursor1::Access::Read);
    r.moveTo(250, 5);
    for (int x = 250; x < 520; ++x, r.stepRight())
        ASSERT_EQ(*r.pixel(), 5000.0f + x) << x;
    // The loop's last step put the cursor at x = 520, inside the third column, which starts at
    // 512.
    EXPECT_EQ(r.tileOrigin(), Vec2i(512, 0));

    r.moveTo(257, 250);
    for (int y = 250; y < 300; ++y, r.stepDown())
        ASSERT_EQ(*r.pixel(), y * 1000.0f + 257) << y;
    EXPECT_FALSE(r.placed());

    r.moveTo(258, 7);
    r.moveBy(-3); // across the tile border to the left
    EXPECT_EQ(*r.pixel(), 7255.0f);
    r.moveBy(4);
    EXPECT_EQ(*r.pixel(), 7259.0f);
    // 259 + 300 = 559 lands in column 2 with one jump.
    r.moveBy(300);
    EXPECT_EQ(*r.pixel(), 7559.0f);
    r.moveTo(0, 3);
    r.moveBy(-1);
    EXPECT_FALSE(r.placed());
    // Further walking leaves an unplaced cursor unplaced.
    r.stepRight();
    r.stepDown();
    r.moveBy(-2);
    EXPECT_FALSE(r.placed());
}

TEST(TileGridCursorTest, MissingTileIsUnreachableAndItsNeighboursStayReachable)
{
    auto grid = tiles(30, 10, 10, PfRGBA32F);
    grid(1, 0) = ImageTile::Ptr();
    Cursor4 c(grid, layoutOf(30, 10, 10), Vec2i(0, 0), Cursor4::Access::Write);
    c.moveTo(15, 5);
    EXPECT_FALSE(c.placed());
    c.moveTo(9, 5);
    EXPECT_TRUE(c.placed());
    // From x = 9 the step reaches x = 10, the first pixel of the removed tile.
    c.stepRight();
    EXPECT_FALSE(c.placed());
    c.moveTo(20, 5);
    EXPECT_TRUE(c.placed());
}

TEST(TileGridCursorTest, OriginShiftsTheGrid)
{
    auto grid = tiles(20, 20, 10, PfRGB32F);
    TileGridCursor<float, 3> c(grid, layoutOf(20, 20, 10), Vec2i(-5, -5), TileGridCursor<float, 3>::Access::Write);
    c.moveTo(-5, -5);
    ASSERT_TRUE(c.placed());
    EXPECT_EQ(c.tileOrigin(), Vec2i(-5, -5));
    // With the grid starting at -5, x = 5 is 10 pixels in and opens column 1, while y = 4 is 9
    // pixels in and stays in row 0.
    c.moveTo(5, 4);
    EXPECT_EQ(c.tileOrigin(), Vec2i(5, -5));
    c.moveTo(-6, 0);
    EXPECT_FALSE(c.placed());
}

TEST(TileGridCursorTest, WriteCursorCreatesTheStorageInItsFormat)
{
    auto tile = ImageTile::create(Vec2i(8, 8), PfRGBA8);
    ASSERT_FALSE(tile->valid());
    // Constructing the cursor is enough to create the storage; no moveTo is needed. The cursor's
    // float format wins over the tile's PfRGBA8.
    Cursor4 c(tile, layoutOf(8, 8, 8), Vec2i(0, 0), Cursor4::Access::Write);
    ASSERT_TRUE(tile->valid());
    auto storage = tile->getRawImageStorage();
    EXPECT_EQ(storage->getCurrentPixelFormat(), static_cast<PixelFormat>(PfRGBA32F));
    EXPECT_EQ(storage->getCachedPixelFormat(), static_cast<PixelFormat>(PfInvalid));
}
