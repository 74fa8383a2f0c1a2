/*
 * Checks a source that stands in for another image and serves that image's tiles under its own
 * layout and version numbers. Requests go from the proxy to the embedded source, whose tiles come
 * back as the same objects, not copies. The proxy's version and the embedded one move together
 * with a constant offset, until the proxy itself is outdated or given another image. The tests
 * watch this through computed-tile counts, version grids, the tile cache and the jobs created for
 * a request.
 */
#include "imaging/ImageProxy.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "JobGraphWalk.h"
#include "TileTestSources.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileCache.h"

#include <map>
#include <mutex>

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

// Takes two corners, the second one exclusive: rect(300, 0, 1000, 600) is 700 x 600.
Recti rect(int x0, int y0, int x1, int y1) { return Recti(Vec2i(x0, y0), Vec2i(x1, y1)); }

// The shared pointer is fetched from the object through selfPointer() and cast back to ImageProxy,
// rather than made anew from the raw pointer.
SharedPtr<ImageProxy> makeProxy(const Image::Ptr& image, bool cacheTiles)
{
    return oru::util::staticPointerCast<ImageProxy>((new ImageProxy(image, cacheTiles))->selfPointer());
}

} // namespace

class ImageProxyTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        // The last argument is the base of the tile values: tile (x, y) holds base + x + 10 * y.
        // Bases 0 and 50 therefore show which source a tile came from.
        source = makeConstantSource(Vec2i(1000, 600), 256, 0);
        other = makeConstantSource(Vec2i(1000, 600), 256, 50);
    }
    void TearDown() override
    {
        // Cached tiles are keyed by source pointer, so they are removed while the sources still
        // exist and before the base class tears down.
        for (const auto& s : {source, other})
            TileCache::removeSource(s.get());
        StorageTest::TearDown();
    }
    SharedPtr<ConstantTileSource> source, other;
};

TEST_F(ImageProxyTest, ProxyTilesAreTheEmbeddedSourcesTilesShiftedByWholeTiles)
{
    Image::Ptr shifted = Image::create(source)->subImage(rect(300, 0, 1000, 600));
    auto proxy = makeProxy(shifted, false);
    // Column 300 lies in source tile 1, which starts at 256. Seen from the sub-image that tile
    // starts at 256 - 300 = -44, so proxy tile (0, 0) is source tile (1, 0).
    EXPECT_EQ(proxy->tileLayout().origin, Vec2i(-44, 0));
    EXPECT_EQ(proxy->tileRect(0, 0), rect(-44, 0, 212, 256));
    EXPECT_EQ(proxy->size(), Vec2i(700, 600));

    TileVersionGrid versions;
    ImageTileGrid grid;
    proxy->requestTiles(grid, TileIndexSet{Vec2i(0, 0)}, false, &versions, {});
    ASSERT_TRUE(grid(0, 0));
    EXPECT_EQ(grid(0, 0).get(), source->getTile(1, 0, true, nullptr, {}).get());
    EXPECT_EQ(ConstantTileSource::valueOf(grid(0, 0)), 1);
    EXPECT_EQ(versions(0, 0), proxy->version());
    // Still 1 although the tile was asked for twice, through the proxy and directly: the second
    // request found it already computed.
    EXPECT_EQ(source->computed, 1);

    // Region requests are the embedded image's, offset by its sub-rectangle.
    ImageTile::Ptr region = proxy->createTileFromRegion(rect(0, 0, 10, 10), false, {});
    ASSERT_TRUE(region);
    // The region starts at column 300 of the source, which lies in tile (1, 0) with value 1.
    EXPECT_EQ(ConstantTileSource::valueOf(region), 1);
}

TEST_F(ImageProxyTest, EmbeddedTilesCountWithTheVersionOffset)
{
    source->outdate();
    source->outdate();
    auto proxy = makeProxy(Image::create(source), false);
    EXPECT_EQ(proxy->version(), 0u);
    // The offset is the proxy's version minus the embedded one: 0 - 2 = -2. It translates the
    // versions of tiles that the embedded source already holds.
    EXPECT_EQ(proxy->deltaVersion(), -2);

    // A tile only the embedded source holds comes back translated, and no job is started.
    ASSERT_TRUE(source->getTile(0, 0, false, nullptr, {}));
    const int computed = source->computed;
    TileVersionGrid versions;
    ImageTileGrid grid;
    proxy->requestTiles(grid, TileIndexSet{Vec2i(0, 0)}, false, &versions, {});
    EXPECT_TRUE(grid(0, 0));
    EXPECT_EQ(versions(0, 0), 0u);
    EXPECT_EQ(source->computed, computed);

    // Fast fallback: what neither holds stays empty, its version cell untouched, nothing computed.
    versions(1, 0) = 77;
    proxy->requestTiles(grid, TileIndexSet{Vec2i(1, 0)}, true, &versions, {});
    EXPECT_FALSE(grid(1, 0));
    EXPECT_EQ(versions(1, 0), 77u);
    EXPECT_EQ(source->computed, computed);

    // Outdating the embedded source moves both; outdating the proxy moves only the offset.
    source->outdate();
    EXPECT_EQ(proxy->version(), 1u);
    // Both versions went up by one, to 1 and 3, so the difference stays. The next step raises just
    // the proxy to 2, giving 2 - 3 = -1.
    EXPECT_EQ(proxy->deltaVersion(), -2);
    AssertRecorder asserts;
    proxy->outdate();
    EXPECT_EQ(proxy->version(), 2u);
    EXPECT_EQ(source->version(), 3u);
    EXPECT_EQ(proxy->deltaVersion(), -1);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ImageProxyTest, SetImageRaisesTheVersionAndFollowsTheNewSource)
{
    Image::Ptr first = Image::create(source);
    auto proxy = makeProxy(first, false);
    int outdated = 0;
    auto c = proxy->outdated().connect(oru::util::Function0<void>([&] { ++outdated; }));

    // Setting the image it already has must neither raise the version nor emit the signal.
    proxy->setImage(first);
    EXPECT_EQ(proxy->version(), 0u);
    EXPECT_EQ(outdated, 0);

    // Puts the new source at version 1 before the switch, so the proxy's step from 0 to 1 has to
    // be its own count and not a reset.
    other->outdate();
    AssertRecorder asserts;
    proxy->setImage(Image::create(other));
    EXPECT_EQ(proxy->version(), 1u);
    EXPECT_EQ(outdated, 1);
    ImageTileGrid grid;
    proxy->requestTiles(grid, TileIndexSet{Vec2i(2, 1)}, false, nullptr, {});
    EXPECT_EQ(ConstantTileSource::valueOf(grid(2, 1)), 50 + 12);
    // The old source no longer reaches the proxy; the new one does.
    source->outdate();
    EXPECT_EQ(proxy->version(), 1u);
    other->outdate();
    EXPECT_EQ(proxy->version(), 2u);
    proxy->outdate();
    EXPECT_EQ(asserts.count(), 0u);

    // A replacement must have the size of the current image; 10 x 10 against 1000 x 600 is
    // reported.
    proxy->setImage(Image::create(source)->subImage(rect(0, 0, 10, 10)));
    EXPECT_EQ(asserts.count("size() == image->size()"), 1);
    // The slot refers to a local variable, so it is disconnected before that variable goes out of
    // scope.
    c.disconnect();
}

TEST_F(ImageProxyTest, BothCachingIsReportedButServed)
{
    auto proxy = makeProxy(Image::create(source), true);
    LogRecorder log;
    AssertRecorder asserts;
    ImageTileGrid grid;
    proxy->requestTiles(grid, TileIndexSet{Vec2i(0, 0)}, false, nullptr, {});
    EXPECT_TRUE(grid(0, 0));
    EXPECT_EQ(asserts.count("cache their tiles"), 1);
    // The proxy's own finish job cached the tile under the proxy.
    EXPECT_EQ(TileCache::find(proxy.get(), proxy->tileRect(0, 0), proxy->version()).get(), grid(0, 0).get());
}

// A tile passes unchanged through nested proxies: the outermost one's finish job delivers it, and
// only a proxy that caches adds a job of its own (to cache the tile).
TEST_F(ImageProxyTest, NestedProxiesMakeFinishJobsOnlyWhereTheyAreNeeded)
{
    struct Case
    {
        bool middleCaches;
        // Expected number of finish jobs per proxy for one requested tile.
        int outerJobs, middleJobs, innerJobs;
    };
    for (const Case& c : {Case{false, 1, 0, 0}, Case{true, 1, 1, 0}}) {
        SCOPED_TRACE(c.middleCaches);
        auto fresh = makeConstantSource(Vec2i(1000, 600), 256, 0);
        auto inner = makeProxy(Image::create(fresh), false);
        // The sub-image starts at column 256, exactly one tile in, so tile (1, 1) of middle and
        // outer is tile (2, 1) of the two below.
        auto middle = makeProxy(Image::create(inner)->subImage(rect(256, 0, 1000, 600)), c.middleCaches);
        auto outer = makeProxy(Image::create(middle), false);

        std::mutex mutex;
        std::map<const ImageSource*, int> finishJobs;
        // The signal is static and so announces jobs of all sources, on whichever thread creates
        // them. Hence the lock around the map, and the sorting by target image.
        oru::util::ScopedConnection connection(ImageSource::tileJobsCreated().connect(
            [&](const ImageSource::JobsCreated& created) {
                std::lock_guard<std::mutex> lock(mutex);
                oru::imaging::test::forEachJobInGraph(*created.jobs, [&](oru::thread::DependentJob& job) {
                    if (auto* finish = dynamic_cast<TileNotifyJob*>(&job))
                        ++finishJobs[finish->targetImage.get()];
                });
            }));

        ImageTileGrid grid;
        outer->requestTiles(grid, TileIndexSet{Vec2i(1, 1)}, false, nullptr, {});
        ASSERT_TRUE(grid(1, 1));
        // Tile (1, 1) of the proxies over the shifted image is the source's tile (2, 1).
        EXPECT_EQ(ConstantTileSource::valueOf(grid(1, 1)), 2 + 10 * 1);
        EXPECT_EQ(fresh->computed, 1);
        std::lock_guard<std::mutex> lock(mutex);
        // Looking up a source without an entry inserts 0, which is the value expected when it made
        // no finish job.
        EXPECT_EQ(finishJobs[outer.get()], c.outerJobs);
        EXPECT_EQ(finishJobs[middle.get()], c.middleJobs);
        EXPECT_EQ(finishJobs[inner.get()], c.innerJobs);
        EXPECT_EQ(finishJobs[fresh.get()], 1);
        if (c.middleCaches) {
            EXPECT_TRUE(TileCache::find(middle.get(), middle->tileRect(1, 1), middle->version()));
        }
        // These two are local to the loop and unknown to TearDown, so their tiles are removed here
        // while the pointers are still valid.
        TileCache::removeSource(fresh.get());
        TileCache::removeSource(middle.get());
    }
}
