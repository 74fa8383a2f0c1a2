/*
 * Checks which cached tile a strategy picks for a rectangle and how it describes that pick. Each
 * test builds pictures over a source with 256 by 256 tiles, decides which tiles are cached and in
 * which version, passes the pictures as one layer and reads the TileData that comes back. The same
 * input is often given to two strategies, so that the difference in their choice is what gets
 * tested. A TileLookupMemo is never passed along: it affects the searches made while it is alive,
 * so its scope is part of the test.
 */
#include "gui/TileMatching.h"

#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;
using imaging::Image;
using math::Vec2i;
using testkit::PlacedTilesSource;
using util::SharedPtr;

namespace {

// The source is kept next to the image so that a test can add tiles or raise the version after the
// image has been made.
struct Picture
{
    SharedPtr<PlacedTilesSource> source;
    SharedPtr<Image> image;
};

// With cached set to false no tile is placed, and the test places single ones itself. The version
// applies to every tile placed here.
Picture picture(Vec2i size, bool cached = true, std::int64_t version = -1)
{
    Picture p;
    p.source = PlacedTilesSource::create(size, Vec2i(256, 256));
    if (cached)
        p.source->placeAll(version);
    p.image = Image::create(p.source);
    return p;
}

// The images keep the order of the arguments.
TileMatchingStrategy::ImageList layerOf(std::initializer_list<const Picture*> pictures)
{
    TileMatchingStrategy::ImageList list;
    for (const Picture* p : pictures)
        list.push_back(p->image);
    return list;
}

TileData match(TileMatchingStrategy& strategy, const TileMatchingStrategy::ImageList& images, GuiRect rect,
               GuiVec2 optimalSize)
{
    TileData td;
    // Starts as true, so a false result shows that findMatch cleared it and did not merely leave
    // it alone.
    td.found = true;
    strategy.findMatch(images, rect, optimalSize, td);
    return td;
}

} // namespace

TEST(TileMatching, TheImageBetweenOneAndTwiceTheOptimalSizeWinsAndTheClosestSmallerOneStandsIn)
{
    // Against an optimal width of 600, these are 0.83, 1.67 and 3.33 times as wide, so the middle
    // one alone lies between one and two.
    Picture small = picture({500, 333}), middle = picture({1000, 667}), large = picture({2000, 1333});
    DefaultMatchingStrategy strategy;
    const GuiVec2 optimal(600, 400);
    const GuiRect whole(optimal);

    TileData td = match(strategy, layerOf({&small, &middle, &large}), whole, optimal);
    ASSERT_TRUE(td.found);
    EXPECT_EQ(td.image.get(), middle.image.get());
    // The first tile in column-then-row order wins among equals.
    EXPECT_EQ(td.pos, Vec2i(0, 0));
    // The tile is 256 image pixels wide and the image is drawn 1000 to 600, so its right edge
    // lands at 153.6.
    EXPECT_NEAR(td.targetRect.xmax(), 256 * 600.0 / 1000, 1e-9);
    EXPECT_NEAR(td.targetRect.ymax(), 256 * 400.0 / 667, 1e-9);

    // Same size as the middle picture but with nothing cached. The smaller picture then steps in,
    // although the large one is fully cached as well.
    Picture uncached = picture({1000, 667}, false);
    td = match(strategy, layerOf({&small, &uncached, &large}), whole, optimal);
    ASSERT_TRUE(td.found);
    EXPECT_EQ(td.image.get(), small.image.get());

    // An image exactly at the optimal size is as good as it gets.
    Picture exact = picture({600, 400});
    td = match(strategy, layerOf({&middle, &exact}), whole, optimal);
    EXPECT_EQ(td.image.get(), exact.image.get());

    // An empty layer is a plain miss.
    EXPECT_FALSE(match(strategy, {}, whole, optimal).found);
}

TEST(TileMatching, AMatchDescribesItsPartInTileImageAndTargetPixels)
{
    Picture p = picture({512, 512});
    DefaultMatchingStrategy strategy;
    // The optimal size equals the image size, so image and target pixels coincide. Column 1 starts
    // at 256, which turns 300.5 to 400 into 44.5 to 144 within the tile. pixelRect holds whole
    // pixels and begins at 44, so that the half pixel is covered.
    const TileData td = match(strategy, layerOf({&p}), GuiRect(GuiVec2(300.5, 10), GuiVec2(400, 50)), GuiVec2(512, 512));
    ASSERT_TRUE(td.found);
    EXPECT_EQ(td.pos, Vec2i(1, 0));
    EXPECT_EQ(td.tileOrigin, Vec2i(256, 0));
    EXPECT_EQ(td.tileRect, GuiRect(GuiVec2(44.5, 10), GuiVec2(144, 50)));
    EXPECT_EQ(td.pixelRect, Recti(Vec2i(44, 10), Vec2i(144, 50)));
    EXPECT_EQ(td.targetRect, GuiRect(GuiVec2(300.5, 10), GuiVec2(400, 50)));
    EXPECT_EQ(td.layout.tileCount, Vec2i(2, 2));
}

TEST(TileMatching, ATileThatOnlyTouchesTheAreaIsNoMatch)
{
    Picture p = picture({512, 512}, false);
    p.source->place(Vec2i(0, 0));
    DefaultMatchingStrategy strategy;
    // Tile 0,0 ends at 256, exactly where this rectangle starts, so they share an edge and no
    // area. Starting at 255 gives one pixel of overlap, and that is enough.
    EXPECT_FALSE(match(strategy, layerOf({&p}), GuiRect(GuiVec2(256, 0), GuiVec2(300, 10)), GuiVec2(512, 512)).found);
    EXPECT_TRUE(match(strategy, layerOf({&p}), GuiRect(GuiVec2(255, 0), GuiVec2(300, 10)), GuiVec2(512, 512)).found);
}

TEST(TileMatching, SmallDrawingsUseOnlyThumbnails)
{
    Picture p = picture({300, 200});
    // The limit is 150 by 100. A drawing of 120 by 80 stays within it and ignores the ordinary
    // tiles, although all are cached; 200 by 80 exceeds it in width alone and uses them.
    DefaultMatchingStrategy strategy(Vec2i(150, 100));
    EXPECT_FALSE(match(strategy, layerOf({&p}), GuiRect(GuiVec2(120, 80)), GuiVec2(120, 80)).found);
    EXPECT_TRUE(match(strategy, layerOf({&p}), GuiRect(GuiVec2(200, 80)), GuiVec2(200, 80)).found);
}

TEST(TileMatching, VersionStrategyTakesOnlyCurrentTiles)
{
    Picture p = picture({512, 512}, true, 4);
    // All tiles were placed as version 4, so raising the source to 5 makes every one of them
    // outdated at once.
    p.source->setVersion(5);
    VersionMatchingStrategy version;
    DefaultMatchingStrategy any;
    const GuiRect area(GuiVec2(512, 512));
    EXPECT_FALSE(match(version, layerOf({&p}), area, GuiVec2(512, 512)).found);
    EXPECT_TRUE(match(any, layerOf({&p}), area, GuiVec2(512, 512)).found);
    // Now a single tile is current, and it must be found although it is the last in the search
    // order.
    p.source->place(Vec2i(1, 1), 5);
    const TileData td = match(version, layerOf({&p}), area, GuiVec2(512, 512));
    ASSERT_TRUE(td.found);
    EXPECT_EQ(td.pos, Vec2i(1, 1));
}

TEST(TileMatching, ClosestVersionPrefersTheNewerVersionThenTheDistanceThenTheCoverage)
{
    Picture exactButOlder = picture({1000, 800}, true, 8);
    Picture largerButNewer = picture({1800, 1440}, true, 9);
    // Both sources are at 10, so neither picture is current, and versions 8 and 9 compete by how
    // close they come. Version 9 wins despite its picture being 1.8 times the optimal size.
    exactButOlder.source->setVersion(10);
    largerButNewer.source->setVersion(10);
    ClosestVersionMatchingStrategy closest;
    DefaultMatchingStrategy any;
    const GuiRect area(GuiVec2(1000, 800));
    EXPECT_EQ(match(closest, layerOf({&exactButOlder, &largerButNewer}), area, GuiVec2(1000, 800)).image.get(),
              largerButNewer.image.get());
    // The default strategy disregards versions and takes the picture of exactly the right size.
    EXPECT_EQ(match(any, layerOf({&exactButOlder, &largerButNewer}), area, GuiVec2(1000, 800)).image.get(),
              exactButOlder.image.get());

    // Same image and version: the default keeps the first tile, the closest version the larger cover.
    Picture p = picture({512, 256});
    // Spans 56 pixels of the left tile, 200 to 256, and all 256 of the right one.
    const GuiRect mostlyRight(GuiVec2(200, 0), GuiVec2(512, 100));
    EXPECT_EQ(match(any, layerOf({&p}), mostlyRight, GuiVec2(512, 256)).pos, Vec2i(0, 0));
    EXPECT_EQ(match(closest, layerOf({&p}), mostlyRight, GuiVec2(512, 256)).pos, Vec2i(1, 0));
}

TEST(TileMatching, AMemoAsksEachCacheOnceAndFindsWhatASearchWithoutItFinds)
{
    // The small picture is fully cached, while the exact one has two tiles out of its 4 by 4. The
    // searches therefore have to mix hits in the better picture with fallbacks to the other.
    Picture small = picture({500, 400}), exact = picture({1000, 800}, false);
    exact.source->place(Vec2i(1, 1));
    exact.source->place(Vec2i(2, 0));
    const auto layer = layerOf({&small, &exact});
    const GuiVec2 optimal(1000, 800);
    // The rectangles one drawing searches, largest first.
    const std::vector<GuiRect> rects = {GuiRect(optimal), GuiRect(GuiVec2(0, 0), GuiVec2(512, 800)),
                                        GuiRect(GuiVec2(256, 256), GuiVec2(700, 500)),
                                        GuiRect(GuiVec2(900, 700), GuiVec2(1000, 800))};
    DefaultMatchingStrategy any;
    VersionMatchingStrategy current;
    for (TileMatchingStrategy* strategy : std::initializer_list<TileMatchingStrategy*>{&any, &current}) {
        // The reference results are collected before the memo exists, since from then on every
        // search would go through it.
        std::vector<TileData> plain;
        for (const GuiRect& r : rects)
            plain.push_back(match(*strategy, layer, r, optimal));
        TileLookupMemo memo;
        for (size_t i = 0; i < rects.size(); ++i) {
            const TileData td = match(*strategy, layer, rects[i], optimal);
            SCOPED_TRACE(i);
            EXPECT_EQ(td.found, plain[i].found);
            EXPECT_EQ(td.image.get(), plain[i].image.get());
            EXPECT_EQ(td.tile.get(), plain[i].tile.get());
            EXPECT_EQ(td.pos, plain[i].pos);
            EXPECT_EQ(td.targetRect, plain[i].targetRect);
        }
        // The first rectangle covers both pictures whole: one look at each cache.
        EXPECT_EQ(memo.lookups(), 2);
    }

    // Within one memo a tile that arrives after its position was looked at waits for the next drawing;
    // a position not looked at yet is still asked for.
    Picture late = picture({512, 512}, false);
    {
        TileLookupMemo memo;
        // This miss on tile 0,0 is remembered, which is why the same search still fails after the
        // tile has been placed.
        EXPECT_FALSE(match(any, layerOf({&late}), GuiRect(GuiVec2(10, 10)), GuiVec2(512, 512)).found);
        late.source->place(Vec2i(0, 0));
        late.source->place(Vec2i(1, 1));
        EXPECT_FALSE(match(any, layerOf({&late}), GuiRect(GuiVec2(10, 10)), GuiVec2(512, 512)).found);
        // 300 to 310 lies in tile 1,1, a position not asked for so far, so the cache is consulted
        // and the new tile is found.
        EXPECT_TRUE(
            match(any, layerOf({&late}), GuiRect(GuiVec2(300, 300), GuiVec2(310, 310)), GuiVec2(512, 512))
                .found);
    }
    // The memo has gone out of scope, so the search sees the tile that it held back.
    EXPECT_TRUE(match(any, layerOf({&late}), GuiRect(GuiVec2(10, 10)), GuiVec2(512, 512)).found);
    // No memo stays registered once the last one has been destroyed.
    EXPECT_EQ(TileLookupMemo::current(), nullptr);
}
