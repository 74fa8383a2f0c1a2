/*
 * Checks tile jobs directly on the test thread: how a computation records failure, how jobs
 * compare, when a finished tile replaces a cached one, which jobs a request creates and how they
 * are scored. The fixture supplies one source and a builder for computation jobs, while the
 * creation and scoring tests let createTileJobsForTiles build theirs. Cached tiles are keyed by
 * source and outlive a single job, so the tests clear them by source.
 */
#include "imaging/ImageSourceJobs.h"

#include <map>
#include <vector>

#include <new>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "TileTestSources.h"
#include "imaging/ImagingException.h"
#include "imaging/TileCache.h"
#include "imaging/TileJobCreation.h"
#include "imaging/TileJobOrder.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::thread::DependentJobPtr;
using oru::util::SharedPtr;

namespace {

class ImageSourceJobsTest : public StorageTest {
protected:
    void TearDown() override
    {
        // Needs the raw pointer while the source member is still alive; the fixture's members are
        // destroyed only after TearDown returns.
        TileCache::removeSource(source.get());
        StorageTest::TearDown();
    }
    // Jobs built here share source and version, so two of them differ only in position and
    // function. The function may stay empty where a test only compares jobs and never runs them.
    SharedPtr<TileComputationJob> computation(Vec2i pos, TileComputationJob::ComputeFunction f = {})
    {
        SharedPtr<TileComputationJob> j(new TileComputationJob);
        j->targetImage = source;
        j->version = 1;
        j->pos = pos;
        j->computeTileFunction = f;
        return j;
    }
    // With 256-pixel tiles, 600 pixels need three columns and three rows, so valid tile indices
    // run from 0 to 2.
    SharedPtr<ConstantTileSource> source = makeConstantSource(Vec2i(600, 600), 256, 0);
};

TEST_F(ImageSourceJobsTest, ComputationFailuresAreClassified)
{
    AssertRecorder asserts;
    // The exception must not leave performComputation: it is turned into a false return, the
    // failed flag and a failure kind.
    auto oom = computation(Vec2i(0, 0), TileComputationJob::ComputeFunction([](const Vec2i&) -> ImageTile::Ptr {
                               throw std::bad_alloc();
                           }));
    EXPECT_FALSE(oom->performComputation());
    EXPECT_TRUE(oom->failed);
    EXPECT_EQ(oom->failureKind, 4);
    auto empty = computation(Vec2i(0, 0), TileComputationJob::ComputeFunction([](const Vec2i&) { return ImageTile::Ptr(); }));
    EXPECT_FALSE(empty->performComputation());
    EXPECT_EQ(empty->failureKind, 0);
    EXPECT_EQ(empty->message, "TileComputationJob::compute() invalid result tile!");
    // The kind given to ImagingException arrives unchanged in failureKind, here 1.
    auto io = computation(Vec2i(0, 0), TileComputationJob::ComputeFunction([](const Vec2i&) -> ImageTile::Ptr {
                              throw ImagingException(1, "disk");
                          }));
    EXPECT_FALSE(io->performComputation());
    EXPECT_EQ(io->failureKind, 1);
}

TEST_F(ImageSourceJobsTest, CompareMergesEqualJobsAndOrdersByColumnFirst)
{
    EXPECT_EQ(computation(Vec2i(1, 0))->compare(*computation(Vec2i(1, 0))), 0);
    // x decides before y: (1, 0) sorts after (0, 1), whereas comparing rows first would give the
    // opposite sign.
    EXPECT_GT(computation(Vec2i(1, 0))->compare(*computation(Vec2i(0, 1))), 0);
    TileNotifyJob notify;
    notify.targetImage = source;
    notify.version = 1;
    EXPECT_NE(computation(Vec2i(-1, -1))->compare(notify), 0);
    // Swapping the operands must negate the result even across job types, or a sorted set of mixed
    // jobs would have no consistent order.
    EXPECT_EQ(computation(Vec2i(-1, -1))->compare(notify), -notify.compare(*computation(Vec2i(-1, -1))));
}

TEST_F(ImageSourceJobsTest, CacheJobKeepsANewerCachedVersion)
{
    const Recti r(Vec2i(0, 0), Vec2i(256, 256));
    // Two separate computations give two tile objects, so comparing pointers later shows which one
    // the cache holds.
    ImageTile::Ptr newer = source->computeTile(0, 0), mine = source->computeTile(0, 0);
    // The job carries version 4. Cached versions 5 and 4 both stay, so an equal version is not
    // replaced either; only 3 gives way to the job's tile.
    for (auto [held, expectMine] : {std::pair{5, false}, std::pair{4, false}, std::pair{3, true}}) {
        // Empties the source's entries so that each round depends on its own held version alone.
        TileCache::removeSource(source.get());
        TileCache::insert(newer, source.get(), r, held);
        TileCacheJob job;
        job.targetImage = source;
        job.version = 4;
        job.rect = r;
        job.supplier = TileSupplier([mine] { return mine; });
        // Leaving the cached tile in place still counts as success.
        EXPECT_TRUE(job.performComputation());
        EXPECT_EQ(TileCache::findAnyVersion(source.get(), r) == mine, expectMine) << held;
    }
}

TEST_F(ImageSourceJobsTest, JobCreationSharesEqualJobsWithinOneRequestOnly)
{
    oru::thread::JobQueue::Set existing;
    oru::thread::JobSet first, second;
    // Starts as true so that the check below proves the call itself writes false.
    bool outOfDate = true;
    const auto v = source->version();
    // The repeated (0, 0) yields two suppliers but a single job, while column 3 lies past the last
    // column, 2.
    auto sup = createTileJobsForTiles(*source, {Vec2i(0, 0), Vec2i(0, 0), Vec2i(3, 0)}, first, existing, v, &outOfDate);
    EXPECT_FALSE(outOfDate);
    EXPECT_EQ(sup.size(), 2u); // the index beyond the grid is skipped
    ASSERT_EQ(first.size(), 1u);
    createTileJobsForTiles(*source, {Vec2i(0, 0)}, second, existing, v, &outOfDate);
    EXPECT_EQ(*first.begin(), *second.begin());
    EXPECT_EQ((*first.begin())->dependencies().size(), 1u);
    EXPECT_TRUE(dynamic_cast<TileCacheJob*>(first.begin()->get()));
    // The requested version is one ahead of the source's, and that mismatch alone sets the flag.
    createTileJobsForTiles(*source, {Vec2i(1, 1)}, second, existing, v + 1, &outOfDate);
    EXPECT_TRUE(outOfDate);
}

// Jobs of one request scored by an order: the finish job's score per tile.
std::map<std::pair<int, int>, int> finishScores(oru::thread::JobScoreFunction& order, const ImageSource::Ptr& s,
                                                const TileIndexSet& tiles)
{
    oru::thread::JobQueue::Set existing;
    oru::thread::JobSet jobs;
    bool ood = false;
    std::vector<Vec2i> list(tiles.begin(), tiles.end());
    createTileJobsForTiles(*s, list, jobs, existing, s->version(), &ood);
    oru::thread::JobHeap heap;
    order.score(jobs, heap);
    std::map<std::pair<int, int>, int> result;
    // The heap pairs each score with its job; jobs of other types are passed over. A tile without
    // a finish job is missing from the map, and reading it with operator[] gives 0.
    for (auto& e : heap)
        if (auto* n = dynamic_cast<TileNotifyJob*>(e.second.get()))
            result[{n->pos.x, n->pos.y}] = e.first;
    return result;
}

TEST_F(ImageSourceJobsTest, OrdersPutNearestTilesOrUpperRowsFirst)
{
    // Tile (1, 1) spans 256 to 512 on both axes and so contains the centre, while (0, 0) ends at
    // 256.
    DFSCenteredScoreFunction centred(Vec2i(500, 500));
    auto s = finishScores(centred, source, {Vec2i(0, 0), Vec2i(1, 1)});
    EXPECT_GT((s[{1, 1}]), (s[{0, 0}]));
    LineOrderScoreFunction lines;
    s = finishScores(lines, source, {Vec2i(0, 2), Vec2i(0, 0), Vec2i(0, 1)});
    EXPECT_GT((s[{0, 0}]), (s[{0, 1}]));
    EXPECT_GT((s[{0, 1}]), (s[{0, 2}]));
    EXPECT_EQ((s[{0, 0}]) - (s[{0, 1}]), 2); // each finish job's computation sits between
}

} // namespace
