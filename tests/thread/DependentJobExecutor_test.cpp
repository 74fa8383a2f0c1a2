/*
 * Runs graphs of fake jobs through a DependentJobExecutor and checks their order, the thread each
 * runs on, the counts, the reports and what cancelling leaves behind. The fixture sets up the
 * default pool and dispatcher and makes the test thread the GL thread. GL jobs therefore move
 * while that thread is inside execute or processGLJobs, and several tests hold it back on purpose
 * to keep jobs waiting. Dependencies point from the job that waits to the job it waits for, so the
 * deepest dependency runs first.
 */
#include "thread/DependentJobExecutor.h"

#include "support/RefusedThreads.h"
#include "support/TestLogWriter.h"
#include "thread/ClientThreadPool.h"
#include "thread/FakeJob.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"
#include "sync/ThreadId.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::thread;
using oru::test::dependsOn;
using oru::test::FakeJob;
using oru::test::FakeJobPtr;
using oru::test::makeJob;

namespace {

// Callback that records every job it is told about.
struct Reports
{
    std::mutex mutex;
    // Raw pointers, compared by identity and never followed; the tests keep their own job pointers
    // while they compare.
    std::vector<const DependentJob*> jobs;

    DependentJobExecutor::JobFinishedCallback callback()
    {
        // The callback holds a plain pointer to this object, so a Reports must outlive the execute
        // call it is given to.
        return [this](const DependentJobPtr& job, DependentJobExecutor&) {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(job.get());
        };
    }
    size_t count(const DependentJob* job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count(jobs.begin(), jobs.end(), job);
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return jobs.size();
    }
};

util::SharedPtr<JobScoreFunction> dfs()
{
    return util::SharedPtr<JobScoreFunction>(new DFSOrderScoreFunction);
}

class DependentJobExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A default pool that already exists is kept and these arguments are then ignored;
        // otherwise 0 asks for one worker per processor, but at least two.
        defaultThreadPool(0, -2);
        _dispatcher = defaultJobDispatcher();
        // The test thread plays the host thread: it is the GL thread of the whole test program.
        _dispatcher->setGLThread();
    }

    // Runs the executor on its own thread while this (GL) thread keeps GL jobs moving.
    void executeOffGLThread(DependentJobExecutor& executor, JobSet jobs,
                            DependentJobExecutor::JobFinishedCallback cb, uint32_t* executorThread = nullptr)
    {
        // Set after execute has returned, so the loop below serves GL jobs up to the last one.
        // Joining the runner without that loop would hang as soon as the executor waited for a GL
        // job, because this thread is the one that runs them.
        std::atomic<bool> done{false};
        std::thread runner([&] {
            if (executorThread)
                *executorThread = oru::sync::currentThreadId();
            executor.execute(dfs(), jobs, cb);
            done = true;
        });
        while (!done)
            _dispatcher->processGLJobs(20);
        runner.join();
    }

    // Jobs handed to the dispatcher that have not started.
    size_t waitingInDispatcher()
    {
        size_t n = 0;
        // A look, not a cancellation: the callback copies the size of the not-running set and
        // leaves the list of jobs to cancel empty, so nothing is dropped.
        _dispatcher->cancelJobs(
            [&n](const std::set<int32_t>& notRunning, std::vector<int32_t>&) { n = notRunning.size(); });
        return n;
    }

    bool waitUntilWaiting(size_t n)
    {
        // Gives up after 500 rounds of 10 ms, about five seconds. It returns as soon as n or more
        // jobs wait, so a test that needs an exact number has to look again afterwards.
        for (int i = 0; i < 500; ++i) {
            if (waitingInDispatcher() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    util::SharedPtr<JobDispatcher> _dispatcher;
};

void expectCounts(const DependentJobExecutor& executor, uint64_t total, uint64_t executed, uint64_t cancelled)
{
    uint64_t t = 0, e = 0, c = 0;
    // Fills its three arguments in the order total, executed, cancelled.
    executor.getJobCounts(t, e, c);
    EXPECT_EQ(t, total);
    EXPECT_EQ(e, executed);
    EXPECT_EQ(c, cancelled);
}

} // namespace

TEST_F(DependentJobExecutorTest, EmptySetEndsAtOnceAndIsNotFinished)
{
    DependentJobExecutor executor;
    JobSet jobs;
    executor.execute(dfs(), jobs, nullptr);
    expectCounts(executor, 0, 0, 0);
    // isFinished stays false when there was nothing to run, even though execute has returned, so a
    // loop that polls it must not be used with an empty set.
    EXPECT_FALSE(executor.isFinished());
}

TEST_F(DependentJobExecutorTest, ChainRunsDependenciesFirstAndReportsEachOnce)
{
    auto a = makeJob(0), b = makeJob(1), c = makeJob(2);
    dependsOn(a, b);
    dependsOn(b, c);
    std::vector<int> order;
    std::mutex orderMutex;
    for (const FakeJobPtr& job : {a, b, c})
        job->body = [&](FakeJob& self) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(self.key());
        };

    DependentJobExecutor executor;
    Reports reports;
    // Just the root goes in. The executor reaches b and c through the dependencies, which is why
    // the total below is 3, and it empties the caller's set on the way.
    JobSet jobs{a};
    executor.execute(dfs(), jobs, reports.callback());

    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    // One job is ready at a time in a chain, so the reports come in the order of the runs. Reading
    // the list without its lock is fine here because execute has returned.
    EXPECT_EQ(reports.jobs, (std::vector<const DependentJob*>{c.get(), b.get(), a.get()}));
    expectCounts(executor, 3, 3, 0);
    EXPECT_TRUE(executor.isFinished());
    for (const FakeJobPtr& job : {a, b, c}) {
        EXPECT_EQ(job->status(), Task::Finished);
        // A finished job lets go of its dependencies, so a graph that has run no longer keeps its
        // lower jobs alive.
        EXPECT_TRUE(job->dependencies().empty());
    }
}

// Freeing a finished part of the graph (jobs, their tiles) is work for the worker that ran its last
// dependent, not for the loop every worker waits on.
TEST_F(DependentJobExecutorTest, TheWorkerThatRanTheLastDependentFreesTheDependency)
{
    uint32_t freedOn = 0;
    auto dependant = makeJob(0);
    {
        // The block drops the test's own pointer, which leaves the dependant's list as the last
        // owner. With a pointer still held here, the job would be freed by the test thread and the
        // check would say nothing about the executor.
        auto dependency = makeJob(1);
        dependency->destroyedOn = &freedOn;
        dependsOn(dependant, dependency);
    }

    DependentJobExecutor executor;
    JobSet jobs{dependant};
    executor.execute(dfs(), jobs, nullptr);

    // Zero would mean that the dependency was never freed, and the inequality with this thread's
    // id below would then hold for the wrong reason.
    ASSERT_NE(freedOn, 0u);
    EXPECT_EQ(freedOn, dependant->runnerThread.load());
    // execute was called on this thread, so this id is that of the executor's loop.
    EXPECT_NE(freedOn, oru::sync::currentThreadId());
}

TEST_F(DependentJobExecutorTest, NoRunJobIsReportedWithoutRunningAndReleasesItsDependants)
{
    auto dependant = makeJob(0), skipped = makeJob(1, DependentJob::NoRun);
    dependsOn(dependant, skipped);

    DependentJobExecutor executor;
    Reports reports;
    JobSet jobs{dependant};
    executor.execute(dfs(), jobs, reports.callback());

    EXPECT_EQ(skipped->runs, 0);
    EXPECT_EQ(reports.count(skipped.get()), 1u);
    EXPECT_EQ(dependant->runs, 1);
    // A NoRun job counts as executed although its body never ran: two executed, one run.
    expectCounts(executor, 2, 2, 0);
}

TEST_F(DependentJobExecutorTest, TrivialCpuJobRunsOnTheExecutorThreadTrivialGpuJobOnTheGLThread)
{
    auto cpu = makeJob(0, DependentJob::Cpu), gpu = makeJob(1, DependentJob::Gpu);
    cpu->setTrivial(true);
    gpu->setTrivial(true);

    DependentJobExecutor executor;
    Reports reports;
    uint32_t executorThread = 0;
    // The executor gets a thread of its own so that the two expected ids differ; called from here,
    // both jobs would run on the same thread and the test could not tell them apart.
    executeOffGLThread(executor, JobSet{cpu, gpu}, reports.callback(), &executorThread);

    EXPECT_EQ(cpu->runnerThread, executorThread);
    EXPECT_EQ(gpu->runnerThread, oru::sync::currentThreadId());
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(executor.isFinished());
}

TEST_F(DependentJobExecutorTest, FailingJobsStillFinishAndReleaseTheirDependants)
{
    oru::test::AssertionRecorder assertions;
    oru::test::TestLogWriter log;

    auto root = makeJob(0);
    auto poolFailure = makeJob(1), trivialFailure = makeJob(2), noMode = makeJob(3);
    poolFailure->throwFromComputation = true;
    trivialFailure->throwFromComputation = true;
    trivialFailure->setTrivial(true);
    // Its precondition fails before any mode is known: the job goes to the GL list.
    noMode->throwFromPrecondition = true;
    // Three ways to fail under one root: a computation on the pool, which the dispatcher catches
    // and logs, and a trivial computation and a precondition, which the executor catches and logs
    // itself.
    for (const FakeJobPtr& job : {poolFailure, trivialFailure, noMode})
        dependsOn(root, job);

    DependentJobExecutor executor;
    Reports reports;
    JobSet jobs{root};
    executor.execute(dfs(), jobs, reports.callback());

    EXPECT_EQ(root->runs, 1);
    EXPECT_EQ(noMode->runnerThread, oru::sync::currentThreadId());
    EXPECT_EQ(reports.size(), 4u);
    // Failed jobs count as executed, not cancelled, and the root is released as if they had
    // succeeded.
    expectCounts(executor, 4, 4, 0);
    EXPECT_EQ(log.countContaining("DependentJobExecutor: job threw an execption from precondition: no mode"),
              1u);
    EXPECT_EQ(log.countContaining("DependentJobExecutor: trivial job threw an execption from "
                                  "performComputation: computation failed"),
              1u);
    EXPECT_EQ(log.countContaining("JobDispatcher: Job trew an exeption: computation failed"), 1u);
    EXPECT_TRUE(assertions.saw("0"));
}

TEST_F(DependentJobExecutorTest, TrivialJobsRunInScoreOrder)
{
    // Inline jobs finish at once, so the order of their runs is exactly the order of the scores.
    std::vector<FakeJobPtr> all;
    for (int i = 0; i < 12; ++i) {
        all.push_back(makeJob(i));
        all.back()->setTrivial(true);
    }
    // Job i waits for job (i - 1) / 2: 1 and 2 wait for 0, 3 and 4 for 1, and 11 for 5.
    for (int i = 1; i < 12; ++i)
        dependsOn(all[i], all[(i - 1) / 2]); // a tree upside down: every job waits for its parent
    // Gives job 11 a second dependency besides 5, so the graph is no longer a plain tree.
    dependsOn(all[11], all[3]);

    JobSet jobs(all.begin(), all.end());
    JobHeap heap;
    // The expected order has to be taken before execute runs, since running empties the set and
    // clears the dependencies of the jobs.
    DFSOrderScoreFunction().score(jobs, heap);
    std::vector<const DependentJob*> expected;
    while (!heap.empty())
        expected.push_back(popJobHeap(heap).second.get());

    DependentJobExecutor executor;
    Reports reports;
    executor.execute(dfs(), jobs, reports.callback());
    EXPECT_EQ(reports.jobs, expected);
}

TEST_F(DependentJobExecutorTest, AtMostTwicePoolWorkersJobsInFlight)
{
    const size_t limit = size_t(defaultThreadPoolThreadCount()) * 2;
    std::vector<FakeJobPtr> all;
    // Three times the limit, so plenty of jobs are left to hand out when the limit is reached:
    // with 4 pool threads the limit is 8 and there are 24 jobs.
    for (size_t i = 0; i < 3 * limit; ++i)
        all.push_back(makeJob(int(i), DependentJob::Gpu));

    DependentJobExecutor executor;
    JobSet jobs(all.begin(), all.end());
    std::thread runner([&] { executor.execute(dfs(), jobs, nullptr); });

    // GL jobs wait until this thread processes them, so the dispatcher shows what is in flight.
    ASSERT_TRUE(waitUntilWaiting(limit));
    // The wait above ends at limit or more, at the first moment that is true. The pause gives the
    // executor time to go past the limit if it would, and the exact comparison then catches it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waitingInDispatcher(), limit);

    // Polling isFinished works here because the set is not empty.
    while (!executor.isFinished())
        _dispatcher->processGLJobs(20);
    runner.join();
    for (const FakeJobPtr& job : all)
        EXPECT_EQ(job->runs, 1);
}

TEST_F(DependentJobExecutorTest, CancelDropsWaitingJobsAndStopsReporting)
{
    auto first = makeJob(0, DependentJob::Gpu), second = makeJob(1, DependentJob::Gpu);
    std::vector<FakeJobPtr> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(makeJob(10 + i));
        dependsOn(waiting.back(), first);
        dependsOn(waiting.back(), second);
    }

    DependentJobExecutor executor;
    Reports reports;
    JobSet jobs(waiting.begin(), waiting.end());
    std::thread runner([&] { executor.execute(dfs(), jobs, reports.callback()); });

    // Both GL jobs are dispatched and, as this thread does not process them, not started.
    ASSERT_TRUE(waitUntilWaiting(2));
    executor.cancel();
    EXPECT_TRUE(executor.isCancelled());
    // Returns although this thread never processed a GL job, so cancel itself must free the
    // executor from jobs that are dispatched but not started.
    runner.join();

    // The two dispatched GL jobs count as executed even though their bodies never ran, and the
    // five still waiting for them count as cancelled. 2 + 5 makes the total of 7, which is what
    // lets isFinished hold.
    expectCounts(executor, 7, 2, 5);
    EXPECT_TRUE(executor.isFinished());
    EXPECT_EQ(reports.size(), 0u);
    EXPECT_EQ(waitingInDispatcher(), 0u);
    for (const FakeJobPtr& job : waiting) {
        EXPECT_EQ(job->runs, 0);
        // Jobs that were never handed out are left as they were: no status set and both
        // dependencies still in place.
        EXPECT_EQ(job->status(), 0);
        EXPECT_EQ(job->dependencies().size(), 2u);
    }
    EXPECT_EQ(first->runs + second->runs, 0);
}

TEST_F(DependentJobExecutorTest, ThrowingCallbackLeavesNoJobRunningBehindTheExecutor)
{
    auto quick = makeJob(0), slow = makeJob(1), last = makeJob(2);
    std::atomic<bool> slowRunning{false};
    slow->body = [&](FakeJob&) {
        slowRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slowRunning = false;
    };
    dependsOn(last, quick);
    dependsOn(last, slow);

    // On the heap so that the test can destroy the executor before its end and then watch for a
    // job that still runs.
    auto executor = std::make_unique<DependentJobExecutor>();
    JobSet jobs{last};
    EXPECT_THROW(executor->execute(dfs(), jobs,
                                   [&](const DependentJobPtr& job, DependentJobExecutor&) {
                                       if (job.get() == quick.get())
                                           throw std::runtime_error("request failed");
                                   }),
                 std::runtime_error);

    // The exception must not leave execute while the slow body is running, since that body uses
    // locals of this test.
    EXPECT_FALSE(slowRunning);
    // Either 0 or 1, depending on whether slow had started when the callback threw, so the later
    // check compares with this value and not with a fixed number.
    const int slowRuns = slow->runs;
    EXPECT_TRUE(executor->isCancelled());
    EXPECT_TRUE(executor->isFinished());
    EXPECT_EQ(last->runs, 0);
    executor.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(slow->runs, slowRuns);
}

TEST_F(DependentJobExecutorTest, LargeMixedGraphRunsEveryJobOnceAfterItsDependencies)
{
    std::vector<FakeJobPtr> all;
    std::mutex finishedMutex;
    std::set<const DependentJob*> finished;
    std::atomic<int> orderViolations{0};
    std::atomic<int> glJobsOffGLThread{0};
    const uint32_t glThread = oru::sync::currentThreadId();

    auto add = [&](int32_t mode, bool trivial) {
        FakeJobPtr job = makeJob(int(all.size()), mode);
        job->setTrivial(trivial);
        job->body = [&](FakeJob& self) {
            // Held for the whole body, so the look at the dependencies and the insertion of this
            // job are one step for the other workers.
            std::lock_guard<std::mutex> lock(finishedMutex);
            // Relies on a job keeping its dependencies until its body has ended; were they cleared
            // earlier, this loop would find nothing and the order check would pass without testing
            // anything.
            for (const DependentJobPtr& dependency : self.dependencies()) {
                const auto* fake = static_cast<const FakeJob*>(dependency.get());
                // NoRun jobs never enter the finished set because their body is not called, so
                // they are left out of the check.
                if (fake->executionMode() != DependentJob::NoRun && !finished.count(fake))
                    ++orderViolations;
            }
            if (self.executionMode() == DependentJob::Gpu && self.runnerThread != glThread)
                ++glJobsOffGLThread;
            finished.insert(&self);
        };
        all.push_back(job);
        return job;
    };

    // 40 diamonds of mixed kinds, chained to one another.
    const int32_t modes[] = {DependentJob::Cpu, DependentJob::Gpu, DependentJob::NoRun, DependentJob::Cpu};
    FakeJobPtr previous;
    // Five jobs a round, 200 in all. Within a round bottom runs first, then left and right in
    // either order, then top, then tail.
    for (int i = 0; i < 40; ++i) {
        FakeJobPtr bottom = add(modes[i % 4], i % 5 == 0);
        FakeJobPtr left = add(DependentJob::Cpu, i % 3 == 0);
        FakeJobPtr right = add(DependentJob::Gpu, false);
        FakeJobPtr top = add(i % 7 == 0 ? DependentJob::NoRun : DependentJob::Cpu, i % 2 == 0);
        FakeJobPtr tail = add(DependentJob::Gpu, i % 4 == 0);
        dependsOn(left, bottom);
        dependsOn(right, bottom);
        dependsOn(top, left);
        dependsOn(top, right);
        dependsOn(tail, top);
        if (previous)
            dependsOn(bottom, previous);
        // Every tenth round ends the chain, after i = 9, 19, 29 and 39. That leaves four separate
        // chains of ten diamonds, which can run side by side.
        previous = i % 10 == 9 ? FakeJobPtr() : tail;
    }

    DependentJobExecutor executor;
    Reports reports;
    executeOffGLThread(executor, JobSet(all.begin(), all.end()), reports.callback());

    EXPECT_EQ(orderViolations, 0);
    EXPECT_EQ(glJobsOffGLThread, 0);
    for (const FakeJobPtr& job : all) {
        EXPECT_EQ(job->runs, job->executionMode() == DependentJob::NoRun ? 0 : 1);
        EXPECT_EQ(reports.count(job.get()), 1u);
        EXPECT_EQ(job->status(), Task::Finished);
    }
    expectCounts(executor, all.size(), all.size(), 0);
    EXPECT_TRUE(executor.isFinished());
}

// A default pool the system refused its first ordinary worker but granted its out-of-band ones:
// the executor hands its jobs out all the same, and they run, instead of its loop turning for good
// with nothing in flight.
TEST(DependentJobExecutorShortPool, APoolWithOnlyOutOfBandWorkersRunsEveryJob)
{
    // Run first because earlier tests may have left a full pool behind, and again at the end so
    // that later tests do not inherit the short one.
    const auto freshDefaults = [] {
        releaseDefaultJobDispatcher();
        releaseDefaultThreadPool();
        ClientThreadPool::releaseInstance();
    };
    freshDefaults();
    {
        // Lives just for this block: the refusal covers the creation of the pool and is over
        // before the runner thread below is started.
        oru::test::RefusedThreads refused(0, oru::test::RefusedThreads::Kind::ProductThreads, 1);
        defaultThreadPool(4, 0);
        ASSERT_EQ(refused.refused(), 1);
    }
    const util::SharedPtr<ClientThreadPool> pool = ClientThreadPool::instance();
    ASSERT_EQ(pool->workerCount(), 0);
    ASSERT_EQ(pool->oobWorkerCount(), 3);
    // With no ordinary worker the out-of-band ones are counted instead. The limit of twice this
    // number is then 6 jobs in flight; a count of 0 would allow none.
    EXPECT_EQ(defaultThreadPoolThreadCount(), 3);

    std::vector<FakeJobPtr> all;
    // Eight separate chains of three, for example 16 waits for 8 and 8 waits for 0. Eight jobs are
    // ready at the start, more than the limit of 6.
    for (int i = 0; i < 24; ++i) {
        all.push_back(makeJob(i));
        if (i >= 8)
            dependsOn(all.back(), all[size_t(i - 8)]);
    }
    DependentJobExecutor executor;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread runner([&] {
        JobSet jobs(all.begin(), all.end());
        executor.execute(dfs(), jobs, nullptr);
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    {
        // A loop that never hands a job out only ends when cancelled.
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a runner that is done before the wait begins. After two minutes the
        // cancel lets execute return, so that the join ends and the test fails on the run counts
        // instead of hanging.
        if (!ended.wait_for(lock, std::chrono::seconds(120), [&] { return done; }))
            executor.cancel();
    }
    runner.join();
    EXPECT_TRUE(executor.isFinished());
    for (const FakeJobPtr& job : all)
        EXPECT_EQ(job->runs, 1);
    freshDefaults();
}
