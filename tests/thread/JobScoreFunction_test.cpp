/*
 * Checks the depth-first scoring of jobs. Scores start one below the largest int32_t and fall by
 * one per job, and a dependency is scored before the job that needs it, so a max-heap hands out
 * dependencies first. Siblings and roots are taken in address order, which is why tests that rely
 * on that order sort their jobs by address beforehand.
 */
#include "thread/JobScoreFunction.h"

#include "thread/FakeJob.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace oru;
using namespace oru::thread;
using oru::test::dependsOn;
using oru::test::FakeJobPtr;
using oru::test::makeJob;

namespace {

constexpr int32_t Top = std::numeric_limits<int32_t>::max();

// Scores into a fresh heap and turns it into a map, checking on the way that the heap is well
// formed. The map holds bare pointers, so the caller must keep the jobs alive while it looks
// scores up.
std::map<const DependentJob*, int32_t> scoresOf(const JobSet& jobs)
{
    JobHeap heap;
    DFSOrderScoreFunction().score(jobs, heap);
    EXPECT_TRUE(std::is_heap(heap.begin(), heap.end(), ScoredJobLess()));
    std::map<const DependentJob*, int32_t> scores;
    for (const ScoredJob& entry : heap)
        EXPECT_TRUE(scores.emplace(entry.second.get(), entry.first).second) << "a job was scored twice";
    return scores;
}

// Two jobs, the first one at the lower address.
std::pair<FakeJobPtr, FakeJobPtr> orderedPair()
{
    FakeJobPtr a = makeJob(1), b = makeJob(2);
    // Two allocations may lie in either order. The keys move along with the swap, so the first job
    // of the pair may be the one with key 2.
    if (b.get() < a.get())
        std::swap(a, b);
    return {a, b};
}

} // namespace

TEST(DFSOrderScoreFunction, SingleJobAndEmptySet)
{
    EXPECT_TRUE(scoresOf(JobSet()).empty());
    FakeJobPtr a = makeJob(1);
    auto scores = scoresOf(JobSet{a});
    EXPECT_EQ(scores.at(a.get()), Top - 1);
}

TEST(DFSOrderScoreFunction, DependenciesScoreAboveDependantsInAddressOrder)
{
    auto [b, c] = orderedPair();
    FakeJobPtr a = makeJob(0);
    dependsOn(a, b);
    dependsOn(a, c);

    auto scores = scoresOf(JobSet{a});
    EXPECT_EQ(scores.at(b.get()), Top - 1);
    EXPECT_EQ(scores.at(c.get()), Top - 2);
    // The only root comes last: b and c take the first two scores, and a is scored once both are
    // done.
    EXPECT_EQ(scores.at(a.get()), Top - 3);
}

TEST(DFSOrderScoreFunction, DiamondScoresSharedDependencyOnceAndHighest)
{
    FakeJobPtr a = makeJob(0), b = makeJob(1), c = makeJob(2), d = makeJob(3);
    dependsOn(a, b);
    dependsOn(a, c);
    dependsOn(b, d);
    dependsOn(c, d);

    // Every job is also a root of the set: each is still scored once.
    JobHeap heap;
    DFSOrderScoreFunction().score(JobSet{a, b, c, d}, heap);
    ASSERT_EQ(heap.size(), 4u);
    // Whichever root has the lowest address, the walk goes down to d before it scores anything, so
    // d is on top in each run.
    EXPECT_EQ(heap.front().second.get(), d.get());
    EXPECT_EQ(heap.front().first, Top - 1);
    EXPECT_TRUE(DFSOrderScoreFunction::isValidOrder(heap));
}

TEST(DFSOrderScoreFunction, RootsAreWorkedThroughOneTreeAfterAnother)
{
    auto [r1, r2] = orderedPair();
    FakeJobPtr d1 = makeJob(11), d2 = makeJob(12);
    dependsOn(r1, d1);
    dependsOn(r2, d2);

    auto scores = scoresOf(JobSet{r1, r2});
    // The expected order is d1, r1, d2, r2: the first tree is finished, root included, before the
    // second is entered.
    EXPECT_GT(scores.at(d1.get()), scores.at(r1.get()));
    EXPECT_GT(scores.at(r1.get()), scores.at(d2.get()));
    EXPECT_GT(scores.at(d2.get()), scores.at(r2.get()));
}

TEST(DFSOrderScoreFunction, ScheduledJobsAreNeitherScoredNorTraversed)
{
    for (int32_t status : {2, 5}) {
        SCOPED_TRACE(status);
        FakeJobPtr a = makeJob(0), b = makeJob(1), below = makeJob(2);
        dependsOn(a, b);
        dependsOn(b, below);
        // The walk stops at b with either status. The job below can be reached only through b, so
        // it goes unscored too and a is left alone.
        b->setStatus(status);

        auto scores = scoresOf(JobSet{a});
        EXPECT_EQ(scores.size(), 1u);
        EXPECT_EQ(scores.count(a.get()), 1u);
    }
}

TEST(DFSOrderScoreFunction, IsValidOrderRejectsDependantBeforeDependency)
{
    FakeJobPtr a = makeJob(0), b = makeJob(1);
    dependsOn(a, b);
    JobHeap wrong;
    // The higher score leaves the heap first, so a at 10 would come before b at 5 although it
    // depends on b.
    pushJobHeap(wrong, ScoredJob(10, a));
    pushJobHeap(wrong, ScoredJob(5, b));
    EXPECT_FALSE(DFSOrderScoreFunction::isValidOrder(wrong));

    JobHeap scored;
    DFSOrderScoreFunction().score(JobSet{a}, scored);
    EXPECT_TRUE(DFSOrderScoreFunction::isValidOrder(scored));
}

// Each scoring is a walk of its own: the marks left by one do not hide jobs from the next.
TEST(DFSOrderScoreFunction, ScoringAgainScoresEveryJobAgain)
{
    FakeJobPtr a = makeJob(0), b = makeJob(1), c = makeJob(2);
    dependsOn(a, b);
    dependsOn(b, c);
    const auto first = scoresOf(JobSet{a});
    const auto second = scoresOf(JobSet{a});
    EXPECT_EQ(first.size(), 3u);
    // Equal maps also show that the second scoring starts from the top value again and does not
    // count on from where the first ended.
    EXPECT_EQ(first, second);
}
