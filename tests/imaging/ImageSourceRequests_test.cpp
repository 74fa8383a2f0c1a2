// Tile requests made of an image source: they go through its merger, the shared sequentializer
// and the tile cache.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeTextureStorage.h"
#include "TileTestSources.h"
#include "assert/Assert.h"
#include "imaging/ImageSource.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

// Counts the tiles of one source and remembers the end status.
struct Notices {
    explicit Notices(const ImageSource* s) : source(s) {}
    const ImageSource* source;
    std::atomic<int> tiles{0};
    std::atomic<int> endStatus{-1};
    std::mutex mutex;
    std::condition_variable ended;
    TileCallback callback()
    {
        return TileCallback([this](const ComputedTileInfo& i) {
            if (i.kind == ComputedTileInfo::RequestFinished) {
                std::lock_guard<std::mutex> lock(mutex);
                endStatus = i.status;
                ended.notify_all();
            } else if (i.source.get() == source) {
                ++tiles;
            }
        });
    }
    // Bounded for a lost notice only: a loaded machine may take minutes.
    bool waitEnded()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return ended.wait_for(lock, std::chrono::seconds(300), [this] { return endStatus >= 0; });
    }
};

} // namespace

class ImageSourceRequestsTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        input = makeConstantSource(Vec2i(1000, 600), 256, 1);
        source = makeConstantSource(Vec2i(1000, 600), 256, 100, input);
    }
    void TearDown() override
    {
        // The requests' jobs end before their sources leave the cache: one that ran on would put
        // tiles of a source back after it was removed.
        letWorkersFinishReleasing();
        TileCache::removeSource(source.get());
        TileCache::removeSource(input.get());
        StorageTest::TearDown();
    }
    SharedPtr<ConstantTileSource> input, source;
};

TEST_F(ImageSourceRequestsTest, BlockingRequestComputesOnceThroughTheMergerAndAnnouncesItsJobs)
{
    std::atomic<int> announced{0};
    auto classWide = ImageSource::tileJobsCreated().connect(oru::util::Function1<void, const ImageSource::JobsCreated&>(
        [&](const ImageSource::JobsCreated& j) { announced += j.source == source.get() && !j.jobs->empty(); }));
    std::atomic<int> own{0};
    auto perSource = source->jobsCreated().connect(
        oru::util::Function1<void, const oru::thread::JobSet* const&>([&](const oru::thread::JobSet* const&) { ++own; }));

    ImageTileGrid grid;
    TileVersionGrid versions;
    SharedPtr<RequestHandle> handle;
    source->requestTiles(grid, allTiles(*source), false, &versions,
                         RequestHandleCallback([&](const SharedPtr<RequestHandle>& h) { handle = h; }));
    EXPECT_TRUE(handle);
    ASSERT_EQ(grid.size(), Vec2i(4, 3));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            ASSERT_TRUE(grid(c, r) && grid(c, r)->valid());
            EXPECT_EQ(ConstantTileSource::valueOf(grid(c, r)), 101 + 2 * (c + 10 * r));
        }
    EXPECT_EQ(source->computed, 12);
    EXPECT_EQ(input->computed, 12);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(own, 1);

    // Served from the tile cache; the cache-only form starts nothing either.
    ImageTileGrid again;
    source->requestTiles(again, allTiles(*source), false, nullptr, {});
    EXPECT_EQ(again(3, 2).get(), grid(3, 2).get());
    ImageTileGrid cachedOnly;
    bool handled = false;
    source->requestTiles(cachedOnly, allTiles(*source), true, nullptr,
                         RequestHandleCallback([&](const SharedPtr<RequestHandle>&) { handled = true; }));
    EXPECT_FALSE(handled);
    EXPECT_EQ(cachedOnly(1, 1).get(), grid(1, 1).get());
    EXPECT_EQ(source->computed, 12);

    // Outdating the input raises both versions once; the next request recomputes.
    const auto v = source->version();
    input->outdate();
    EXPECT_EQ(source->version(), v + 1);
    source->requestTiles(grid, allTiles(*source), false, &versions, {});
    EXPECT_EQ(source->computed, 24);
    EXPECT_EQ(versions(2, 2), v + 1);
    classWide.disconnect();
    perSource.disconnect();
}

TEST_F(ImageSourceRequestsTest, AsynchronousRequestAndCancelAll)
{
    Notices n{source.get()};
    SharedPtr<RequestHandle> h = source->requestTilesWithCallback(allTiles(*source), {}, n.callback());
    ASSERT_TRUE(h);
    ASSERT_TRUE(n.waitEnded());
    EXPECT_EQ(n.endStatus, ComputedTileInfo::Success);
    EXPECT_EQ(n.tiles, 12);

    // While the sequentializer is busy the request stays pending; cancelling all ends it cancelled.
    auto busy = makeConstantSource(Vec2i(8, 8), 8, 0);
    Gate gate;
    busy->hook = [&gate](int, int) { gate.wait(); };
    Notices b{busy.get()};
    busy->requestTilesWithCallback(allTiles(*busy), {}, b.callback());
    gate.waitEntered();
    input->outdate();
    Notices pending{source.get()};
    source->requestTilesWithCallback(allTiles(*source), {}, pending.callback());
    source->cancelAllTileRequests();
    EXPECT_EQ(pending.endStatus, ComputedTileInfo::Cancelled);
    gate.release();
    ASSERT_TRUE(b.waitEnded());
    // The cancelled request's job may still come up behind the busy one: it ends before its notices go.
    letWorkersFinishReleasing();
    TileCache::removeSource(busy.get());
    EXPECT_EQ(source->computed, 12);
}

TEST_F(ImageSourceRequestsTest, RegionsUseTheCacheOnlyWithTheSwitchOnAndDestructionEmptiesIt)
{
    const Recti region(Vec2i(100, 100), Vec2i(400, 400));
    ImageTile::Ptr first = source->createTileFromRegion(region, false, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), Vec2i(300, 300));
    EXPECT_EQ(source->createTileFromRegion(region, false, {}).get(), first.get());

    auto plain = makeConstantSource(Vec2i(1000, 600), 256, 7);
    plain->setTileCaching(false);
    ImageTile::Ptr a = plain->createTileFromRegion(region, false, {});
    ASSERT_TRUE(a);
    EXPECT_NE(plain->createTileFromRegion(region, false, {}).get(), a.get());
    EXPECT_FALSE(TileCache::findAnyVersion(plain.get(), region));

    const ImageSource* gone = input.get();
    const Recti tile0 = input->tileLayout().tileRect(0, 0);
    ASSERT_TRUE(TileCache::findAnyVersion(gone, tile0));
    source.reset(); // the dependent holds the input
    input.reset();
    // A worker lets go of the job that computed the tiles (and with it of the sources) only after
    // it woke the request: the last holder may be that worker.
    ASSERT_TRUE(letWorkersFinishReleasing());
    EXPECT_FALSE(TileCache::findAnyVersion(gone, tile0));
}

namespace {

struct FailedChecks {
    FailedChecks() { oru::setAssertionCallback(&FailedChecks::note, this); }
    ~FailedChecks() { oru::setAssertionCallback(nullptr, nullptr); }
    static void note(const char* text, int, void* user)
    {
        auto* self = static_cast<FailedChecks*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->texts.emplace_back(text ? text : "");
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

} // namespace

// Closing the editor cancels every request, blocking ones included: they come back empty, which is an
// outcome the callers handle, not a broken invariant.
TEST_F(ImageSourceRequestsTest, CancelledBlockingRequestsComeBackEmptyWithoutAFailedCheck)
{
    FailedChecks checks;
    auto busy = makeConstantSource(Vec2i(8, 8), 8, 0);
    Gate gate;
    busy->hook = [&gate](int, int) { gate.wait(); };
    Notices b{busy.get()};
    busy->requestTilesWithCallback(allTiles(*busy), {}, b.callback());
    gate.waitEntered();

    const Recti oneTile = source->tileLayout().tileRect(1, 1);
    const Recti acrossTiles(Vec2i(200, 200), Vec2i(300, 300));
    for (const Recti& region : {oneTile, acrossTiles}) {
        std::atomic<bool> asked{false};
        ImageTile::Ptr result(ImageTile::create(Vec2i(1, 1), source->pixelFormat()));
        std::thread blocking([&] {
            result = source->createTileFromRegion(
                region, false, RequestHandleCallback([&](const SharedPtr<RequestHandle>&) { asked = true; }));
        });
        while (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        source->cancelAllTileRequests();
        blocking.join();
        EXPECT_FALSE(result) << region.mins.x;
    }
    gate.release();
    ASSERT_TRUE(b.waitEnded());
    TileCache::removeSource(busy.get());
    std::lock_guard<std::mutex> lock(checks.mutex);
    EXPECT_TRUE(checks.texts.empty()) << checks.texts.front();
}
