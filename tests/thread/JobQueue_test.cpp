/*
 * Checks the queue, a set that keeps one job of those that compare equal, and the indented dump of
 * a job tree. insert() takes over a raw pointer and answers the job the queue holds afterwards, so
 * a caller must go on with the answer and not with the pointer it passed in.
 */
#include "thread/JobQueue.h"

#include "support/TestLogWriter.h"
#include "thread/FakeJob.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::thread;
using oru::test::dependsOn;
using oru::test::FakeJob;
using oru::test::makeJob;

TEST(JobQueue, InsertMergesEqualJobs)
{
    JobQueue::Set queue;
    bool firstDestroyed = false, secondDestroyed = false, otherDestroyed = false;

    auto* first = new FakeJob(7);
    first->destroyed = &firstDestroyed;
    DependentJobPtr queued = JobQueue::insert(queue, first);
    EXPECT_EQ(queued.get(), first);

    auto* second = new FakeJob(7);
    second->destroyed = &secondDestroyed;
    // The key 7 is already queued, so the new job is destroyed within this call and the pointer
    // second must not be used afterwards.
    EXPECT_EQ(JobQueue::insert(queue, second).get(), first);
    EXPECT_TRUE(secondDestroyed);
    EXPECT_FALSE(firstDestroyed);

    auto* other = new FakeJob(8);
    other->destroyed = &otherDestroyed;
    EXPECT_EQ(JobQueue::insert(queue, other).get(), other);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_FALSE(otherDestroyed);
}

TEST(JobQueue, FindEqualNeitherInsertsNorDestroys)
{
    JobQueue::Set queue;
    DependentJobPtr queued = JobQueue::insert(queue, new FakeJob(1));

    bool probeDestroyed = false;
    {
        // The probes live on the stack, so findEqual() may only compare them; taking them over as
        // insert() does would delete objects that did not come from new.
        FakeJob equal(1), missing(2);
        equal.destroyed = &probeDestroyed;
        EXPECT_EQ(JobQueue::findEqual(queue, equal).get(), queued.get());
        EXPECT_FALSE(JobQueue::findEqual(queue, missing));
        EXPECT_FALSE(probeDestroyed);
    }
    EXPECT_EQ(queue.size(), 1u);
}

TEST(JobQueue, DumpMarksRepeatedJobsAndCountsUniqueOnes)
{
    auto a = makeJob(0, DependentJob::Cpu, "A"), b = makeJob(1, DependentJob::Cpu, "B"),
         c = makeJob(2, DependentJob::Cpu, "C"), d = makeJob(3, DependentJob::Cpu, "D");
    dependsOn(a, b);
    dependsOn(a, c);
    dependsOn(b, d);
    dependsOn(c, d);
    // Dependencies are walked in address order, so B or C may come first. D is listed under
    // whichever comes first and marked DUP under the other, and it counts once: 4 unique jobs in 5
    // lines.
    const bool bFirst = b.get() < c.get();

    oru::test::TestLogWriter log;
    JobQueue::dump(JobSet{a});

    std::vector<std::string> texts;
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.level, 2);
        texts.push_back(record.text);
    }
    const std::vector<std::string> expected = {
        "A", bFirst ? "  B" : "  C", "    D", bFirst ? "  C" : "  B", "    DUP D", "4 unique jobs",
    };
    EXPECT_EQ(texts, expected);
}
