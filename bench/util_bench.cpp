// Costs of the vocabulary types on the engine's hot paths: shared-pointer copies and promotion,
// signal emission and hash-map lookups.

#include "container/HashMap.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using oru::util::SharedPtr;
using oru::util::WeakPtr;

// Times single operations of the shared pointer, signal and hash map types, with DoNotOptimize
// keeping otherwise unused results from being removed. The two threaded benchmarks use a
// function-local static, so their 1, 2 and 4 threads contend for one object. The signal and lookup
// benchmarks fill their containers before timing starts, while the insert and erase one also times
// the map's growth.
void BM_SharedPtrCopy(benchmark::State& state)
{
    static SharedPtr<int> shared(new int(1));
    for (auto _ : state) {
        SharedPtr<int> copy(shared);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopy)->ThreadRange(1, 4);

void BM_WeakPtrLock(benchmark::State& state)
{
    static SharedPtr<int> shared(new int(1));
    // Each thread has its own weak pointer to the one static object, which stays alive throughout,
    // so the lock is timed on its successful path.
    WeakPtr<int> weak(shared);
    for (auto _ : state) {
        SharedPtr<int> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(BM_WeakPtrLock)->ThreadRange(1, 4);

void BM_SharedPtrCreate(benchmark::State& state)
{
    for (auto _ : state) {
        // The pointer dies at the end of each iteration, so freeing the int is timed along with
        // allocating it.
        SharedPtr<int> p(new int(1));
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_SharedPtrCreate);

void BM_SignalEmit(benchmark::State& state)
{
    oru::util::Signal<int> signal;
    int64_t sum = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        signal.connect([&sum](int v) { sum += v; });
    for (auto _ : state)
        signal.emit(1);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SignalEmit)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

void BM_HashMapFind(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    // Sized once and never resized, because the map's keys are the addresses of these elements.
    std::vector<int> objects(n);
    oru::container::HashMap<int*, int> map;
    for (size_t i = 0; i < n; ++i)
        map.insert(&objects[i], static_cast<int>(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(&objects[i]));
        // Wraps by comparison, which spares the timed loop a division; each lookup finds a key
        // that was inserted.
        if (++i == n)
            i = 0;
    }
}
BENCHMARK(BM_HashMapFind)->Arg(1000)->Arg(100000);

// A sliding window of 4096 live objects, as the tracing tables see allocations come and go.
void BM_HashMapInsertErase(benchmark::State& state)
{
    constexpr size_t window = 4096;
    std::vector<int> objects(window * 16);
    oru::container::HashMap<int*, int> map;
    size_t i = 0;
    for (auto _ : state) {
        map.insert(&objects[i % objects.size()], 1);
        // At i = 4096 this erases object 0, leaving 1 to 4096 live. Addresses repeat only after
        // 65536 rounds, long after their earlier entry was erased.
        if (i >= window)
            map.erase(&objects[(i - window) % objects.size()]);
        ++i;
    }
}
BENCHMARK(BM_HashMapInsertErase);

} // namespace
