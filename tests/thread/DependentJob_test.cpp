/*
 * Checks the state every job carries, by way of FakeJob: the id and defaults of a fresh job, what
 * a clone takes over and what it leaves behind, and how a given name is shortened. The jobs are
 * built and read on the test's own thread, and none is ever run.
 */
#include "thread/DependentJob.h"

#include "thread/FakeJob.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::thread;
using oru::test::FakeJob;
using oru::test::makeJob;

TEST(DependentJob, FreshJobsTakeConsecutiveIdsAndDefaults)
{
    FakeJob a(1), b(2);
    EXPECT_EQ(b.id(), a.id() + 1);
    EXPECT_GT(a.id(), 0);
    EXPECT_EQ(a.name(), "<notset>");
    EXPECT_EQ(a.tag(), "nd");
    EXPECT_EQ(a.status(), 0);
    EXPECT_EQ(a.executionMode(), 0);
    EXPECT_FALSE(a.isTrivial());
    EXPECT_TRUE(a.secondFlag());
    EXPECT_EQ(a.resultMemorySize(), 0u);
}

TEST(DependentJob, CopyKeepsIdAndFlagsButWaitsForNothing)
{
    auto job = makeJob(1);
    job->addDependency(makeJob(2));
    job->setTrivial(true);
    job->setGpuFlag(true);
    job->setExecutionMode(DependentJob::Gpu);
    job->setName("Original");
    job->setStatus(2);

    std::unique_ptr<DependentJob> copy(job->clone());
    EXPECT_EQ(copy->id(), job->id());
    // The clone shares the id of its source but not its edges: the one dependency stays with the
    // original.
    EXPECT_TRUE(copy->dependencies().empty());
    EXPECT_EQ(job->dependencies().size(), 1u);
    EXPECT_TRUE(copy->isTrivial());
    EXPECT_TRUE(copy->gpuFlag());
    EXPECT_EQ(copy->executionMode(), DependentJob::Gpu);
    EXPECT_EQ(copy->name(), "Original");
    EXPECT_EQ(copy->status(), 2);
    EXPECT_FALSE(copy->stopwatch().isRunning());
}

TEST(DependentJob, SetNameKeepsTheLastComponent)
{
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {
        {"oru::imaging::TileCacheJob", "TileCacheJob"},
        {"TileCacheJob", "TileCacheJob"},
        {"oru::imaging::", ""},
        {"", ""},
    };
    FakeJob job(1);
    for (const auto& c : cases) {
        // Text up to and including the last "::" is dropped, so a name that ends in "::" is stored
        // empty. One job serves all cases, so each call must replace the earlier name whole.
        job.setName(c.given);
        EXPECT_EQ(job.name(), c.stored) << c.given;
    }
}
