#pragma once

// Process-wide relay for the debugging views: forwards the default pool's task start and finish
// events and named numeric samples to whatever listeners connect. It keeps no history. It exists
// only between create and destroy; reporting sites ask instance() first and skip when it is null.

#include "text/FastString.h"
#include "sync/Mutex.h"
#include "util/Signal.h"

#include <atomic>
#include <cstdint>

namespace oru::debugext {

struct NamedValue
{
    text::FastString name;
    double value;
};

struct WorkerTask
{
    int32_t worker; // the number the pool gave the worker when it started
    text::FastString taskName;
};

class ThreadDebugUnit
{
public:
    // A second create logs an error and keeps the existing unit.
    static void create();
    static void destroy();
    static ThreadDebugUnit* instance() { return s_instance.load(std::memory_order_acquire); }

    void recordValue(const text::FastString& name, double value);
    void recordFirstCount(uint64_t value);
    void recordSecondCount(uint64_t value);

    // Every emission holds the unit's mutex, so slots run one emission of the unit at a time.
    util::Signal<NamedValue> valueSignal;
    util::Signal<uint64_t> firstCountSignal;
    util::Signal<uint64_t> secondCountSignal;
    util::Signal<WorkerTask> taskStartedSignal;
    util::Signal<WorkerTask> taskFinishedSignal;

private:
    ThreadDebugUnit();
    ~ThreadDebugUnit();
    ThreadDebugUnit(const ThreadDebugUnit&) = delete;
    ThreadDebugUnit& operator=(const ThreadDebugUnit&) = delete;

    void relay(const util::Signal<WorkerTask>& signal, int32_t worker, const text::FastString& taskName);

    sync::Mutex _mutex;
    util::ScopedConnection _poolTaskStarted;
    util::ScopedConnection _poolTaskFinished;

    static std::atomic<ThreadDebugUnit*> s_instance;
};

} // namespace oru::debugext
