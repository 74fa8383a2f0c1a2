/*
 * Compares a blur computed in patches with a direct reference, and inspects the jobs behind it. A
 * BlurRig supplies input, filter and output; some tests request the finished image, others call
 * createTileJobs on the rig's source and examine the queue. Output tiles are up to 256 on a side
 * over input tiles of 64 or 128, so one output tile is usually built from several patches. The
 * source's task counter and tileForm switch make the tiling's behaviour visible.
 */
#include "BoxBlurTestFilter.h"

#include "filtering/BorderTiledFilter.h"
#include "filtering/TiledFilterJobs.h"
#include "imaging/MemoryTransferJob.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::cputest;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

using BlurRig = BlurRigT<BorderTiledFilter>;


TEST(BorderTiledFilter, BoxBlurWithMirroredEdgesEqualsDirectReference)
{
    // Input tiles of 128 under output tiles of 256: interiors, seams and corners all cross.
    BlurRig rig(Vec2i(600, 400), 128);
    // No radius is set here, so the default of 1 applies and the argument must agree with it.
    rig.expectBlurred(1);
}

TEST(BorderTiledFilter, TileTasksComputeEveryPatchOfTheirTile)
{
    // 300 x 170 gives two output tiles in one row, 256 and 44 columns wide; the task of each gets
    // its patches in a single compute call.
    BlurRig rig(Vec2i(300, 170), 64, TiledFilter::TaskPerTile);
    rig.expectBlurred(1);
    // One task per output tile.
    EXPECT_EQ(rig.source().tasksMade, 2);
}

TEST(BorderTiledFilter, TilingSurvivesChangesThatKeepTheSourceAreasAndIsRebuiltOtherwise)
{
    BlurRig rig(Vec2i(300, 200), 128);
    rig.expectBlurred(1);
    const int made = rig.source().tasksMade;
    const auto* entry = rig.source().tileEntry(0, 0);
    ASSERT_TRUE(entry);
    const TiledFilter::Task* first = entry->subTiles.front().task.get();

    // Nothing in the blur reads this parameter, so the areas stay the same. Count and address are
    // both compared below, since an address alone could be reused by a newly made task.
    rig.set("unused", 2);
    rig.expectBlurred(1);
    EXPECT_EQ(rig.source().tasksMade, made);
    EXPECT_EQ(rig.source().tileEntry(0, 0)->subTiles.front().task.get(), first);

    // A radius of 2 widens each patch's area from one to two pixels per side, which the existing
    // tasks do not cover.
    rig.set("radius", 2);
    rig.expectBlurred(2);
    EXPECT_GT(rig.source().tasksMade, made);
}

TEST(BorderTiledFilter, TilesOfAZeroBorderAreTheSourceTiles)
{
    BlurRig rig(Vec2i(300, 200), 128);
    rig.set("radius", 0);
    rig.expectBlurred(0);
    // Output tile (0, 0) of 256 x 200 holds the source tiles (0, 0), (1, 0), (0, 1), (1, 1).
    const auto* entry = rig.source().tileEntry(0, 0);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->subTiles.size(), 4u);
    // Patches are numbered row by row, so index 1 is the right one of the top row. Index 3 lies in
    // the bottom row, where 200 - 128 leaves 72 lines.
    EXPECT_EQ(entry->subTiles[1].info.dstRect, Recti(128, 0, 128, 128));
    EXPECT_EQ(entry->subTiles[3].info.sources[0].tile, Recti(128, 128, 128, 72));
}

TEST(TiledFilter, TileModeTaskWithoutTileComputationFailsTheJob)
{
    BlurRig rig(Vec2i(64, 64), 64, TiledFilter::TaskPerTile);
    // Has to be set before createTileJobs, because a task copies the flag when it is made.
    rig.source().tileForm = false;
    thread::JobSet deps;
    thread::JobQueue::Set jobs;
    rig.source().createTileJobs(0, 0, deps, jobs);
    util::SharedPtr<TiledFilterTileJob> job;
    for (const auto& j : jobs)
        if (auto t = util::dynamicPointerCast<TiledFilterTileJob>(j))
            job = t;
    ASSERT_TRUE(job);
    // compute is called by hand below, so the input of the patches must already be there.
    runDependencies(job);
    oru::test::AssertionRecorder asserts;
    try {
        job->compute();
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "called default implementation for TaskPerTile TiledFilter::Task::compute implementation!");
    }
}

TEST(TiledFilter, TileOutsideTheGridIsAnEmptyDeliveryWithoutJobs)
{
    BlurRig rig(Vec2i(300, 200), 128);
    thread::JobSet deps;
    thread::JobQueue::Set jobs;
    // A width of 300 has output columns 0 and 1; column 2 is the first one outside.
    imaging::TileSupplier delivery = rig.source().createTileJobs(2, 0, deps, jobs);
    EXPECT_FALSE(delivery());
    EXPECT_TRUE(deps.empty());
    EXPECT_TRUE(jobs.empty());
}

TEST(TiledFilter, SubTileJobsOfOneTileShareItsDestinationAndAreMergedPerTask)
{
    BlurRig rig(Vec2i(300, 200), 128);
    thread::JobSet deps;
    thread::JobQueue::Set jobs;
    rig.source().createTileJobs(0, 0, deps, jobs);
    std::vector<util::SharedPtr<TiledFilterSubtileJob>> subJobs;
    for (const auto& j : jobs)
        if (auto s = util::dynamicPointerCast<TiledFilterSubtileJob>(j))
            subJobs.push_back(s);
    // In the default mode, TaskPerSubTile, each patch has a job of its own.
    ASSERT_EQ(subJobs.size(), rig.source().tileEntry(0, 0)->subTiles.size());
    for (const auto& s : subJobs) {
        EXPECT_EQ(s->dstTile.get(), subJobs.front()->dstTile.get());
        EXPECT_EQ(s->tag(), "TFlt");
    }
    // Asking again within the request joins the finish job: nothing new.
    const size_t count = jobs.size();
    rig.source().createTileJobs(0, 0, deps, jobs);
    EXPECT_EQ(jobs.size(), count);
}

TEST(TiledFilter, EveryPatchReadsItsAreaFromATileAssemblyInCpuMemory)
{
    BlurRig rig(Vec2i(300, 200), 128);
    thread::JobSet deps;
    thread::JobQueue::Set queued;
    rig.source().createTileJobs(0, 0, deps, queued);
    // Raw pointers are enough for counting, as queued keeps the jobs alive.
    std::set<const thread::DependentJob*> assemblies;
    for (const auto& j : queued)
        if (auto a = util::dynamicPointerCast<jobs::TileAssemblyJob>(j)) {
            EXPECT_FALSE(a->destinationIsGpu());
            EXPECT_EQ(a->targetImage.get(), rig.input->source().get());
            EXPECT_EQ(a->tag(), "TAsmb");
            assemblies.insert(a.get());
        }
    const auto* entry = rig.source().tileEntry(0, 0);
    ASSERT_TRUE(entry);
    size_t subJobs = 0;
    for (const auto& j : queued)
        if (auto s = util::dynamicPointerCast<TiledFilterSubtileJob>(j)) {
            ++subJobs;
            size_t reads = 0;
            for (const auto& d : s->dependencies())
                reads += assemblies.count(d.get());
            EXPECT_EQ(reads, 1u); // one source
        }
    EXPECT_EQ(subJobs, entry->subTiles.size());
    EXPECT_EQ(assemblies.size(), entry->subTiles.size()); // the patches' areas differ
}
