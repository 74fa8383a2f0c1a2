/*
 * Drives a dispatcher through both kinds of job: pool jobs, which worker threads pick up by
 * themselves, and GL jobs, which wait until the marked thread calls processGLJobs() or
 * waitForJob(). The fixture collects assertions in a shared list, so a test can count the reports
 * or show that there were none. Gates hold workers at a known point where a test needs a job to be
 * surely running or surely still queued.
 */
#include "thread/JobDispatcher.h"

#include "Gate.h"
#include "assert/Assert.h"
#include "thread/Thread.h"
#include "thread/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace oru::thread;
using oru::thread::test::Gate;

namespace {

std::vector<std::string> g_assertions;
// Assertions can come from a worker, as when a pool job throws, so access from the callback and
// the count is locked.
std::mutex g_assertionMutex;

void collect(const char* text, int, void*)
{
    std::lock_guard<std::mutex> lock(g_assertionMutex);
    g_assertions.emplace_back(text);
}

class JobDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a single test, so it is emptied before the callback goes in and each
        // count starts at zero.
        g_assertions.clear();
        oru::setAssertionCallback(&collect, nullptr);
    }
    void TearDown() override { oru::setAssertionCallback(nullptr, nullptr); }

    size_t assertionCount()
    {
        std::lock_guard<std::mutex> lock(g_assertionMutex);
        return g_assertions.size();
    }
};

} // namespace

TEST_F(JobDispatcherTest, IdsStartAtOneAndPoolJobsRunAndFinish)
{
    JobDispatcher d;
    std::atomic<int> ran{0}, finished{0};
    const int32_t first = d.addJob([&]() { ++ran; }, JobDispatcher::PoolJob, [&]() { ++finished; });
    const int32_t second = d.addJob([&]() { ++ran; }, JobDispatcher::PoolJob);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // The counts are read right after the waits, so a job's finish callback must have run before
    // waitForJob() returns.
    d.waitForJob(first);
    d.waitForJob(second);
    EXPECT_FALSE(d.isJobActive(first));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(finished.load(), 1);
}

// A dispatcher may go as soon as its jobs are finished, while their pool tasks still end their turn:
// only a job left queued or running is a fault to report.
TEST_F(JobDispatcherTest, GoingRightAfterItsJobsFinishedIsNoFault)
{
    // The overlap between the dispatcher's end and the last steps of the pool task is a matter of
    // timing, and a single round could miss it.
    for (int i = 0; i < 300; ++i) {
        JobDispatcher d;
        const int32_t id = d.addJob([] {}, JobDispatcher::PoolJob, [] {});
        d.waitForJob(id);
    }
    EXPECT_EQ(assertionCount(), 0u);
}

TEST_F(JobDispatcherTest, GLJobsRunOnlyOnTheGLThread)
{
    JobDispatcher d;
    std::atomic<int> ran{0};
    const int32_t id = d.addJob([&]() { ++ran; }, JobDispatcher::GLJob);
    d.processGLJobs(20); // not marked yet
    EXPECT_EQ(ran.load(), 0);
    // The unmarked call costs one assertion and leaves the job in the queue, where waitForJob()
    // finds it at the end of the test.
    EXPECT_EQ(assertionCount(), 1u);
    EXPECT_NE(g_assertions[0].find("Calling processGLJobs from a thread not marked"), std::string::npos);

    d.setGLThread();
    d.setGLThread(); // the same thread again: no effect
    EXPECT_TRUE(d.isGLThread());
    std::atomic<bool> otherIsGL{true};
    Thread other([&]() {
        otherIsGL = d.isGLThread();
        // The refusal is reported as the second assertion, and the mark stays with the test's
        // thread.
        d.setGLThread(); // refused
    });
    other.join();
    EXPECT_FALSE(otherIsGL);
    EXPECT_EQ(assertionCount(), 2u);
    EXPECT_TRUE(d.isGLThread());

    d.waitForJob(id); // on the GL thread it runs the queued GL jobs itself
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(JobDispatcherTest, AdoptingMarksTheFirstThreadOnlyAndNeverAsserts)
{
    JobDispatcher d;
    std::atomic<bool> otherAdopted{false}, otherAgain{false};
    Thread other([&]() {
        otherAdopted = d.adoptGLThread();
        // A thread that already holds the mark is told true again, so callers may adopt
        // repeatedly.
        otherAgain = d.adoptGLThread();
    });
    other.join();
    EXPECT_TRUE(otherAdopted);
    EXPECT_TRUE(otherAgain);
    EXPECT_FALSE(d.adoptGLThread()); // another thread holds it
    EXPECT_FALSE(d.isGLThread());
    EXPECT_EQ(assertionCount(), 0u);
}

TEST_F(JobDispatcherTest, OneWakeUpPerBatch)
{
    JobDispatcher d;
    d.setGLThread();
    int pending = 0;
    d.onGLJobsPending.connect([&]() { ++pending; });
    d.addJob([]() {}, JobDispatcher::GLJob);
    d.addJob([]() {}, JobDispatcher::GLJob);
    // The second job joins a batch already announced, so the count stays at 1. processGLJobs()
    // ends that batch, and the third job is announced anew, which makes 2.
    EXPECT_EQ(pending, 1);
    d.releaseGLWait();
    d.processGLJobs(20);
    d.addJob([]() {}, JobDispatcher::GLJob);
    EXPECT_EQ(pending, 2);
    d.processGLJobs(0);
}

TEST_F(JobDispatcherTest, BudgetStopsBetweenJobsAndAsksToBeCalledAgain)
{
    JobDispatcher d;
    d.setGLThread();
    int ran = 0;
    // Only the second job outlasts the budget, so the count does not hinge on how long a sleep oversleeps.
    for (int i = 0; i < 4; ++i) {
        d.addJob([&, i]() {
            ++ran;
            if (i == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }, JobDispatcher::GLJob);
    }
    int pending = 0;
    // Connected after the jobs are added, so their own announcement is not counted and the 1 below
    // is the request to be called again.
    d.onGLJobsPending.connect([&]() { ++pending; });
    // Job 0 takes next to no time and job 1 sleeps 250 ms, past the budget of 200, so jobs 2 and 3
    // stay queued and ran is 2. The budget is looked at between jobs; a job under way is not cut
    // short.
    d.processGLJobs(200);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(pending, 1);
    // A budget of 0 sets no limit here: the two jobs left over both run in this call.
    d.processGLJobs(0);
    EXPECT_EQ(ran, 4);
}

TEST_F(JobDispatcherTest, CancelSparesRunningJobsAndFinishesCancelledOnes)
{
    JobDispatcher d;
    d.setGLThread();
    Gate gate;
    std::atomic<int> glRan{0}, glFinished{0}, poolFinished{0};
    const int32_t running = d.addJob([&]() { gate.pass(); }, JobDispatcher::PoolJob, [&]() { ++poolFinished; });
    // The pool job has to be inside the gate before the cancel, or it could still be offered as
    // not running.
    ASSERT_TRUE(gate.waitForWaiting(1));
    const int32_t gl = d.addJob([&]() { ++glRan; }, JobDispatcher::GLJob, [&]() { ++glFinished; });

    std::set<int32_t> offered;
    d.cancelJobs([&](const std::set<int32_t>& notRunning, std::vector<int32_t>& chosen) {
        offered = notRunning;
        chosen.push_back(running); // refused: it runs
        chosen.push_back(gl);
    });
    EXPECT_EQ(offered, (std::set<int32_t>{gl}));
    // Cancelling calls the finish callback although the body never runs. The later processGLJobs()
    // must neither run the job nor finish it a second time, so this count stays at 1.
    EXPECT_EQ(glFinished.load(), 1);
    EXPECT_FALSE(d.isJobActive(gl));
    EXPECT_TRUE(d.isJobActive(running));
    d.processGLJobs(0);
    EXPECT_EQ(glRan.load(), 0);
    EXPECT_EQ(glFinished.load(), 1);
    gate.open();
    d.waitForJob(running);
    EXPECT_EQ(poolFinished.load(), 1);
}

TEST_F(JobDispatcherTest, PoolJobCancelledBeforeItsTaskStartsDoesNothing)
{
    auto pool = defaultThreadPool(0, -2);
    // Occupy every ordinary worker so the job's task stays queued.
    Gate gate;
    std::vector<TaskPtr> blockers;
    const int workers = defaultThreadPoolThreadCount();
    for (int i = 0; i < workers; ++i) {
        blockers.push_back(pool->submit([&]() { gate.pass(); }, 50));
    }
    ASSERT_TRUE(gate.waitForWaiting(workers));
    JobDispatcher d;
    std::atomic<bool> ran{false};
    std::atomic<int> finished{0};
    const int32_t id = d.addJob([&]() { ran = true; }, JobDispatcher::PoolJob, [&]() { ++finished; });
    d.cancelJobs([&](const std::set<int32_t>&, std::vector<int32_t>& chosen) { chosen.push_back(id); });
    EXPECT_EQ(finished.load(), 1);
    gate.open();
    for (const TaskPtr& t : blockers) {
        pool->wait(t, 0);
    }
    d.waitForJob(id);
    // The job is already finished, so waitForJob() does not cover its leftover pool task. The
    // pause gives the freed workers time to reach that task, so that a late run or a second finish
    // would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran);
    EXPECT_EQ(finished.load(), 1);
}

TEST_F(JobDispatcherTest, ThrowingJobsStillFinishAndWakeWaiters)
{
    JobDispatcher d;
    d.setGLThread();
    std::atomic<int> finished{0};
    auto fin = [&]() { ++finished; };
    // Throwing an int covers exceptions that do not derive from std::exception. The GL jobs throw
    // inside this thread's own waitForJob(), which must catch them and go on. Each of the four
    // throws gives one assertion and one finish.
    const int32_t a = d.addJob([]() { throw std::runtime_error("std"); }, JobDispatcher::PoolJob, fin);
    const int32_t b = d.addJob([]() { throw 5; }, JobDispatcher::PoolJob, fin);
    const int32_t c = d.addJob([]() { throw std::runtime_error("gl"); }, JobDispatcher::GLJob, fin);
    const int32_t e = d.addJob([]() { throw 5; }, JobDispatcher::GLJob, fin);
    d.waitForJob(a);
    d.waitForJob(b);
    d.waitForJob(c);
    d.waitForJob(e);
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(assertionCount(), 4u);
}

TEST_F(JobDispatcherTest, YieldOffTheGLThreadAsksForAWakeUp)
{
    JobDispatcher d;
    std::atomic<int> pending{0};
    d.onGLJobsPending.connect([&]() { ++pending; });
    d.addJob([]() {}, JobDispatcher::GLJob);
    EXPECT_EQ(pending.load(), 1);
    Thread worker([&]() { d.yieldToJobs(); }); // the wake-up is still unanswered: no second one
    worker.join();
    EXPECT_EQ(pending.load(), 1);
    d.setGLThread();
    d.processGLJobs(0);
}

TEST_F(JobDispatcherTest, DestructionDiscardsQueuedGLJobsWithoutFinishing)
{
    std::atomic<int> ran{0}, finished{0};
    {
        JobDispatcher d;
        // No thread is marked for GL, so the job is still queued when the scope ends. It is
        // dropped without its finish callback, unlike a job taken out by cancelJobs().
        d.addJob([&]() { ++ran; }, JobDispatcher::GLJob, [&]() { ++finished; });
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(finished.load(), 0);
    EXPECT_EQ(assertionCount(), 0u);
}

TEST_F(JobDispatcherTest, DefaultDispatcherReleaseAssertsWhenStillHeld)
{
    auto held = defaultJobDispatcher();
    EXPECT_EQ(defaultJobDispatcher().get(), held.get());
    // The dispatcher is still referenced by held, so this release asserts. Once held and fresh are
    // both reset, the second release is silent and the count stays at 1.
    releaseDefaultJobDispatcher();
    EXPECT_EQ(assertionCount(), 1u);
    held.reset();
    auto fresh = defaultJobDispatcher();
    fresh.reset();
    releaseDefaultJobDispatcher();
    EXPECT_EQ(assertionCount(), 1u);
}
