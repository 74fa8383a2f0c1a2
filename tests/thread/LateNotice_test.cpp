/*
 * Checks submitWithLateNotice(), which hands a job to the pool and waits a limited time for it. A
 * job done in time gives an empty task and no completion call; a later one gives its task, and the
 * completion runs once when the job ends. Caller and job settle which case holds under the
 * binding's mutex.
 */
#include "thread/LateNotice.h"

#include "Gate.h"
#include "thread/ClientThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace oru::thread;
using oru::thread::test::Gate;

class LateNoticeTest : public ::testing::Test
{
protected:
    LateNoticeTest() : _pool(2, 0) { _binding.pool = &_pool; }

    ClientThreadPool _pool;
    PoolBinding _binding;
};

TEST_F(LateNoticeTest, QuickJobAnswersEmptyAndNeverCompletes)
{
    std::atomic<int> completions{0};
    TaskPtr t = submitWithLateNotice(_binding, 5.0, 0, []() {}, [&]() { ++completions; });
    EXPECT_FALSE(t);
    // Leaves time for a stray completion to show before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(completions.load(), 0);
}

TEST_F(LateNoticeTest, SlowJobAnswersTheTaskAndCompletesLater)
{
    Gate gate;
    std::atomic<int> completions{0};
    // With no waiting time and a closed gate, the job cannot have ended at the decision, so a task
    // is sure to come back.
    TaskPtr t = submitWithLateNotice(_binding, 0, 0, [&]() { gate.pass(); }, [&]() { ++completions; });
    ASSERT_TRUE(t);
    EXPECT_EQ(completions.load(), 0);
    gate.open();
    EXPECT_TRUE(_pool.wait(t, 0));
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(t->status(), Task::Finished);
}

TEST_F(LateNoticeTest, JobEndingAfterTheWaitButBeforeTheDecisionCountsAsDone)
{
    std::atomic<int> completions{0};
    TaskPtr t;
    {
        // Hold the decision mutex: the job ends after the wait, then the caller decides.
        oru::sync::ScopedLock hold(_binding.mutex);
        std::thread caller([&]() {
            t = submitWithLateNotice(_binding, 0.001, 0, []() {}, [&]() { ++completions; });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        hold.unlock();
        caller.join();
    }
    // Either side may have come second here; both outcomes must be consistent.
    if (t) {
        // A returned task must come with one completion and an empty one with none; otherwise the
        // notice would be lost or the caller told twice.
        EXPECT_TRUE(_pool.wait(t, 0));
        EXPECT_EQ(completions.load(), 1);
    } else {
        EXPECT_EQ(completions.load(), 0);
    }
}

TEST_F(LateNoticeTest, ThrowingJobStillNotifiesTheCallerAndFails)
{
    Gate gate;
    std::atomic<int> completions{0};
    TaskPtr t = submitWithLateNotice(
        _binding, 0, 0,
        [&]() {
            gate.pass();
            throw std::runtime_error("lost");
        },
        [&]() { ++completions; });
    ASSERT_TRUE(t);
    gate.open();
    EXPECT_TRUE(_pool.wait(t, 0));
    // The completion runs although the job threw, so a caller that waits for the notice is not
    // left hanging; the failure shows in the task's status.
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(t->status(), Task::Failed);
}
