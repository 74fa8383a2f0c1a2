#include "util/BlockPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ORU_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORU_BLOCK_POOL 0
#endif
#endif
#ifndef ORU_BLOCK_POOL
#define ORU_BLOCK_POOL 1
#endif

namespace oru::util::blockpool {

namespace {

constexpr std::size_t kGranule = kAlignment;
constexpr std::size_t kClasses = kMaxBytes / kGranule;
constexpr std::size_t kSlabBytes = std::size_t(2) << 20;

struct FreeBlock
{
    FreeBlock* next;
};

class Pool
{
public:
    void* allocate(std::size_t bytes)
    {
        const std::size_t c = (bytes + kGranule - 1) / kGranule - 1;
        const std::size_t size = (c + 1) * kGranule;
        std::lock_guard<std::mutex> lock(_mutex);
        if (FreeBlock* b = _free[c]) {
            _free[c] = b->next;
            return b;
        }
        if (std::size_t(_end - _next) < size) {
            // The slab's rest is too small for this class: it goes to the free lists it fits.
            while (std::size_t(_end - _next) >= kGranule) {
                const std::size_t k = std::min(std::size_t(_end - _next), kMaxBytes) / kGranule - 1;
                push(k, _next);
                _next += (k + 1) * kGranule;
            }
            if (!mapSlab())
                throw std::bad_alloc();
        }
        void* b = _next;
        _next += size;
        return b;
    }

    void release(void* block, std::size_t bytes) noexcept
    {
        const std::size_t c = (bytes + kGranule - 1) / kGranule - 1;
        std::lock_guard<std::mutex> lock(_mutex);
        push(c, static_cast<char*>(block));
    }

    std::size_t mapped() const { return _mapped.load(std::memory_order_relaxed); }

private:
    void push(std::size_t c, char* block) noexcept
    {
        auto* b = reinterpret_cast<FreeBlock*>(block);
        b->next = _free[c];
        _free[c] = b;
    }

    // A slab aligned to a huge page, populated in one call: where huge pages are off, the call
    // still maps its small pages at once rather than one fault each.
    bool mapSlab()
    {
        void* raw = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return false;
        char* const start = static_cast<char*>(raw);
        char* const slab =
            reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kSlabBytes - 1) & ~(kSlabBytes - 1));
        if (slab > start)
            ::munmap(start, std::size_t(slab - start));
        if (const std::size_t after = kSlabBytes - std::size_t(slab - start))
            ::munmap(slab + kSlabBytes, after);
#ifdef MADV_HUGEPAGE
        ::madvise(slab, kSlabBytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
        ::madvise(slab, kSlabBytes, MADV_POPULATE_WRITE);
#endif
        _next = slab;
        _end = slab + kSlabBytes;
        _mapped.fetch_add(kSlabBytes, std::memory_order_relaxed);
        return true;
    }

    std::mutex _mutex;
    std::array<FreeBlock*, kClasses> _free{};
    char* _next = nullptr;
    char* _end = nullptr;
    std::atomic<std::size_t> _mapped{0};
};

// Never destroyed: blocks may be released by threads that outlive static destruction.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

} // namespace

// Every block of a pooled size comes from the pool, so its size alone tells where it goes back.
void* allocate(std::size_t bytes)
{
    if (ORU_BLOCK_POOL && bytes != 0 && bytes <= kMaxBytes)
        return pool().allocate(bytes);
    return ::operator new(bytes);
}

void release(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (ORU_BLOCK_POOL && bytes != 0 && bytes <= kMaxBytes)
        pool().release(block, bytes);
    else
        ::operator delete(block);
}

std::size_t mappedBytes()
{
    return ORU_BLOCK_POOL ? pool().mapped() : 0;
}

} // namespace oru::util::blockpool
