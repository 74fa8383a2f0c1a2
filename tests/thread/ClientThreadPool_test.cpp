#include "thread/ClientThreadPool.h"

#include "Gate.h"
#include "support/FutexWait.h"
#include "support/SchedulingOf.h"
#include "support/TestLogWriter.h"
#include "thread/Thread.h"
#include "thread/ThreadPool.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace oru::thread;
using oru::thread::test::Gate;
using Clock = std::chrono::steady_clock;

namespace {

int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits (polling) until pred holds; false after the timeout.
template <class Pred>
bool eventually(Pred pred, int timeoutMs = 5000)
{
    const auto start = Clock::now();
    while (!pred()) {
        if (msSince(start) > timeoutMs) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::set<pid_t> threadsOfThisProcess()
{
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return threads;
}

// A thread of this process that was not there before; 0 when none came within the bound.
pid_t newThreadSince(const std::set<pid_t>& before)
{
    pid_t found = 0;
    eventually(
        [&] {
            for (const pid_t t : threadsOfThisProcess()) {
                if (!before.count(t)) {
                    found = t;
                    return true;
                }
            }
            return false;
        },
        60000);
    return found;
}

} // namespace

TEST(ClientThreadPool, WorkerCounts)
{
    {
        ClientThreadPool pool(5, 0);
        EXPECT_EQ(pool.workerCount(), 5);
        EXPECT_EQ(pool.oobWorkerCount(), 3);
    }
    ClientThreadPool pool(0, -2);
    EXPECT_EQ(pool.workerCount(), std::max(2, processorCount()));
    EXPECT_EQ(pool.oobWorkerCount(), 3);
}

// The default pool's level: its workers keep a fair share of a busy machine beside other programs.
TEST(ClientThreadPool, LowestLevelWorkersRunAtTheNormalPolicyAndWeight)
{
    ClientThreadPool pool(1, -2);
    oru::test::Scheduling ordinary, oob;
    TaskPtr a = pool.submit([&] { ordinary = oru::test::schedulingOfThisThread(); });
    TaskPtr b = pool.submit([&] { oob = oru::test::schedulingOfThisThread(); }, Task::OOB);
    pool.wait(a, 0);
    pool.wait(b, 0);
    for (const oru::test::Scheduling& s : {ordinary, oob}) {
        EXPECT_EQ(s.policy, SCHED_OTHER);
        EXPECT_EQ(s.nice, 0);
    }
}

TEST(ClientThreadPool, WorkersAreNamedWithNumberIdAndKind)
{
    ClientThreadPool pool(2, 0);
    std::string ordinary, oob;
    uint32_t ordinaryId = 0, oobId = 0;
    TaskPtr a = pool.submit([&]() { ordinary = currentThreadName(); ordinaryId = oru::sync::currentThreadId(); });
    TaskPtr b = pool.submit([&]() { oob = currentThreadName(); oobId = oru::sync::currentThreadId(); }, Task::OOB);
    pool.wait(a, 0);
    pool.wait(b, 0);
    // Worker numbers 0..4 go to the five threads in the order they start.
    auto named = [](const std::string& name, uint32_t id, const char* suffix) {
        for (int n = 0; n < 5; ++n) {
            if (name == "ClientThreadPool # " + std::to_string(n) + " id " + std::to_string(id) + suffix) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(named(ordinary, ordinaryId, "")) << ordinary;
    EXPECT_TRUE(named(oob, oobId, " oob")) << oob;
    EXPECT_EQ(a->runnerThread(), ordinaryId);
}

TEST(ClientThreadPool, PriorityOrderIsStrictWithOneWorker)
{
    ClientThreadPool pool(1, 0);
    Gate busy;
    TaskPtr blocker = pool.submit([&]() { busy.pass(); });
    ASSERT_TRUE(busy.waitForWaiting(1));
    std::vector<std::string> order;
    auto record = [&order](const char* name) { return [&order, name]() { order.push_back(name); }; };
    std::vector<TaskPtr> tasks = {pool.submit(record("0"), 0), pool.submit(record("10a"), 10),
                                  pool.submit(record("10b"), 10), pool.submit(record("-5"), -5)};
    busy.open();
    for (const TaskPtr& t : tasks) {
        pool.wait(t, 0);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"10a", "10b", "0", "-5"}));
}

TEST(ClientThreadPool, OutOfBandTasksNeverWaitAndExtraWorkersRetire)
{
    ClientThreadPool pool(1, 0);
    Gate hold;
    std::vector<TaskPtr> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(pool.submit([&]() { hold.pass(); }, Task::OOB));
    }
    ASSERT_TRUE(hold.waitForWaiting(4));
    EXPECT_EQ(pool.oobWorkerCount(), 4);
    hold.open();
    for (const TaskPtr& t : tasks) {
        EXPECT_TRUE(pool.wait(t, 0));
        EXPECT_EQ(t->status(), Task::Finished);
    }
    EXPECT_TRUE(eventually([&] { return pool.oobWorkerCount() == 3; }));
}

TEST(ClientThreadPool, DeferredStartAndDoubleStart)
{
    ClientThreadPool pool(2, 0);
    std::atomic<int> runs{0};
    TaskPtr t = pool.submit([&]() { ++runs; }, 0, true);
    EXPECT_EQ(t->status(), Task::Deferred);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 0);

    Gate busy;
    TaskPtr b1 = pool.submit([&]() { busy.pass(); });
    TaskPtr b2 = pool.submit([&]() { busy.pass(); });
    ASSERT_TRUE(busy.waitForWaiting(2));
    EXPECT_TRUE(pool.start(t));
    EXPECT_EQ(t->status(), Task::Queued);
    EXPECT_TRUE(pool.start(t)); // already queued: not queued twice
    busy.open();
    EXPECT_TRUE(pool.wait(t, 0));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(pool.start(t));
    pool.wait(b1, 0);
    pool.wait(b2, 0);
    EXPECT_EQ(runs.load(), 1);
}

TEST(ClientThreadPool, SubmitAfterStartsOnTimeEvenBehindALongDelay)
{
    ClientThreadPool pool(2, 0);
    TaskPtr late = pool.submit([]() {}, 0, true);
    pool.submitAfter(late, 5000); // the timer now plans to sleep for seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::atomic<int64_t> startedAfter{-1};
    const auto start = Clock::now();
    TaskPtr soon = pool.submit([&]() { startedAfter = msSince(start); }, 0, true);
    pool.submitAfter(soon, 200);
    EXPECT_TRUE(pool.wait(soon, 5.0));
    EXPECT_GE(startedAfter.load(), 195);
    EXPECT_LT(startedAfter.load(), 1500);

    pool.cancel(late);
    EXPECT_EQ(late->status(), Task::Cancelled);
}

TEST(ClientThreadPool, CancelledDelayedTaskNeverRuns)
{
    ClientThreadPool pool(2, 0);
    std::atomic<bool> ran{false};
    TaskPtr t = pool.submit([&]() { ran = true; }, 0, true);
    pool.submitAfter(t, 100);
    pool.cancel(t);
    EXPECT_EQ(t->status(), Task::Cancelled);
    EXPECT_TRUE(pool.wait(t, 0)); // a cancelled task is final at once
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(pool.start(t));
}

TEST(ClientThreadPool, WaitWithTimeoutAndCancelOfRunningTask)
{
    ClientThreadPool pool(2, 0);
    Gate gate;
    TaskPtr t = pool.submit([&]() { gate.pass(); });
    ASSERT_TRUE(gate.waitForWaiting(1));
    const auto start = Clock::now();
    EXPECT_FALSE(pool.wait(t, 0.1));
    EXPECT_GE(msSince(start), 100);
    pool.cancel(t); // running: no effect
    EXPECT_EQ(t->status(), Task::Running);
    gate.open();
    EXPECT_TRUE(pool.wait(t, 0));
    EXPECT_EQ(t->status(), Task::Finished);
}

TEST(ClientThreadPool, FailingTasksEndFailedAndWorkersGoOn)
{
    oru::test::TestLogWriter log;
    ClientThreadPool pool(1, 0);
    TaskPtr a = pool.submit([]() { throw std::runtime_error("boom"); });
    TaskPtr b = pool.submit([]() { throw 42; });
    TaskPtr c = pool.submit([]() {});
    pool.wait(c, 0);
    EXPECT_EQ(a->status(), Task::Failed);
    EXPECT_EQ(b->status(), Task::Failed);
    EXPECT_EQ(c->status(), Task::Finished);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].text, "Uncaught exception: boom");
    EXPECT_EQ(records[0].sourceFile, "thread/ThreadPool.cpp");
    EXPECT_EQ(records[1].text, "Unknown uncaught exception!");
}

TEST(ClientThreadPool, SignalsAroundTasksAndOneIdleAfterABurst)
{
    ClientThreadPool pool(2, 0);
    std::atomic<int> started{0}, finished{0}, idle{0};
    pool.onTaskStarted.connect([&](const TaskEvent& e) {
        EXPECT_EQ(e.task->status(), Task::Running);
        ++started;
    });
    pool.onTaskFinished.connect([&](const TaskEvent&) { ++finished; });
    pool.onIdle.connect([&]() { ++idle; });
    Gate gate;
    std::vector<TaskPtr> tasks;
    for (int i = 0; i < 10; ++i) {
        tasks.push_back(pool.submit([&]() { gate.pass(); }));
    }
    ASSERT_TRUE(gate.waitForWaiting(2));
    gate.open();
    for (const TaskPtr& t : tasks) {
        pool.wait(t, 0);
    }
    EXPECT_TRUE(eventually([&] { return idle.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(idle.load(), 1);
    EXPECT_EQ(started.load(), 10);
    EXPECT_EQ(finished.load(), 10);
}

// A pool is ended once its tasks have run (its destructor checks that none runs): what is left
// delayed ends cancelled, and whoever waits for it wakes.
TEST(ClientThreadPool, DestructionCancelsDelayedTasksAndWakesTheirWaiters)
{
    oru::test::TestLogWriter log;
    auto* pool = new ClientThreadPool(1, 0);
    TaskPtr ran = pool->submit([]() {});
    ASSERT_TRUE(pool->wait(ran, 0));
    ASSERT_TRUE(pool->waitUntilQuiet(60));
    TaskPtr delayed = pool->submit([]() {}, 0, true);
    pool->submitAfter(delayed, 60000);

    std::atomic<bool> waiterDone{false};
    std::atomic<pid_t> waiterThread{0};
    Thread waiter([&]() {
        waiterThread = ::gettid();
        pool->wait(delayed, 0);
        waiterDone = true;
    });
    // The waiter waits before the pool goes.
    EXPECT_TRUE(eventually([&] { return waiterThread.load() != 0; }));
    EXPECT_TRUE(oru::test::sleepsInAFutexWait(waiterThread.load()));
    delete pool;
    waiter.join();
    EXPECT_TRUE(waiterDone);
    EXPECT_EQ(ran->status(), Task::Finished);
    EXPECT_EQ(delayed->status(), Task::Cancelled);
    EXPECT_EQ(log.countContaining("assertion failed"), 0u);
}

TEST(ClientThreadPool, DefaultPool)
{
    {
        oru::util::SharedPtr<IThreadPool> pool = defaultThreadPool(0, -2);
        EXPECT_EQ(defaultThreadPool(7, 0).get(), pool.get());
        EXPECT_EQ(defaultThreadPoolThreadCount(), std::max(2, processorCount()));
        TaskPtr t = pool->submit([]() {});
        EXPECT_TRUE(pool->wait(t, 0));
    }
    releaseDefaultThreadPool();
    oru::util::SharedPtr<IThreadPool> fresh = defaultThreadPool(3, 0);
    EXPECT_EQ(defaultThreadPoolThreadCount(), 3);
    fresh.reset();
    releaseDefaultThreadPool();
}

// The process pool can be let go last by one of its own tasks (a request that outlives the
// editor run): it must go down without its worker joining itself, and only once that task has left
// its count. The task lets the destroying thread go as far as it goes (until it waits) before it
// ends; the pool's checks hold all the way, in this test and not in a later one.
TEST(ClientThreadPool, ThePoolLetGoLastByItsOwnTaskGoesDown)
{
    struct Shared
    {
        Gate mayGo;
        std::set<pid_t> threadsBefore;
        std::atomic<bool> destroyerWaited{false};
        std::mutex mutex;
        std::condition_variable changed;
        bool gone = false;
    };
    // The slot goes with the pool's signals, the last of the pool to go.
    struct Sentinel
    {
        explicit Sentinel(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
        std::shared_ptr<Shared> shared;
        ~Sentinel()
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->gone = true;
            shared->changed.notify_all();
        }
    };
    oru::test::TestLogWriter log;
    auto shared = std::make_shared<Shared>();
    releaseDefaultThreadPool();
    oru::util::SharedPtr<ClientThreadPool> pool = ClientThreadPool::instance(2, 0);
    pool->onIdle.connect([sentinel = std::make_shared<Sentinel>(shared)] {});
    shared->threadsBefore = threadsOfThisProcess();
    auto held = std::make_shared<oru::util::SharedPtr<ClientThreadPool>>(pool);
    TaskPtr task = pool->submit([held, shared]() {
        shared->mayGo.pass();
        held->reset();
        const pid_t destroyer = newThreadSince(shared->threadsBefore);
        shared->destroyerWaited = destroyer != 0 && oru::test::sleepsInAFutexWait(destroyer);
    });
    ClientThreadPool::releaseInstance();
    pool.reset();
    task.reset();
    shared->mayGo.open();
    std::unique_lock<std::mutex> lock(shared->mutex);
    ASSERT_TRUE(shared->changed.wait_for(lock, std::chrono::minutes(1), [&] { return shared->gone; }));
    EXPECT_TRUE(shared->destroyerWaited);
    EXPECT_EQ(log.countContaining("assertion failed"), 0u);
}

// A session's end waits for the pool to be quiet before the services go: quiet means that what the
// tasks captured (requests, tiles, image memory) is let go too, not only that their bodies ended.
// Queued tasks count, cancelled ones do not.
TEST(ClientThreadPool, QuietOnlyOnceEveryTaskEndedAndLetGoWhatItCaptured)
{
    struct Capture
    {
        Capture(Gate& mayGo, std::atomic<bool>& released) : mayGo(mayGo), released(released) {}
        ~Capture()
        {
            mayGo.pass();
            released.store(true);
        }
        Gate& mayGo;
        std::atomic<bool>& released;
    };
    ClientThreadPool pool(1, 0);
    EXPECT_TRUE(pool.waitUntilQuiet(0));

    Gate bodyMayEnd, captureMayGo;
    std::atomic<bool> released{false};
    auto capture = std::make_shared<Capture>(captureMayGo, released);
    TaskPtr running = pool.submit([capture, &bodyMayEnd]() { bodyMayEnd.pass(); });
    capture.reset();
    ASSERT_TRUE(bodyMayEnd.waitForWaiting(1, 60000));
    TaskPtr queued = pool.submit([]() {});
    TaskPtr cancelled = pool.submit([]() {});
    pool.cancel(cancelled);
    EXPECT_FALSE(pool.waitUntilQuiet(0.01)) << "a task runs";

    // The body has ended but the capture is still being let go (it waits on its gate).
    bodyMayEnd.open();
    ASSERT_TRUE(pool.wait(running, 60));
    ASSERT_TRUE(captureMayGo.waitForWaiting(1, 60000));
    EXPECT_FALSE(pool.waitUntilQuiet(0.01)) << "a capture is still held";
    EXPECT_FALSE(released.load());

    captureMayGo.open();
    EXPECT_TRUE(pool.waitUntilQuiet(60));
    EXPECT_TRUE(released.load());
    EXPECT_EQ(queued->status(), Task::Finished);
    EXPECT_EQ(cancelled->status(), Task::Cancelled);
}
