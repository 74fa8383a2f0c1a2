/*
 * Checks how TaskGroup counts, cancels and waits for the tasks it submits to a pool, and how
 * Sequentializer runs its tasks one at a time in the order of submission. A Gate parks a task
 * inside its body, which lets a test look at one running task with others queued behind it. Tests
 * that expect or rule out assertions install a global callback, reset the shared counter, and
 * remove the callback at the end.
 */
#include "thread/TaskGroup.h"

#include "Gate.h"
#include "assert/Assert.h"
#include "thread/ClientThreadPool.h"
#include "thread/Sequentializer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace oru::thread;
using oru::thread::test::Gate;

namespace {

// Atomic because assertions may be raised on several threads at once, as in the test where drivers
// and a waiter share one group.
std::atomic<int> g_assertionCount{0};

void countAssertion(const char*, int, void*)
{
    ++g_assertionCount;
}

oru::util::SharedPtr<IThreadPool> makePool(int workers)
{
    return oru::util::SharedPtr<IThreadPool>(new ClientThreadPool(workers, 0));
}

} // namespace

TEST(TaskGroup, CountsCancelsAndWaitsForItsTasks)
{
    // With a single worker, the task parked at the gate keeps the other two queued, so cancelAll
    // meets one running task and two that have not begun.
    auto pool = makePool(1);
    TaskGroup group(pool);
    EXPECT_EQ(group.getActiveTaskCount(), 0);
    Gate gate;
    std::atomic<int> ran{0};
    TaskPtr first = group.submit([&]() { gate.pass(); ++ran; });
    TaskPtr second = group.submit([&]() { ++ran; });
    TaskPtr third = group.submit([&]() { ++ran; });
    // Without this wait the first task might still be queued when cancelAll runs, and would be
    // cancelled with the rest.
    ASSERT_TRUE(gate.waitForWaiting(1));
    EXPECT_EQ(group.getActiveTaskCount(), 3);

    group.cancelAll(); // the running one is not affected
    EXPECT_EQ(second->status(), Task::Cancelled);
    EXPECT_EQ(third->status(), Task::Cancelled);
    // Cancelled tasks leave the count at once: 3 less the 2 queued ones leaves the task at the
    // gate.
    EXPECT_EQ(group.getActiveTaskCount(), 1);
    gate.open();
    group.waitAll();
    EXPECT_EQ(first->status(), Task::Finished);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(group.getActiveTaskCount(), 0);
}

TEST(TaskGroup, DeferredTaskStaysUntilStartedAndExceptionsAreContained)
{
    oru::setAssertionCallback(&countAssertion, nullptr);
    g_assertionCount = 0;
    auto pool = makePool(2);
    {
        TaskGroup group(pool);
        TaskPtr deferred = group.submit([]() {}, 0, true);
        EXPECT_EQ(deferred->status(), Task::Deferred);
        EXPECT_EQ(group.getActiveTaskCount(), 1);
        EXPECT_TRUE(group.start(deferred));
        // The 0 is no instant poll: the tests expect true even for tasks that may still be
        // running.
        EXPECT_TRUE(group.wait(deferred, 0));

        TaskPtr std = group.submit([]() { throw std::runtime_error("bad"); });
        // An int is no std::exception, so this covers the other kind of throw; each of the two
        // tasks adds one assertion, which makes the 2 expected below.
        TaskPtr other = group.submit([]() { throw 7; });
        EXPECT_TRUE(group.wait(std, 0));
        EXPECT_TRUE(group.wait(other, 0));
        // The group's runner contains the exception: the pool sees a finished task.
        EXPECT_EQ(std->status(), Task::Finished);
        EXPECT_EQ(other->status(), Task::Finished);
        EXPECT_EQ(g_assertionCount.load(), 2);
    } // destruction waits for whatever is left
    oru::setAssertionCallback(nullptr, nullptr);
}

TEST(TaskGroup, ForeignTaskOnlyAsserts)
{
    oru::setAssertionCallback(&countAssertion, nullptr);
    g_assertionCount = 0;
    auto pool = makePool(1);
    TaskGroup a(pool), b(pool);
    // Deferred, so the task cannot run before b cancels it and its final status does not depend on
    // timing.
    TaskPtr t = a.submit([]() {}, 0, true);
    b.cancel(t); // not b's task: asserted, still forwarded
    EXPECT_EQ(g_assertionCount.load(), 1);
    EXPECT_EQ(t->status(), Task::Cancelled);
    oru::setAssertionCallback(nullptr, nullptr);
}

// Tasks end, get let go and are waited for from several threads at once: the group must know its
// own tasks at every moment, also while waitAll holds them.
TEST(TaskGroup, KnowsItsTasksWhileTheyEndOnOtherThreads)
{
    oru::setAssertionCallback(&countAssertion, nullptr);
    g_assertionCount = 0;
    auto pool = makePool(4);
    TaskGroup group(pool);
    std::atomic<bool> stop{false};
    std::thread waiter([&]() {
        while (!stop)
            group.waitAll();
    });
    std::vector<std::thread> drivers;
    for (int d = 0; d < 3; ++d) {
        drivers.emplace_back([&, d]() {
            for (int i = 0; i < 4000; ++i) {
                TaskPtr task = group.submit([]() {});
                // The driver's number shifts the choice, so the drivers differ at the same i: at i
                // = 0, driver 0 cancels, driver 1 waits and driver 2 does both.
                if ((i + d) % 3 == 0)
                    group.cancel(task);
                else if ((i + d) % 3 == 1)
                    group.wait(task, 0);
                else
                    group.cancelAndWait(task);
            }
        });
    }
    for (std::thread& t : drivers)
        t.join();
    stop = true;
    waiter.join();
    // A plain cancel does not wait for a task that is already running, and the waiter may have
    // seen stop before one more pass, so what is left is waited for here.
    group.waitAll();
    EXPECT_EQ(g_assertionCount.load(), 0);
    EXPECT_EQ(group.getActiveTaskCount(), 0);
    oru::setAssertionCallback(nullptr, nullptr);
}

TEST(Sequentializer, RunsStrictlyInOrderOnAManyWorkerPool)
{
    auto pool = makePool(8);
    Sequentializer seq(pool);
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> concurrent{0}, maxConcurrent{0};
    std::vector<TaskPtr> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(seq.submit([&, i]() {
            const int now = ++concurrent;
            int seen = maxConcurrent.load();
            // Raises the maximum to now unless another thread has stored more. A failed exchange
            // reloads seen: with now = 2 and seen = 1, finding 3 there ends the loop and keeps the
            // 3.
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {
            }
            // Stretches each task so that two running side by side would overlap and show in the
            // maximum.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            {
                std::lock_guard<std::mutex> lock(m);
                order.push_back(i);
            }
            // Has to come before the throw: if task 10 left the counter raised, task 11 would read
            // 2 and the test would fail without any overlap.
            --concurrent;
            if (i == 10) {
                throw std::runtime_error("does not stop the rest");
            }
        }));
    }
    for (const TaskPtr& t : tasks) {
        EXPECT_TRUE(seq.wait(t, 0));
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(maxConcurrent.load(), 1);
}

TEST(Sequentializer, CancellingAQueuedTaskLetsTheNextFollow)
{
    // Three workers stay idle while the first task is parked, so only the sequencer holds the
    // others back.
    auto pool = makePool(4);
    Sequentializer seq(pool);
    Gate gate;
    std::vector<std::string> order;
    TaskPtr first = seq.submit([&]() { gate.pass(); order.push_back("first"); });
    TaskPtr second = seq.submit([&]() { order.push_back("second"); });
    TaskPtr third = seq.submit([&]() { order.push_back("third"); });
    ASSERT_TRUE(gate.waitForWaiting(1));
    seq.cancel(second);
    EXPECT_EQ(second->status(), Task::Cancelled);
    gate.open();
    // The third task runs last, so once it has ended the first has too, and order can be read
    // without a lock.
    EXPECT_TRUE(seq.wait(third, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
}

TEST(Sequentializer, DestructionCancelsQueuedAndWaitsForTheRunningTask)
{
    auto pool = makePool(2);
    Gate gate;
    TaskPtr running, queued;
    std::atomic<bool> finished{false};
    // Declared outside the block because it must outlive the sequencer, whose destruction waits
    // until this thread opens the gate.
    std::thread opener;
    {
        Sequentializer seq(pool);
        running = seq.submit([&]() { gate.pass(); finished = true; });
        queued = seq.submit([]() {});
        ASSERT_TRUE(gate.waitForWaiting(1));
        // Opened once the destruction has cancelled the queued task: opened earlier, the running
        // task's end would start the queued one.
        opener = std::thread([&]() {
            // The bound of 20000 pauses, at least 20 s, opens the gate even if the cancellation
            // never comes, so the test fails on the status below rather than hanging.
            for (int ms = 0; ms < 20000 && queued->status() != Task::Cancelled; ++ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gate.open();
        });
    }
    opener.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(running->status(), Task::Finished);
    EXPECT_EQ(queued->status(), Task::Cancelled);
}
