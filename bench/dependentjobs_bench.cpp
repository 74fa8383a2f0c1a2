// Scoring and running graphs of dependent jobs shaped like a tile request: per tile a chain of
// three jobs over a shared source job, in the kinds the executor treats differently.

#include "thread/DependentJobExecutor.h"
#include "thread/JobDispatcher.h"
#include "thread/JobScoreFunction.h"
#include "thread/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace oru;
using namespace oru::thread;

namespace {

// A job that does next to nothing, so the time measured is that of the machinery around it.
class BenchJob : public DependentJob
{
public:
    BenchJob(int key, int32_t mode, bool trivial) : _key(key), _mode(mode) { setTrivial(trivial); }
    // Orders jobs by key, and jobs with equal keys compare as the same one, so keys must differ
    // within a graph. The cast requires the other job to be a BenchJob too.
    int32_t compare(const DependentJob& other) const override
    {
        const int k = static_cast<const BenchJob&>(other)._key;
        return _key < k ? -1 : (_key > k ? 1 : 0);
    }
    // Passes on the key, mode and trivial flag; dependencies are not handed over here.
    DependentJob* clone() const override { return new BenchJob(_key, _mode, isTrivial()); }
    int32_t precondition() override { return _mode; }
    text::FastString description() const override
    {
        return text::FastString("bench", text::FastString::Borrow);
    }
    bool performComputation() override
    {
        benchmark::DoNotOptimize(_key * 31);
        return true;
    }

private:
    int _key;
    int32_t _mode;
};

// Returns only the last job of each chain; the others are reached through dependencies. With two
// tiles the source has key 0, the chains keys 1 to 3 and 4 to 6, and the roots are 3 and 6: seven
// jobs in all.
JobSet tileGraph(int tiles, int32_t mode, bool trivial)
{
    JobSet roots;
    DependentJobPtr source(new BenchJob(0, mode, trivial));
    int key = 1;
    for (int t = 0; t < tiles; ++t) {
        DependentJobPtr previous = source;
        for (int step = 0; step < 3; ++step) {
            DependentJobPtr job(new BenchJob(key++, mode, trivial));
            // The first step of every chain depends on the same source job, which joins the chains
            // into one graph.
            job->addDependency(previous);
            previous = job;
        }
        roots.insert(previous);
    }
    return roots;
}

void BM_DFSScore(benchmark::State& state)
{
    const JobSet roots = tileGraph(int(state.range(0)), DependentJob::Cpu, false);
    DFSOrderScoreFunction scorer;
    for (auto _ : state) {
        // A new heap each time, so no scores pile up from earlier iterations; the graph itself is
        // reused.
        JobHeap heap;
        scorer.score(roots, heap);
        benchmark::DoNotOptimize(heap.data());
    }
    // Three jobs per tile plus the shared source: 193 for 64 tiles.
    state.SetItemsProcessed(state.iterations() * (3 * state.range(0) + 1));
}
BENCHMARK(BM_DFSScore)->Arg(64)->Arg(1024);

// Executor bookkeeping alone: trivial jobs run inline, no thread switch.
void BM_ExecuteTrivial(benchmark::State& state)
{
    // Called ahead of the loop for its effect alone, so its cost stays out of the timing.
    defaultJobDispatcher();
    util::SharedPtr<JobScoreFunction> scorer(new DFSOrderScoreFunction);
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration runs a fresh graph of jobs that have not run yet; building it is kept
        // off the clock.
        JobSet roots = tileGraph(int(state.range(0)), DependentJob::Cpu, true);
        state.ResumeTiming();
        DependentJobExecutor executor;
        executor.execute(scorer, roots, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * (3 * state.range(0) + 1));
}
BENCHMARK(BM_ExecuteTrivial)->Arg(64)->Arg(1024);

// Dispatch through the pool: the cost per job of handing it out and collecting it.
void BM_ExecuteOnPool(benchmark::State& state)
{
    defaultJobDispatcher();
    util::SharedPtr<JobScoreFunction> scorer(new DFSOrderScoreFunction);
    for (auto _ : state) {
        state.PauseTiming();
        // The trivial flag is the one difference from the graph of BM_ExecuteTrivial, so at 64
        // tiles both execute 193 jobs of the same shape.
        JobSet roots = tileGraph(int(state.range(0)), DependentJob::Cpu, false);
        state.ResumeTiming();
        DependentJobExecutor executor;
        executor.execute(scorer, roots, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * (3 * state.range(0) + 1));
}
// Timed by the wall clock, as the calling thread's CPU time would leave out the workers.
BENCHMARK(BM_ExecuteOnPool)->Arg(64)->Arg(256)->UseRealTime();

} // namespace
