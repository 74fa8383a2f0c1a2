/*
 * Builds small graphs of image sources whose pixels encode their own coordinates and checks how
 * change notices, caching switches, locks and tile requests behave in them. A source keeps its
 * inputs and also answers their query for dependents, so a graph can be followed both ways. Since
 * red is x and green is y, a region put together from several tiles can be checked against plain
 * arithmetic.
 */
#include "imaging/ImageSource.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/ImageData.h"

namespace image_source_test {

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

Recti rect(int x0, int y0, int x1, int y1) { return Recti(Vec2i(x0, y0), Vec2i(x1, y1)); }

// A tiled RGBA8 source whose pixel (x, y) has red x and green y; it reads the given inputs.
class GridSource : public ImageSource {
public:
    GridSource(Vec2i size, int tile, std::vector<ImageSource::Ptr> inputs = {}, bool caches = true)
        : ImageSource(size, PfRGBA8), _layout(size, Vec2i(tile, tile), Vec2i(0, 0), size), _inputs(std::move(inputs)),
          _caches(caches)
    {
        // Makes the link two-way: an input finds its dependents by raising this query, and each
        // connected source answers by appending itself to the list.
        for (auto& in : _inputs)
            _connections.push_back(in->dependentsQuery().connect(
                oru::util::Function1<void, ImageSourceList* const&>([this](ImageSourceList* const& l) { appendToDependents(l); })));
    }
    ~GridSource() override
    {
        // The slots capture a raw this, and the shared inputs can outlive this source; a slot left
        // connected would then run on a destroyed object.
        for (auto& c : _connections)
            c.disconnect();
    }

    TileLayout tileLayout() const override { return _layout; }
    void collectInputSources(ImageSourceList& sources) override
    {
        for (auto& in : _inputs)
            sources.push_back(in);
    }
    bool cachesTiles() const override { return _caches; }
    bool useTileCache() const { return tileCaching(); }

    ImageTile::Ptr computeTile(std::int32_t c, std::int32_t r) override
    {
        ++computed;
        // Edge tiles are cut to the image, so the tile takes its size from this rect: an image of
        // 10 x 6 in tiles of 4 has a 2 x 2 tile at (2, 1).
        const Recti tr = tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::create(Vec2i(tr.width(), tr.height()), PfRGBA8);
        auto v = tile->getDataTargetRGBA8();
        for (int y = 0; y < tr.height(); ++y)
            for (int x = 0; x < tr.width(); ++x) {
                std::uint8_t* p = v->pixelAt(x, y);
                // The tile's corner is added back to get image coordinates. Values wrap at 256, so
                // the tests that compare pixels use smaller images.
                p[0] = std::uint8_t(tr.xmin() + x), p[1] = std::uint8_t(tr.ymin() + y), p[2] = 0, p[3] = 255;
            }
        return tile;
    }

    // Counted from the pool's threads, which compute tiles side by side.
    std::atomic<int> computed{0};

private:
    TileLayout _layout;
    std::vector<ImageSource::Ptr> _inputs;
    std::vector<oru::util::Connection> _connections;
    bool _caches;
};

SharedPtr<GridSource> makeGrid(Vec2i size, int tile, std::vector<ImageSource::Ptr> inputs = {}, bool caches = true)
{
    // The new source gets its shared owner from selfPointer(), which is to be called once; a
    // second call raises an assert. The cast back gives tests the members of the derived class.
    return oru::util::staticPointerCast<GridSource>((new GridSource(size, tile, std::move(inputs), caches))->selfPointer());
}

} // namespace

class ImageSourceTest : public StorageTest {
};

TEST_F(ImageSourceTest, OutdateRaisesEveryDependentOnceBeforeAnyNotification)
{
    // A diamond: D depends on A through both B and C, so a walk that kept duplicates would raise
    // and notify D twice.
    auto a = makeGrid(Vec2i(8, 8), 8);
    auto b = makeGrid(Vec2i(8, 8), 8, {a});
    auto c = makeGrid(Vec2i(8, 8), 8, {a});
    auto d = makeGrid(Vec2i(8, 8), 8, {b, c});
    std::vector<std::string> order;
    std::vector<std::uint64_t> versionsAtFirst;
    std::vector<std::pair<std::string, SharedPtr<GridSource>>> named{{"A", a}, {"B", b}, {"C", c}, {"D", d}};
    for (auto& [name, src] : named) {
        std::string n = name;
        src->outdated().connect(oru::util::Function0<void>([&order, &versionsAtFirst, &named, n] {
            // The first slot to run records all four versions, which shows whether they were
            // raised before the first notice went out.
            if (order.empty())
                for (auto& e : named)
                    versionsAtFirst.push_back(e.second->version());
            order.push_back(n);
        }));
    }
    a->outdate();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), "A");
    EXPECT_EQ(versionsAtFirst, (std::vector<std::uint64_t>{1, 1, 1, 1}));
    for (auto& e : named)
        EXPECT_EQ(e.second->version(), 1u);
    // Outdating goes to dependents and not back to inputs, so A keeps version 1.
    d->outdate();
    EXPECT_EQ(a->version(), 1u);
    EXPECT_EQ(d->version(), 2u);

    // A source without an owner: nothing happens.
    GridSource loose(Vec2i(8, 8), 8);
    loose.outdate();
    EXPECT_EQ(loose.version(), 0u);
}

TEST_F(ImageSourceTest, TileCachingSwitchFollowsEachSourcesWish)
{
    auto input = makeGrid(Vec2i(8, 8), 8, {}, false);
    auto top = makeGrid(Vec2i(8, 8), 8, {input});
    top->setTileCaching(false);
    EXPECT_FALSE(top->useTileCache());
    EXPECT_FALSE(input->useTileCache());
    // Switching on is combined with cachesTiles(): the input was made with caches false and stays
    // off, while top comes back on.
    top->setTileCaching(true);
    EXPECT_TRUE(top->useTileCache());
    EXPECT_FALSE(input->useTileCache());
}

// Two graphs sharing sources, walked in opposite orders, locked over and over from two threads:
// the locks are taken in one order for both, so neither waits for the other forever.
TEST_F(ImageSourceTest, GraphsSharingInputsLockWithoutDeadlock)
{
    auto a = makeGrid(Vec2i(8, 8), 8);
    auto b = makeGrid(Vec2i(8, 8), 8);
    auto mid = makeGrid(Vec2i(8, 8), 8, {a});
    // The first root meets a before b; the second meets b first and a later, through mid. Locks
    // taken simply as met could therefore block each other.
    auto first = makeGrid(Vec2i(8, 8), 8, {a, b});
    auto second = makeGrid(Vec2i(8, 8), 8, {b, mid});
    std::atomic<int> runs{0};
    const auto hammer = [&runs](const SharedPtr<GridSource>& root) {
        for (int i = 0; i < 20000; ++i)
            root->runWithInputsLocked(oru::util::Function0<void>([&runs] { ++runs; }));
    };
    std::thread one(hammer, first), two(hammer, second);
    one.join();
    two.join();
    EXPECT_EQ(runs.load(), 40000);
}

TEST_F(ImageSourceTest, TileSizesAndRects)
{
    const Vec2i cpu = ImageSource::cpuTileSize();
    ImageSource::setGpuTileSize(Vec2i(2048, 2048));
    ImageSource::setMaxTextureSize(Vec2i(1024, 4096));
    EXPECT_EQ(ImageSource::gpuTileSize(), Vec2i(1024, 2048));
    // These sizes are static and outlast the test, so both are set again for the tests that
    // follow.
    ImageSource::setGpuTileSize(Vec2i(1024, 1024));
    ImageSource::setMaxTextureSize(Vec2i(1024, 1024));
    EXPECT_EQ(cpu, Vec2i(256, 256));

    auto s = makeGrid(Vec2i(1000, 600), 256);
    // Uncut, tile (3, 2) would span 768..1024 by 512..768.
    EXPECT_EQ(s->tileRect(3, 2), rect(768, 512, 1000, 600));
}

TEST_F(ImageSourceTest, GetTileInsideAndOutsideTheGrid)
{
    auto s = makeGrid(Vec2i(10, 6), 4);
    // Ten pixels in tiles of 4 make columns 0 to 2, so 3 is the first index outside. The count of
    // 0 shows that bad indices are refused before computeTile() runs.
    EXPECT_FALSE(s->getTile(3, 0, false, nullptr, {}));
    EXPECT_FALSE(s->getTile(-1, 0, false, nullptr, {}));
    EXPECT_EQ(s->computed, 0);
    std::uint64_t version = 99;
    s->outdate();
    ImageTile::Ptr t = s->getTile(2, 1, false, &version, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(t->size(), Vec2i(2, 2));
    // The tile starts at x = 8, so its local column 1 has red 8 + 1 = 9.
    EXPECT_EQ(t->getDataRGBA8()->pixelAt(1, 1)[0], 9);

    AssertRecorder asserts;
    ImageSource* base = s.get();
    EXPECT_FALSE(base->ImageSource::computeTile(0, 0));
    EXPECT_EQ(asserts.count("false"), 1);
    // The source already has an owner: the call raises the assert but still returns a pointer to
    // the same object.
    EXPECT_EQ(s->selfPointer().get(), s.get());
    EXPECT_EQ(asserts.count("_selfRef.isNull()"), 1);
}

TEST_F(ImageSourceTest, RegionOfOneTileIsThatTileOtherwiseAssembled)
{
    auto s = makeGrid(Vec2i(10, 6), 4);
    ImageTile::Ptr whole = s->createTileFromRegion(rect(4, 0, 8, 4), false, {});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), Vec2i(4, 4));

    // Takes parts of six tiles, columns 0 to 2 and rows 0 to 1.
    ImageTile::Ptr region = s->createTileFromRegion(rect(1, 1, 9, 6), false, {});
    ASSERT_TRUE(region);
    EXPECT_EQ(region->size(), Vec2i(8, 5));
    auto v = region->getDataRGBA8();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(v->pixelAt(x, y)[0], 1 + x) << x << "," << y;
            ASSERT_EQ(v->pixelAt(x, y)[1], 1 + y) << x << "," << y;
        }
}

TEST_F(ImageSourceTest, RegionBeyondTheImageRepeatsTheBorderStrip)
{
    auto s = makeGrid(Vec2i(100, 100), 256);
    ImageTile::Ptr t = s->createTileFromRegion(rect(-10, 0, 110, 100), false, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), Vec2i(120, 100));
    auto v = t->getDataRGBA8();
    for (int x = 0; x < 120; ++x) {
        // The 10 columns beyond each side repeat the nearest 10 image columns in their own order,
        // neither mirrored nor clamped: targets 0..9 hold columns 0..9, and targets 110..119 hold
        // 90..99.
        const int expected = x < 10 ? x : x < 110 ? x - 10 : 90 + (x - 110);
        ASSERT_EQ(v->pixelAt(x, 50)[0], expected) << x;
    }
}

TEST_F(ImageSourceTest, CopyTileRegionMirrorsAcrossTiles)
{
    auto s = makeGrid(Vec2i(8, 4), 4);
    ImageTileGrid tiles;
    TileIndexSet all;
    s->tileLayout().allTiles(all);
    s->requestTiles(tiles, all, false, nullptr, {});
    TileSupplierGrid suppliers(tiles.columns(), tiles.rows());
    for (std::uint64_t x = 0; x < tiles.columns(); ++x) {
        ImageTile::Ptr t = tiles(x, 0);
        suppliers(x, 0) = TileSupplier([t] { return t; });
    }
    ImageTile::Ptr dst = ImageTile::create(Vec2i(6, 2), PfRGBA8);
    // The source columns cross the tile border at 4. Mirroring is asked for in x but not in y, so
    // target row 1 holds source row 1 + 1 = 2.
    copyTileRegion(dst, s->tileLayout(), rect(1, 1, 7, 3), Vec2i(0, 0), suppliers, Vec2i(0, 0), true, false);
    auto v = dst->getDataRGBA8();
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(v->pixelAt(x, 0)[0], 6 - x) << x; // source columns 1..6 right to left
    EXPECT_EQ(v->pixelAt(0, 1)[1], 2);
}

} // namespace image_source_test
