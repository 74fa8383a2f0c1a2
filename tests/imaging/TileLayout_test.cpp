/*
 * Checks how an image is divided into tiles: tile counts, clipped edge rectangles, origin
 * handling, and the mapping from pixel rectangles and coordinates to tile indices. An
 * AssertRecorder collects the reports of failed checks, so the tests can demand both that bad
 * input is reported and what the layout still returns afterwards. Most cases use a layout with
 * origin (0, 0) whose source is as large as the image.
 */
#include "imaging/TileLayout.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"

using namespace oru::imaging;
using oru::imaging::test::AssertRecorder;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {
TileLayout whole(Vec2i size, int tile) { return TileLayout(size, Vec2i(tile, tile), Vec2i(0, 0), size); }
Recti rect(int x0, int y0, int x1, int y1) { return Recti(Vec2i(x0, y0), Vec2i(x1, y1)); }
} // namespace

TEST(TileLayout, CountsAndEdgeTiles)
{
    AssertRecorder asserts;
    const TileLayout l = whole(Vec2i(1000, 600), 256);
    EXPECT_EQ(l.tileCount, Vec2i(4, 3));
    // The last tile starts at 3 * 256 = 768 and 2 * 256 = 512 and is cut off at the image's edge,
    // leaving 232 x 88 pixels.
    EXPECT_EQ(l.tileRect(3, 2), rect(768, 512, 1000, 600));
    EXPECT_EQ(l.tileRect(0, 0), rect(0, 0, 256, 256));
    EXPECT_EQ(asserts.count(), 0u);

    TileLayout other = l;
    other.sourceSize = Vec2i(1001, 600);
    EXPECT_NE(l, other);
}

TEST(TileLayout, BadConstructionIsReportedAndStillBuilt)
{
    AssertRecorder asserts;
    const TileLayout empty(Vec2i(0, 10), Vec2i(16, 16), Vec2i(0, 0), Vec2i(0, 10));
    EXPECT_EQ(asserts.count("Can't create a tile layout for an empty image!"), 1);
    EXPECT_EQ(empty.tileCount, Vec2i(0, 0));

    asserts.clear();
    // In source coordinates the image spans x = 200 to 300, but the source ends at 250.
    const TileLayout outside(Vec2i(100, 100), Vec2i(256, 256), Vec2i(-200, 0), Vec2i(250, 100));
    EXPECT_EQ(asserts.count("(Recti(imagesize - origin_) & Recti(sourcesize)) == Recti(imagesize - origin_)"), 1);
    EXPECT_EQ(outside.imageSize, Vec2i(100, 100));
}

TEST(TileLayout, NormalizeOrigin)
{
    AssertRecorder asserts;
    TileLayout l(Vec2i(100, 50), Vec2i(256, 256), Vec2i(-300, 0), Vec2i(1000, 50));
    // The grid must span 100 + 300 = 400 pixels from its origin, hence 2 columns, the first of
    // which lies wholly outside the image. Normalizing drops it: -300 + 256 = -44, and 144 pixels
    // fit in one column.
    EXPECT_EQ(l.tileCount, Vec2i(2, 1));
    l.normalizeOrigin();
    EXPECT_EQ(l.origin, Vec2i(-44, 0));
    EXPECT_EQ(l.tileCount, Vec2i(1, 1));
    EXPECT_EQ(asserts.count(), 0u);

    TileLayout pos(Vec2i(1000, 50), Vec2i(256, 256), Vec2i(300, 0), Vec2i(1000, 50));
    asserts.clear();
    pos.normalizeOrigin();
    // A positive origin is reported but still reduced, 300 - 256 = 44. The remaining 1000 - 44 =
    // 956 pixels take 4 columns.
    EXPECT_EQ(asserts.count("ntiles.x <= 0 && ntiles.y <= 0"), 1);
    EXPECT_EQ(pos.origin, Vec2i(44, 0));
    EXPECT_EQ(pos.tileCount.x, 4);
}

TEST(TileLayout, TilesInRect)
{
    AssertRecorder asserts;
    const TileLayout l = whole(Vec2i(1000, 600), 256);
    TileIndexList all;
    l.tilesInRect(rect(0, 0, 1000, 600), all);
    TileIndexList expected;
    l.allTiles(expected);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(all[4], Vec2i(0, 1)); // row by row

    TileIndexList one;
    l.tilesInRect(rect(300, 10, 301, 11), one);
    // Calls append to the container without clearing it, so the list holds the tile twice while
    // the set below keeps one.
    l.tilesInRect(rect(300, 10, 301, 11), one);
    EXPECT_EQ(one, (TileIndexList{Vec2i(1, 0), Vec2i(1, 0)}));
    TileIndexSet set;
    l.tilesInRect(rect(300, 10, 301, 11), set);
    l.tilesInRect(rect(300, 10, 301, 11), set);
    EXPECT_EQ(set.size(), 1u);

    // Starting one pixel before the origin truncates to column 0 without a report.
    TileIndexList neg;
    l.tilesInRect(rect(-1, 0, 10, 10), neg);
    EXPECT_EQ(neg, (TileIndexList{Vec2i(0, 0)}));
    EXPECT_EQ(asserts.count(), 0u);

    TileIndexList past;
    // Column 900 / 256 = 3 is the last one; the end at 1300 would reach column 5 and is reported,
    // then limited to 3.
    l.tilesInRect(rect(900, 0, 1300, 10), past);
    EXPECT_EQ(asserts.count("lasttile.x < tileCount.x && lasttile.y < tileCount.y"), 1);
    EXPECT_EQ(past, (TileIndexList{Vec2i(3, 0)}));
}

TEST(TileLayout, TilesInRectMirrored)
{
    AssertRecorder asserts;
    const TileLayout l = whole(Vec2i(100, 100), 16);
    TileIndexList tiles;
    // The part below 0 mirrors onto [0, 10), which [0, 20) already contains, so pixels 0 to 19
    // give columns and rows 0 and 1.
    l.tilesInRect(rect(-10, -10, 20, 20), tiles, true);
    EXPECT_EQ(tiles, (TileIndexList{Vec2i(0, 0), Vec2i(1, 0), Vec2i(0, 1), Vec2i(1, 1)}));

    // x only, W = 100: [90, 130) folds to [70, 100); [-150, 50) maps to the whole width.
    struct Case { int x0, x1, firstCol, lastCol; };
    // With tiles of 16, pixels 70 to 99 fall in columns 70 / 16 = 4 to 99 / 16 = 6.
    for (Case c : {Case{90, 130, 4, 6}, Case{-150, 50, 0, 6}}) {
        TileIndexList t;
        l.tilesInRect(rect(c.x0, 0, c.x1, 1), t, true);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.front().x, c.firstCol) << c.x0;
        EXPECT_EQ(t.back().x, c.lastCol) << c.x0;
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(TileLayout, IndexAtFloorsNegativeCoordinates)
{
    AssertRecorder asserts;
    const TileLayout l = whole(Vec2i(1000, 600), 256);
    EXPECT_EQ(l.tileIndexAt(Vec2i(-1, 0)), Vec2i(-1, 0));
    EXPECT_EQ(asserts.count("-1 < coord.x && -1 < coord.y"), 1);
    const auto [index, offset] = l.tileIndexAndOffsetAt(Vec2i(600, 300));
    EXPECT_EQ(index, Vec2i(2, 1));
    // Tile (2, 1) starts at (512, 256), so the offsets are 600 - 512 = 88 and 300 - 256 = 44.
    EXPECT_EQ(offset, Vec2i(88, 44));
}
