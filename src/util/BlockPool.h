#pragma once

// A pool for small blocks: the jobs of tile requests, the nodes of their sets, their tiles and
// filter tasks, shared-pointer counts and the callables that hold a shared pointer. A request for a
// whole picture makes tens of thousands of them on one thread before any tile is computed, and
// every fresh page they landed on cost a fault (16 us on a virtualised machine: 0.1 s of a 24 MP
// conversion). The pool takes its memory in populated slabs of huge pages and keeps freed blocks in
// lists by size for the next request. Slabs stay for the life of the process: the pool holds the
// most ever live at once (some 18 MB for a look on a 24 MP picture).
//
// Builds with AddressSanitizer use the global heap instead, so that its checks see every block.

#include <cstddef>
#include <new>

namespace oru::util {

namespace blockpool {

// Blocks up to this size and this alignment come from the pool; others from the global heap.
constexpr std::size_t kMaxBytes = 512;
constexpr std::size_t kAlignment = 16;

void* allocate(std::size_t bytes);
// `bytes` as given to allocate.
void release(void* block, std::size_t bytes) noexcept;

// Bytes mapped for the pool so far.
std::size_t mappedBytes();

} // namespace blockpool

// A container allocator over the pool.
template <class T>
struct PoolAllocator
{
    static_assert(alignof(T) <= blockpool::kAlignment);
    using value_type = T;

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(blockpool::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { blockpool::release(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A base whose derived objects come from the pool: a virtual destructor gives the sized delete
// the dynamic type's size.
struct PoolAllocated
{
    static void* operator new(std::size_t bytes) { return blockpool::allocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { blockpool::release(block, bytes); }
    // Types aligned beyond the pool's blocks keep to the global heap.
    static void* operator new(std::size_t bytes, std::align_val_t alignment)
    {
        return ::operator new(bytes, alignment);
    }
    static void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept
    {
        ::operator delete(block, alignment);
    }
};

} // namespace oru::util
