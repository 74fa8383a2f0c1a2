#include "imaging/TileCache.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// RGBA8 tiles of width w and height 1 cost 4 * w bytes.
ImageTile::Ptr tileOfCost(int cost) { return ImageTile::create(Vec2i(cost / 4, 1), PfRGBA8); }

class TileCacheTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        TileCache::clear();
        TileCache::setLimit(100);
    }
    void TearDown() override
    {
        TileCache::removeSource(src);
        TileCache::removeSource(other);
        TileCache::setLimit(TileCache::DefaultLimit);
        StorageTest::TearDown();
    }
    Recti key(int i) const { return Recti(Vec2i(i * 10, 0), Vec2i(i * 10 + 10, 1)); }

    int a1 = 0, a2 = 0;
    const ImageSource* src = reinterpret_cast<const ImageSource*>(&a1);
    const ImageSource* other = reinterpret_cast<const ImageSource*>(&a2);
};

TEST_F(TileCacheTest, EvictsLeastRecentlyUsedAndALookupRefreshes)
{
    for (bool touchFirst : {false, true}) {
        TileCache::removeSource(src);
        TileCache::insert(tileOfCost(40), src, key(0), 1);
        TileCache::insert(tileOfCost(40), src, key(1), 1);
        if (touchFirst) {
            EXPECT_TRUE(TileCache::find(src, key(0), 1));
        }
        TileCache::insert(tileOfCost(40), src, key(2), 1); // evicted tiles die: nobody else holds them
        EXPECT_EQ(bool(TileCache::find(src, key(0), 1)), touchFirst);
        EXPECT_EQ(bool(TileCache::find(src, key(1), 1)), !touchFirst);
        EXPECT_TRUE(TileCache::find(src, key(2), 1));
        EXPECT_EQ(TileCache::costs(), 80u);
    }
}

TEST_F(TileCacheTest, VersionsAndReplacement)
{
    AssertRecorder asserts;
    ImageTile::Ptr t = tileOfCost(8);
    TileCache::insert(t, src, key(0), 3);
    EXPECT_FALSE(TileCache::find(src, key(0), 2));
    std::uint64_t v = 0;
    EXPECT_EQ(TileCache::findAnyVersion(src, key(0), &v), t);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(asserts.count(), 0u);
    TileCache::insert(tileOfCost(8), src, key(0), 3); // same version again is a slip
    EXPECT_EQ(asserts.count(), 1u);
    TileCache::insert(tileOfCost(8), src, key(0), 4);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(TileCache::find(src, key(0), 4));
}

TEST_F(TileCacheTest, WeakIndexRevivesHeldTilesAfterEvictionAndClear)
{
    ImageTile::Ptr held = tileOfCost(60);
    TileCache::insert(held, src, key(0), 1);
    TileCache::insert(tileOfCost(60), src, key(1), 1); // evicts the held tile from the budget
    EXPECT_EQ(TileCache::find(src, key(0), 1), held);
    TileCache::clear();
    EXPECT_EQ(TileCache::find(src, key(0), 1), held);
    EXPECT_FALSE(TileCache::find(src, key(1), 1)); // nobody held it
    TileCache::insert(tileOfCost(8), other, key(0), 1);
    TileCache::removeSource(src);
    EXPECT_FALSE(TileCache::find(src, key(0), 1));
    EXPECT_TRUE(TileCache::find(other, key(0), 1));
}

TEST_F(TileCacheTest, OversizedTileStaysAloneAndLimitActsOnNextInsert)
{
    AssertRecorder asserts;
    TileCache::insert(tileOfCost(40), src, key(0), 1);
    TileCache::insert(tileOfCost(120), src, key(1), 1);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(TileCache::costs(), 120u);
    TileCache::setLimit(1000);
    TileCache::insert(tileOfCost(40), src, key(2), 1);
    TileCache::insert(tileOfCost(0), src, key(3), 1); // costless
    EXPECT_EQ(TileCache::costs(), 160u);
    TileCache::setLimit(50);
    EXPECT_EQ(TileCache::costs(), 160u);
    EXPECT_TRUE(TileCache::find(src, key(1), 1));
    EXPECT_EQ(TileCache::statistics().cacheLogicalBySource[src], 160u);
}

} // namespace
