/*
 * Exercises the merger that turns tile requests into tasks, through both blocking calls and calls
 * that report to a callback. Two constant sources, one reading the other, supply predictable
 * values and count their computations. Clients record the notices they receive, and a Blocker
 * holds up the shared sequentializer so that requests stay pending while a test merges, cancels or
 * outdates them. The tests then check the end status, the number of notices and how many tiles
 * were really computed.
 */
#include "imaging/TileRequestTaskMerger.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeTextureStorage.h"
#include "TileTestSources.h"
#include "imaging/TileCache.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

// Records the notices one client receives. Tiles of input sources computed on the way arrive
// too; with a source given, only that source's tiles are kept.
struct Client {
    // Without a source, the tiles of every source are kept. With one, the end notice still passes,
    // since the filter looks at TileComputed notices alone.
    explicit Client(const ImageSource* only = nullptr) : only(only) {}
    const ImageSource* only;
    std::mutex m;
    std::vector<ComputedTileInfo> notices;
    std::condition_variable changed;
    // The callback captures this, so the client must outlive its request. Notices may come from
    // another thread while the test reads, hence the lock around the vector.
    TileCallback callback()
    {
        return TileCallback([this](const ComputedTileInfo& i) {
            if (only && i.kind == ComputedTileInfo::TileComputed && i.source.get() != only)
                return;
            std::lock_guard<std::mutex> l(m);
            notices.push_back(i);
            changed.notify_all();
        });
    }
    // Looks at the last notice, so it also fails if anything arrives after the end.
    bool ended()
    {
        std::lock_guard<std::mutex> l(m);
        return !notices.empty() && notices.back().kind == ComputedTileInfo::RequestFinished;
    }
    // Bounded for a lost notice only: a loaded machine may take minutes.
    bool waitEnded()
    {
        std::unique_lock<std::mutex> l(m);
        return changed.wait_for(l, std::chrono::seconds(300), [this] {
            return !notices.empty() && notices.back().kind == ComputedTileInfo::RequestFinished;
        });
    }
    int tiles()
    {
        std::lock_guard<std::mutex> l(m);
        int n = 0;
        for (auto& i : notices)
            n += i.kind == ComputedTileInfo::TileComputed;
        return n;
    }
    // Needs at least one notice; call it after ended or waitEnded has returned true.
    int endStatus()
    {
        std::lock_guard<std::mutex> l(m);
        return notices.back().status;
    }
};

// Occupies the shared sequentializer until released, so that later requests stay pending.
struct Blocker {
    // One tile of 8 x 8, so the hook runs once and a single job does the blocking.
    SharedPtr<ConstantTileSource> source = makeConstantSource(Vec2i(8, 8), 8, 0);
    SharedPtr<TileRequestTaskMerger> merger = TileRequestTaskMerger::create();
    Gate gate;
    Client client;
    Blocker()
    {
        source->hook = [this](int, int) { gate.wait(); };
        merger->requestTilesWithCallback(source, allTiles(*source), {}, client.callback(), {});
        // Returning earlier would let a test queue its request before the blocking job runs, and
        // that request might then start instead of staying pending.
        gate.waitEntered();
    }
    ~Blocker()
    {
        // Opening the gate must come first, or the wait would never see the end. The wait in turn
        // must finish before the members go, because the hook and the callback both point into
        // this object.
        gate.release();
        EXPECT_TRUE(client.waitEnded());
        TileCache::removeSource(source.get());
    }
};

class TileRequestTaskMergerTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        input = makeConstantSource(Vec2i(1000, 600), 256, 1);
        source = makeConstantSource(Vec2i(1000, 600), 256, 100, input);
        merger = TileRequestTaskMerger::create();
    }
    void TearDown() override
    {
        // The merger goes first, then the cached tiles of both sources, and the storage set up by
        // the base class last.
        merger.reset();
        TileCache::removeSource(source.get());
        TileCache::removeSource(input.get());
        StorageTest::TearDown();
    }

    // Blocks until the request has ended. The grid starts empty and is sized by the request.
    ImageTileGrid requestAll(TileVersionGrid* versions = nullptr)
    {
        ImageTileGrid grid;
        merger->requestTiles(source, allTiles(*source), {}, {}, &grid, versions);
        return grid;
    }

    SharedPtr<ConstantTileSource> input, source;
    SharedPtr<TileRequestTaskMerger> merger;
};

TEST_F(TileRequestTaskMergerTest, BlockingRequestComputesOnceThenServesFromCacheUntilOutdated)
{
    TileVersionGrid versions;
    ImageTileGrid grid = requestAll(&versions);
    ASSERT_EQ(grid.columns(), 4u);
    ASSERT_EQ(grid.rows(), 3u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            ASSERT_TRUE(grid(c, r) && grid(c, r)->valid());
            // The source adds 100 + c + 10 * r to the input's 1 + c + 10 * r. For tile (3, 2) that
            // is 123 + 24 = 147, which still fits in the 8-bit sample.
            EXPECT_EQ(ConstantTileSource::valueOf(grid(c, r)), 101 + 2 * (c + 10 * r));
            EXPECT_EQ(versions(c, r), source->version());
        }
    EXPECT_EQ(grid(3, 2)->size(), Vec2i(1000 - 768, 600 - 512));
    EXPECT_EQ(source->computed, 12);

    // All tiles come from the cache, so the count stays at 12.
    requestAll();
    EXPECT_EQ(source->computed, 12);

    const auto v0 = source->version(), i0 = input->version();
    // Outdating the input also raises the version of the source that reads it, which makes the
    // source's cached tiles stale: 12 more computations bring the count to 24.
    input->outdate();
    EXPECT_EQ(source->version(), v0 + 1);
    EXPECT_EQ(input->version(), i0 + 1);
    grid = requestAll(&versions);
    EXPECT_EQ(source->computed, 24);
    EXPECT_EQ(versions(1, 1), v0 + 1);
}

TEST_F(TileRequestTaskMergerTest, EqualPendingRequestsShareOneTaskAndCancelSeparately)
{
    Client a(source.get()), b(source.get());
    SharedPtr<RequestHandle> ha, hb;
    {
        // Both requests must be made while the sequentializer is held; otherwise the first could
        // start or finish before the second arrives. The block's end lets the shared task run.
        Blocker blocker;
        ha = merger->requestTilesWithCallback(source, allTiles(*source), {}, a.callback(), {});
        hb = merger->requestTilesWithCallback(source, allTiles(*source), {}, b.callback(), {});
        EXPECT_TRUE(ha->covers(source, allTiles(*source), source->version()));
        ha->cancel();
        // Checked without waiting: cancelling a pending request delivers its end before cancel
        // returns. The other client's handle must not be affected.
        ASSERT_TRUE(a.ended());
        EXPECT_EQ(a.endStatus(), ComputedTileInfo::Cancelled);
        EXPECT_FALSE(hb->isCancelled());
    }
    ASSERT_TRUE(b.waitEnded());
    EXPECT_EQ(b.endStatus(), ComputedTileInfo::Success);
    EXPECT_EQ(b.tiles(), 12);
    // The cancellation is the one notice a received, so no tile of the shared task reached it
    // afterwards.
    EXPECT_EQ(a.notices.size(), 1u);
    EXPECT_EQ(source->computed, 12); // one task computed each tile once
}

// A request brings every tile of its set: a later one for some of them (what is still missing
// once the rest has arrived) needs none of its own. Tiles beyond its set, another version or source
// and a request that has ended are not covered.
TEST_F(TileRequestTaskMergerTest, ARequestCoversTheTilesOfItsSetUntilItEnds)
{
    const TileIndexSet first = {Vec2i(0, 0), Vec2i(1, 0), Vec2i(2, 0), Vec2i(0, 1)};
    Client a(source.get());
    SharedPtr<RequestHandle> handle;
    {
        Blocker blocker;
        handle = merger->requestTilesWithCallback(source, first, {}, a.callback(), {});
        const auto v = source->version();
        const struct
        {
            TileIndexSet tiles;
            std::uint64_t version;
            bool covered;
        } cases[] = {
            {first, v, true},
            {{Vec2i(1, 0), Vec2i(0, 1)}, v, true},
            {{Vec2i(1, 0), Vec2i(1, 1)}, v, false},
            {{Vec2i(1, 0)}, v + 1, false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(handle->covers(source, c.tiles, c.version), c.covered) << c.tiles.size();
        EXPECT_FALSE(handle->covers(input, {Vec2i(0, 0)}, input->version()));
    }
    ASSERT_TRUE(a.waitEnded());
    EXPECT_FALSE(handle->covers(source, {Vec2i(0, 0)}, source->version()));
}

TEST_F(TileRequestTaskMergerTest, OutOfMemoryInATileEndsTheBlockingCallWithItsError)
{
    // A single failing tile out of twelve must end the whole request.
    source->hook = [](int c, int r) {
        if (c == 2 && r == 1)
            throw std::bad_alloc();
    };
    std::atomic<int> failures{0};
    auto conn = TileRequestTaskMerger::tileRequestFailed().connect(
        oru::util::Function1<void, const ImagingException&>([&](const ImagingException& e) { failures += e.code() == 4; }));
    try {
        requestAll();
        FAIL() << "no exception";
    } catch (const ImagingException& e) {
        // The bad_alloc does not reach the caller as such but wrapped in an ImagingException with
        // code 4, the same code the failure signal carries.
        EXPECT_EQ(e.code(), 4);
    }
    // announced after the clients have heard the end
    for (int i = 0; i < 5000 && failures == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The handler refers to the local counter, so it must be disconnected before the test returns.
    conn.disconnect();
    EXPECT_EQ(failures, 1);
}

TEST_F(TileRequestTaskMergerTest, BlockingRequestFromInsideATileJobFailsInsteadOfDeadlocking)
{
    auto other = makeConstantSource(Vec2i(16, 16), 16, 5);
    auto m = merger;
    // The hook runs inside a tile job, where waiting for further jobs could block the thread they
    // need. The nested call's error leaves the hook, fails the tile and so ends the outer call,
    // which is where the test sees it.
    source->hook = [m, other](int, int) {
        ImageTileGrid g;
        m->requestTiles(other, allTiles(*other), {}, {}, &g, nullptr);
    };
    EXPECT_THROW(requestAll(), ImagingException);
}

TEST_F(TileRequestTaskMergerTest, CancelAllEndsEveryClientOfAPendingTask)
{
    Client async;
    std::atomic<bool> returned{false};
    ImageTileGrid grid;
    std::thread waiter;
    {
        Blocker blocker;
        merger->requestTilesWithCallback(source, allTiles(*source), {}, async.callback(), {});
        std::atomic<bool> merged{false};
        waiter = std::thread([&] {
            // The handle callback signals that the request has been taken up. Cancelling before
            // that could miss the waiter, which would then wait for a task nobody cancelled.
            merger->requestTiles(source, TileIndexSet{Vec2i(0, 0)}, {},
                                 RequestHandleCallback([&](const SharedPtr<RequestHandle>&) { merged = true; }), &grid,
                                 nullptr);
            returned = true;
        });
        while (!merged)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        merger->cancelAll();
        // Joined while the Blocker still holds the sequentializer, so the waiter can have returned
        // through the cancel alone. It also has to end before merged, which its callback refers
        // to, goes out of scope.
        waiter.join();
    }
    EXPECT_TRUE(returned);
    // The cell exists but holds no tile.
    EXPECT_FALSE(grid(0, 0));
    ASSERT_TRUE(async.ended());
    EXPECT_EQ(async.endStatus(), ComputedTileInfo::Cancelled);
    EXPECT_EQ(source->computed, 0);
}

TEST_F(TileRequestTaskMergerTest, OutdatedBeforeStartEndsOutOfDateAlone)
{
    Client c;
    {
        Blocker blocker;
        merger->requestTilesWithCallback(source, allTiles(*source), {}, c.callback(), {});
        // The pending request was made for the version before this one. When its turn comes it
        // ends as OutOfDate, with no tile notice before the end.
        source->outdate();
    }
    ASSERT_TRUE(c.waitEnded());
    EXPECT_EQ(c.notices.size(), 1u);
    EXPECT_EQ(c.endStatus(), ComputedTileInfo::OutOfDate);
}

TEST_F(TileRequestTaskMergerTest, CachedTilesAreDeliveredAfterComputedOnesAndOutOfGridIndicesIgnored)
{
    ImageTileGrid g;
    // Puts tile (0, 0) in the cache, so that the next request has one cached and one new tile.
    merger->requestTiles(source, TileIndexSet{Vec2i(0, 0)}, {}, {}, &g, nullptr);
    Client c(source.get());
    // Column 9 lies beyond the four columns of the layout. It yields no notice and does not spoil
    // the Success, so two tiles and the end make three notices.
    merger->requestTilesWithCallback(source, TileIndexSet{Vec2i(0, 0), Vec2i(1, 0), Vec2i(9, 0)}, {}, c.callback(), {});
    ASSERT_TRUE(c.waitEnded());
    ASSERT_EQ(c.notices.size(), 3u);
    EXPECT_EQ(c.notices[0].pos, Vec2i(1, 0));
    EXPECT_EQ(c.notices[1].pos, Vec2i(0, 0));
    EXPECT_EQ(c.endStatus(), ComputedTileInfo::Success);
}

TEST_F(TileRequestTaskMergerTest, CancelAllStopsARunningTaskWhichThenDoesNotReportSuccess)
{
    Gate gate;
    source->hook = [&gate](int c, int r) {
        if (c == 0 && r == 0)
            gate.wait();
    };
    Client c;
    const auto handle = merger->requestTilesWithCallback(source, allTiles(*source), {}, c.callback(), {});
    gate.waitEntered();
    // Needs its own thread: cancelAll waits for the running task, which waits at the gate this
    // thread has yet to open.
    std::thread canceller([this] { merger->cancelAll(); });
    // The tile goes on only once the cancel has reached the running task: released earlier, the task
    // could finish every tile before the cancel came and rightly report success.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!handle->isCancelled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Deliberately not an ASSERT: returning here would leave the gate shut and destroy a joinable
    // thread, which terminates the program.
    EXPECT_TRUE(handle->isCancelled());
    gate.release();
    canceller.join();
    ASSERT_TRUE(c.ended()); // cancelAll returns only after the running task has ended
    EXPECT_EQ(c.endStatus(), ComputedTileInfo::Cancelled);
}

// Without caching, an input tile is needed only until the tile that reads it is done: a long
// request must not keep every intermediate tile until its end.
TEST_F(TileRequestTaskMergerTest, InputTilesAreReleasedBeforeTheRequestEnds)
{
    source->setTileCaching(false);
    input->setTileCaching(false);
    std::mutex m;
    // Weak pointers observe the tiles without keeping them alive, which a strong reference would
    // do and thereby spoil the measurement.
    std::vector<oru::util::WeakPtr<ImageTile>> inputTiles;
    int sourceTiles = 0, aliveAtLastTile = -1;
    const int total = int(allTiles(*source).size());
    Client end;
    auto handle = merger->requestTilesWithCallback(
        source, allTiles(*source), {}, TileCallback([&](const ComputedTileInfo& i) {
            // Everything but computed tiles goes to the end client, whose waitEnded then serves as
            // the signal that the request is over.
            if (i.kind != ComputedTileInfo::TileComputed) {
                end.callback()(i);
                return;
            }
            std::lock_guard<std::mutex> l(m);
            if (i.source.get() == input.get()) {
                inputTiles.emplace_back(i.tile);
                return;
            }
            if (++sourceTiles < total)
                return;
            aliveAtLastTile = 0;
            // At the last source tile, counts the input tiles that can still be locked. If they
            // were held until the end, this would be 12.
            for (auto& w : inputTiles)
                aliveAtLastTile += bool(w.lock());
        }),
        {});
    ASSERT_TRUE(end.waitEnded());
    EXPECT_EQ(end.endStatus(), ComputedTileInfo::Success);
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(sourceTiles, total);
    EXPECT_EQ(int(inputTiles.size()), total);
    // The last tile's own input may still be on its way out.
    EXPECT_GE(aliveAtLastTile, 0);
    EXPECT_LE(aliveAtLastTile, 1);
}

} // namespace
