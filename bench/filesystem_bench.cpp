// Path locks without contention, and MD5 throughput.

#include "filesystem/FSLocker.h"
#include "util/Md5.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using oru::filesystem::FSLocker;

// No other thread takes part and each pass ends with the path released, so the next exclusive lock
// finds it free.
void BM_PathLockUnlock(benchmark::State& state)
{
    const oru::text::FastString path("/home/user/.local/share/Ferrow/Tonvale 2/config.xml");
    for (auto _ : state) {
        FSLocker::lock(path, FSLocker::Exclusive);
        FSLocker::unlock(path);
    }
}
BENCHMARK(BM_PathLockUnlock);

void BM_ScopedLockWithTwin(benchmark::State& state)
{
    const oru::text::FastString path("/home/user/presets/style.xml");
    const oru::text::FastString twin("/home/user/presets/style.xml.tmp");
    for (auto _ : state) {
        // The guard lives for one pass only, so its destruction at the closing brace is timed
        // together with its construction.
        FSLocker::ScopedLock lock(path, FSLocker::Exclusive, twin, FSLocker::Exclusive);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopedLockWithTwin);

void BM_BufferMd5(benchmark::State& state)
{
    std::string data(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(oru::util::bufferMd5(data.data(), static_cast<int32_t>(data.size())));
    // Counts the input once for each pass: Arg(1 << 20) adds 1048576 bytes per iteration, which
    // the library turns into a rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_BufferMd5)->Arg(64)->Arg(1 << 20);

} // namespace
