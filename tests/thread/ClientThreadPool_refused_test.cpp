#include "thread/ClientThreadPool.h"

#include "Gate.h"
#include "support/RefusedThreads.h"
#include "support/TestLogWriter.h"
#include "thread/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace oru::thread;
using oru::test::RefusedThreads;
using oru::thread::test::Gate;

namespace ClientThreadPool_refused_test {
namespace {

std::vector<oru::test::LogRecord> refusals(const oru::test::TestLogWriter& log)
{
    std::vector<oru::test::LogRecord> found;
    for (const auto& r : log.records())
        if (r.text.find("refused") != std::string::npos)
            found.push_back(r);
    return found;
}

} // namespace

TEST(ClientThreadPoolRefused, ThreadSaysSoByAnException)
{
    RefusedThreads refused(0);
    bool ran = false;
    EXPECT_THROW(Thread([&ran] { ran = true; }), std::exception);
    EXPECT_FALSE(ran);
    EXPECT_EQ(refused.refused(), 1);
}

// However few threads the system grants, the pool is built, runs ordinary and out-of-band work,
// gives a third of what it got back so that the program's other threads find room, says once what
// it kept and ends.
TEST(ClientThreadPoolRefused, RunsEveryKindOfTaskWithTheThreadsItKept)
{
    struct Case
    {
        int granted, workers, oob, givenBack;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 0, 0}, Case{2, 2, 0, 0}, Case{4, 3, 0, 1}, Case{5, 3, 1, 1},
                         Case{6, 2, 2, 2}, Case{7, 4, 3, 0}}) {
        SCOPED_TRACE("granted " + std::to_string(c.granted));
        oru::test::TestLogWriter log;
        {
            std::unique_ptr<ClientThreadPool> pool;
            {
                RefusedThreads refused(c.granted);
                pool = std::make_unique<ClientThreadPool>(4, 0);
                EXPECT_EQ(pool->workerCount(), c.workers);
                EXPECT_EQ(pool->oobWorkerCount(), c.oob);
                std::atomic<int> ran{0};
                TaskPtr ordinary = pool->submit([&ran] { ++ran; }, 0);
                TaskPtr oob = pool->submit([&ran] { ++ran; }, Task::OOB);
                EXPECT_TRUE(pool->wait(ordinary, 0));
                EXPECT_TRUE(pool->wait(oob, 0));
                EXPECT_EQ(ordinary->status(), Task::Finished);
                EXPECT_EQ(oob->status(), Task::Finished);
                EXPECT_EQ(ran.load(), 2);
            }
            const bool short_ = c.workers < 4 || c.oob < 3;
            EXPECT_EQ(pool->isShortOfThreads(), short_);
            EXPECT_EQ(pool->refusal().empty(), !short_) << pool->refusal();
            const auto said = refusals(log);
            ASSERT_EQ(said.size(), short_ ? 1u : 0u);
            if (short_) {
                EXPECT_EQ(said[0].level, oru::debug::LogWarning);
                const std::string kept = std::to_string(c.workers) + " of 4 workers and " + std::to_string(c.oob) +
                                         " of 3 out-of-band workers run" +
                                         (c.givenBack ? ", " + std::to_string(c.givenBack) + " given back" : "");
                EXPECT_NE(said[0].text.find(kept), std::string::npos) << said[0].text;
            }
        }
    }
}

// A task waited for on a pool without any thread runs on the waiting thread; so does a leaf when
// the thread waits for the pool to be quiet.
TEST(ClientThreadPoolRefused, WithoutThreadsTheWaiterRunsTheTask)
{
    RefusedThreads refused(0);
    ClientThreadPool pool(2, 0);
    uint32_t ranOn = 0;
    TaskPtr task = pool.submit([&ranOn] { ranOn = oru::sync::currentThreadId(); });
    EXPECT_TRUE(pool.wait(task, 0));
    EXPECT_EQ(ranOn, oru::sync::currentThreadId());
    TaskPtr later = submitLeaf(pool, [] {});
    EXPECT_TRUE(pool.waitUntilQuiet(60));
    EXPECT_EQ(later->status(), Task::Finished);
}

// A thread that waits for a short pool's work runs a queued leaf, or the very task it names as the
// one it waits for, never another task: one that may wait could wait for what only the waiting
// thread's own frames bring about (the deadlocks of a save waiting for its lock, of a texture
// waiting for its helper). Where workers are, a plain wait leaves even its own task to them.
TEST(ClientThreadPoolRefused, AWaitingThreadRunsLeavesAndWhatItWaitsForOnly)
{
    std::unique_ptr<ClientThreadPool> pool;
    {
        RefusedThreads refused(1);
        pool = std::make_unique<ClientThreadPool>(4, 0);
    }
    ASSERT_TRUE(pool->isShortOfThreads());
    const uint32_t self = oru::sync::currentThreadId();
    Gate gate;
    TaskPtr blocker = pool->submit([&gate] { gate.pass(); });
    ASSERT_TRUE(gate.waitForWaiting(1));

    std::atomic<uint32_t> otherOn{0}, oobOn{0}, leafOn{0}, awaitedOn{0};
    TaskPtr other = pool->submit([&otherOn] { otherOn = oru::sync::currentThreadId(); }, 10);
    TaskPtr leaf = submitLeaf(*pool, [&leafOn] { leafOn = oru::sync::currentThreadId(); }, 0);
    EXPECT_TRUE(leaf->isLeaf());
    EXPECT_TRUE(pool->helpIfShortOfThreads());
    EXPECT_EQ(leafOn.load(), self);
    EXPECT_FALSE(pool->helpIfShortOfThreads());
    EXPECT_EQ(other->status(), Task::Queued);

    TaskPtr awaited = pool->submit([&awaitedOn] { awaitedOn = oru::sync::currentThreadId(); }, 20);
    EXPECT_FALSE(pool->wait(awaited, 0.05));
    EXPECT_EQ(awaited->status(), Task::Queued);
    EXPECT_TRUE(pool->helpIfShortOfThreads(awaited));
    EXPECT_EQ(awaitedOn.load(), self);
    EXPECT_EQ(awaited->status(), Task::Finished);
    EXPECT_EQ(other->status(), Task::Queued);
    // Waiting for the pool's quiet runs no task that may wait either: the worker does, once free.
    EXPECT_FALSE(pool->waitUntilQuiet(0.05));
    EXPECT_EQ(other->status(), Task::Queued);
    gate.open();
    EXPECT_TRUE(pool->waitUntilQuiet(60));
    EXPECT_EQ(other->status(), Task::Finished);
    EXPECT_NE(otherOn.load(), self);
    EXPECT_NE(otherOn.load(), 0u);
}

// A pool with every thread it asked for lends no work to waiting threads.
TEST(ClientThreadPoolRefused, AFullPoolHelpsNobody)
{
    ClientThreadPool pool(1, 0);
    ASSERT_FALSE(pool.isShortOfThreads());
    Gate gate;
    TaskPtr blocker = pool.submit([&gate] { gate.pass(); });
    ASSERT_TRUE(gate.waitForWaiting(1));
    TaskPtr leaf = submitLeaf(pool, [] {});
    EXPECT_FALSE(pool.helpIfShortOfThreads());
    EXPECT_EQ(leaf->status(), Task::Queued);
    gate.open();
    EXPECT_TRUE(pool.wait(leaf, 0));
}

// An out-of-band worker the system refuses: the task waits for one that is there, the pool says
// so once however often it asks again.
TEST(ClientThreadPoolRefused, RefusedOutOfBandWorkerLeavesTheTaskToThoseThere)
{
    oru::test::TestLogWriter log;
    ClientThreadPool pool(1, 0);
    Gate gate;
    std::vector<TaskPtr> tasks;
    {
        RefusedThreads refused(0);
        for (int i = 0; i < 5; ++i)
            tasks.push_back(pool.submit([&gate] { gate.pass(); }, Task::OOB));
        ASSERT_TRUE(gate.waitForWaiting(3));
        EXPECT_EQ(pool.oobWorkerCount(), 3);
        EXPECT_GE(refused.refused(), 2);
    }
    gate.open();
    for (const TaskPtr& t : tasks)
        EXPECT_TRUE(pool.wait(t, 0));
    EXPECT_EQ(refusals(log).size(), 1u);
    EXPECT_NE(pool.refusal().find("out-of-band worker"), std::string::npos) << pool.refusal();
}

// Without the timer's thread a delayed task starts at once rather than never.
TEST(ClientThreadPoolRefused, RefusedTimerStartsTheDelayedTaskAtOnce)
{
    ClientThreadPool pool(1, 0);
    TaskPtr task = pool.submit([] {}, 0, true);
    {
        RefusedThreads refused(0);
        pool.submitAfter(task, 60 * 60 * 1000);
    }
    EXPECT_TRUE(pool.wait(task, 0));
    EXPECT_EQ(task->status(), Task::Finished);
}

} // namespace ClientThreadPool_refused_test
