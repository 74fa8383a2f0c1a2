/*
 * Checks the life of the single ThreadDebugUnit, its relay of pool task starts and finishes, and
 * the delivery of recorded values and counts to connected listeners. UnitScope creates the unit
 * and destroys it at the end of a scope. Connections are declared after the scope and after the
 * variables their listeners capture, so they are released first, while both still exist.
 */
#include "debugext/ThreadDebugUnit.h"

#include "support/TestLogWriter.h"
#include "thread/ClientThreadPool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace oru;
using oru::debugext::NamedValue;
using oru::debugext::ThreadDebugUnit;
using oru::debugext::WorkerTask;

namespace {

struct UnitScope
{
    UnitScope() { ThreadDebugUnit::create(); }
    ~UnitScope() { ThreadDebugUnit::destroy(); }
};

} // namespace

TEST(ThreadDebugUnit, ExistsOnlyBetweenCreateAndDestroy)
{
    EXPECT_EQ(ThreadDebugUnit::instance(), nullptr);
    oru::test::TestLogWriter log;
    {
        UnitScope scope;
        ThreadDebugUnit* first = ThreadDebugUnit::instance();
        ASSERT_NE(first, nullptr);
        // A second create keeps the existing unit and only logs a message, at level 4.
        ThreadDebugUnit::create();
        EXPECT_EQ(ThreadDebugUnit::instance(), first);
        EXPECT_EQ(log.countContaining("ThreadDebugUnit already created."), 1u);
        EXPECT_EQ(log.records().at(0).level, 4);
    }
    EXPECT_EQ(ThreadDebugUnit::instance(), nullptr);
}

TEST(ThreadDebugUnit, RelaysEveryTaskStartBeforeItsFinish)
{
    UnitScope scope;
    std::mutex mutex;
    std::vector<std::string> events;
    auto record = [&](const char* what) {
        // The label is captured by value because it is a parameter of the outer lambda, which has
        // returned by the time a signal fires.
        return [&, what](const WorkerTask& task) {
            // Listeners may be called on a pool thread while the test thread owns the vector, so
            // both sides take the lock.
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::string(what) + " " + std::to_string(task.worker) + " " +
                             task.taskName.toStdString());
        };
    };
    util::ScopedConnection started(ThreadDebugUnit::instance()->taskStartedSignal.connect(record("start")));
    util::ScopedConnection finished(
        ThreadDebugUnit::instance()->taskFinishedSignal.connect(record("finish")));

    auto pool = thread::ClientThreadPool::instance(0, -2);
    for (int i = 0; i < 3; ++i) {
        thread::TaskPtr task = pool->submit(util::Function0<void>([] {}), 0, true);
        // Named before start, so that both events of the task carry the name.
        task->setName("task" + std::to_string(i));
        pool->start(task);
        // Waiting for each task before submitting the next keeps their events from interleaving:
        // task i owns entries 2i and 2i + 1.
        ASSERT_TRUE(pool->wait(task, 5.0));
    }

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(events.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const std::string& start = events[2 * i];
        const std::string& finish = events[2 * i + 1];
        EXPECT_EQ(start.rfind("start ", 0), 0u);
        // Cutting "finish " (7 characters) and "start " (6) leaves the worker and the task name,
        // which must agree.
        EXPECT_EQ(finish.substr(7), start.substr(6)) << "same worker and task name";
        EXPECT_NE(start.find("task" + std::to_string(i)), std::string::npos);
    }
}

TEST(ThreadDebugUnit, RecordedValueReachesEveryListener)
{
    UnitScope scope;
    ThreadDebugUnit* unit = ThreadDebugUnit::instance();
    std::vector<std::string> seen;
    auto listener = [&](const char* who) {
        return [&, who](const NamedValue& v) {
            seen.push_back(std::string(who) + v.name.toStdString() + std::to_string(int(v.value)));
        };
    };
    util::ScopedConnection a(unit->valueSignal.connect(listener("a:")));
    util::ScopedConnection b(unit->valueSignal.connect(listener("b:")));
    unit->recordValue("CacheReal", 12.0);
    // Sorted so that the test does not depend on the order in which listeners are called.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a:CacheReal12", "b:CacheReal12"}));

    uint64_t counts = 0;
    util::ScopedConnection c(unit->firstCountSignal.connect([&](const uint64_t& n) { counts += n; }));
    // The factor of ten keeps the two signals apart: 1 + 10 x 2 = 21, whereas swapped signals
    // would give 2 + 10 x 1 = 12.
    util::ScopedConnection d(unit->secondCountSignal.connect([&](const uint64_t& n) { counts += 10 * n; }));
    unit->recordFirstCount(1);
    unit->recordSecondCount(2);
    EXPECT_EQ(counts, 21u);
}
