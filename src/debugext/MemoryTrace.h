#pragma once

// Allocation tracing for developers: every live traced block with its size and allocating call
// chain, per-size-class allocation counters, and a report into the log. Off unless enabled.
// Its own memory, and that of the other tracing tables, comes from the untraced allocator.

#include <cstddef>
#include <cstdint>

namespace oru::container {
struct HashMapAllocator;
}

namespace oru::debug::memory {

constexpr int AllocationPoolCount = 24;

void enableMemoryTrace();
// Recorded blocks stay recorded.
void disableMemoryTrace();
bool isMemoryTraceEnabled();

void* tracedMalloc(size_t size);
void tracedFree(void* block);
// The bookkeeping of the two above: counts the block in its pool and, while tracing, records it
// with its call chain; forgetting drops the record.
void recordBlock(void* block, uint64_t size);
void forgetBlock(void* block);

// Writes the pool counters and the live blocks, grouped by size and call chain, into the log.
void memoryTracePrintAll();

// C-heap slot storage for hash maps that must not be traced.
const container::HashMapAllocator& untracedAllocator();

// The counter a block of this size is counted in: pool p takes sizes above 2^p up to 2^(p+1);
// pool 0 also takes 0 and 1 bytes, pool 23 everything larger.
int allocationPool(uint64_t size);
uint64_t allocationCount(int pool);

} // namespace oru::debug::memory

namespace oru::debug {
using memory::memoryTracePrintAll;
}
