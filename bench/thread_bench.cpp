// Scheduler throughput: every tile goes through the pool and the dispatcher.

#include "thread/ClientThreadPool.h"
#include "thread/JobDispatcher.h"
#include "thread/SharedMutex.h"
#include "thread/TaskGroup.h"
#include "time/Stopwatch.h"
#include "time/Time.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

using namespace oru::thread;

// Measures the overhead of the thread layer by giving it jobs that do little or nothing. The pool,
// group and dispatcher benchmarks share one shape: set up the scheduler outside the timed loop,
// queue state.range(0) jobs, drain them before the next round, and report jobs per second. The
// last three time one operation per iteration instead: a read lock, a stopwatch reading and a
// local time lookup.
static void BM_PoolSubmitAndWait(benchmark::State& state)
{
    ClientThreadPool pool(0, 0);
    const int batch = static_cast<int>(state.range(0));
    std::vector<TaskPtr> tasks(static_cast<size_t>(batch));
    std::atomic<int> sink{0};
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            // The second argument cycles through 0 to 49: in a batch of 256, the values 0 to 5
            // occur six times and the others five times.
            tasks[static_cast<size_t>(i)] = pool.submit([&sink]() { sink.fetch_add(1, std::memory_order_relaxed); }, i % 50);
        }
        // The tasks capture sink by reference, so each must have finished before this function
        // returns.
        for (const TaskPtr& t : tasks) {
            pool.wait(t, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
// Wall time is used because the jobs run on pool threads, whose processor time the benchmark
// thread's clock does not count.
BENCHMARK(BM_PoolSubmitAndWait)->Arg(1)->Arg(256)->UseRealTime();

static void BM_TaskGroupBatch(benchmark::State& state)
{
    oru::util::SharedPtr<IThreadPool> pool(new ClientThreadPool(0, 0));
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new group per round, so its construction and destruction are part of the measured
        // time.
        TaskGroup group(pool);
        for (int i = 0; i < batch; ++i) {
            group.submit([]() {});
        }
        group.waitAll();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_TaskGroupBatch)->Arg(256)->UseRealTime();

static void BM_DispatcherPoolJobs(benchmark::State& state)
{
    JobDispatcher dispatcher;
    const int batch = static_cast<int>(state.range(0));
    std::vector<int32_t> ids(static_cast<size_t>(batch));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            ids[static_cast<size_t>(i)] = dispatcher.addJob([]() {}, JobDispatcher::PoolJob);
        }
        for (int32_t id : ids) {
            dispatcher.waitForJob(id);
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_DispatcherPoolJobs)->Arg(256)->UseRealTime();

static void BM_DispatcherGLJobs(benchmark::State& state)
{
    JobDispatcher dispatcher;
    dispatcher.setGLThread();
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            dispatcher.addJob([]() {}, JobDispatcher::GLJob);
        }
        dispatcher.releaseGLWait();
        dispatcher.processGLJobs(20);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_DispatcherGLJobs)->Arg(256);

static void BM_SharedMutexReadLock(benchmark::State& state)
{
    // Static, so that in the four-thread run all threads take the same mutex rather than one each.
    static SharedMutex mutex;
    for (auto _ : state) {
        ReadLock lock(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharedMutexReadLock)->Threads(1)->Threads(4);

static void BM_StopwatchReading(benchmark::State& state)
{
    oru::time::Stopwatch watch(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(watch.elapsedMicroseconds());
    }
}
BENCHMARK(BM_StopwatchReading);

static void BM_CurrentLocalTime(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(oru::time::Time::currentLocal());
    }
}
BENCHMARK(BM_CurrentLocalTime);
