// Small lockable blocks: the growable pool against plain heap blocks, and a pool compaction.

#include "memory/PooledLockableMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace oru::memory;

namespace {

// Allocate, lock, touch, unlock and free a batch of tile-sized blocks.
void churn(benchmark::State& state, LockableMemoryAllocator& allocator)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    // One batch is live in full before the first lock: 256 blocks make 256 KiB at size 1024 and 4
    // MiB at 16384.
    std::vector<LockableMemoryHandle*> handles(256);
    for (auto _ : state) {
        for (auto& h : handles)
            h = allocator.allocate(size);
        for (auto* h : handles) {
            void* p = allocator.lock(h, false);
            // The 64 bytes fit the smallest size registered below, 1024; an argument under 64
            // would make this write past its block.
            std::memset(p, 1, 64);
            allocator.unlock(h);
        }
        for (auto* h : handles)
            allocator.free(h);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(handles.size()));
}

void BM_HeapBlocks(benchmark::State& state)
{
    SystemHeapMemoryAllocator heap;
    churn(state, heap);
}

void BM_PooledBlocks(benchmark::State& state)
{
    GrowablePoolLockableMemory pools(oru::util::makeShared<SystemHeapMemoryAllocator>());
    churn(state, pools);
}

// Free every other block of a full pool, then let the last unlock compact it.
void BM_PoolCompaction(benchmark::State& state)
{
    const std::uint64_t capacity = 0x400000;
    const std::size_t block = 16 * 1024 - 64;
    for (auto _ : state) {
        state.PauseTiming();
        SimpleFitFixedPoolLockableMemory pool(oru::util::makeShared<SystemHeapMemoryAllocator>(), capacity);
        std::vector<LockableMemoryHandle*> handles;
        // A null handle ends the filling, so running out of room is the normal way out of this
        // loop.
        while (LockableMemoryHandle* h = pool.allocate(block))
            handles.push_back(h);
        pool.lock(handles.back(), true);
        state.ResumeTiming();
        // The last handle is still locked, and the bound i + 1 keeps it out: 5 handles free 0 and
        // 2 here, and so do 4.
        for (std::size_t i = 0; i + 1 < handles.size(); i += 2)
            pool.free(handles[i]);
        pool.unlock(handles.back());
        state.PauseTiming();
        for (std::size_t i = 1; i < handles.size(); i += 2)
            pool.free(handles[i]);
        // With an odd count the last index is even, so neither loop has freed it: of 5 handles, 1
        // and 3 went above and 4 goes here.
        if (handles.size() % 2 == 1)
            pool.free(handles.back());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_HeapBlocks)->Arg(1024)->Arg(16 * 1024);
BENCHMARK(BM_PooledBlocks)->Arg(1024)->Arg(16 * 1024);
BENCHMARK(BM_PoolCompaction);
