/*
 * Wraps the Linux calls for page mappings, aligned heap blocks and memory statistics.
 * allocatePages records the length of each mapping in a process-wide table, and freePages looks it
 * up there, so the two must be used as a pair. The calls that advise on or protect pages first
 * widen their range to whole pages. The statistics are read afresh from /proc on each call and
 * come out as zero when the file cannot be opened.
 */
#include "memory/Memory.h"

#include "assert/Assert.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace oru::memory {

namespace {

// munmap needs the length that freePages is not given.
struct PageRanges
{
    std::mutex mutex;
    // Keyed by the start address of the mapping; the value is the length as requested, not rounded
    // to pages.
    std::map<std::uintptr_t, std::size_t> lengths;
};

PageRanges& pageRanges()
{
    static PageRanges* ranges = new PageRanges; // outlives every static destructor
    return *ranges;
}

int protection(unsigned mode)
{
    return mode == MEM_PAGE_READONLY ? PROT_READ : PROT_READ | PROT_WRITE;
}

// The calls below act on every page that holds a byte of the range, as callers expect.
struct PageSpan
{
    void* start;
    std::size_t length;
};

PageSpan pagesOf(void* adr, std::uint64_t memSize)
{
    const std::uintptr_t page = static_cast<std::uintptr_t>(pageSize());
    // Rounds the start down and the end up; the mask works because the page size is a power of
    // two. With 4096-byte pages, address 0x1ff0 and size 0x20 give 0x1000 to 0x3000: 32 bytes that
    // straddle a boundary cover two pages.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(adr) & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(adr) + static_cast<std::uintptr_t>(memSize) + page - 1) &
        ~(page - 1);
    return {reinterpret_cast<void*>(begin), static_cast<std::size_t>(end - begin)};
}

// Figures in bytes; a field that was not found stays 0.
struct MemInfo
{
    std::uint64_t memTotal = 0;
    std::uint64_t memAvailable = 0;
    std::uint64_t swapTotal = 0;
    std::uint64_t swapFree = 0;
};

MemInfo readMemInfo()
{
    MemInfo info;
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f)
        return info;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char key[64];
        unsigned long long kib = 0;
        // The key is everything before the colon, at most 63 characters plus the terminator. Lines
        // without a number after it are skipped.
        if (std::sscanf(line, "%63[^:]: %llu", key, &kib) != 2)
            continue;
        // The kernel reports these fields in units of 1024 bytes: 2048 becomes 2097152.
        const std::uint64_t bytes = static_cast<std::uint64_t>(kib) * 1024;
        if (std::strcmp(key, "MemTotal") == 0)
            info.memTotal = bytes;
        else if (std::strcmp(key, "MemAvailable") == 0)
            info.memAvailable = bytes;
        else if (std::strcmp(key, "SwapTotal") == 0)
            info.swapTotal = bytes;
        else if (std::strcmp(key, "SwapFree") == 0)
            info.swapFree = bytes;
    }
    std::fclose(f);
    return info;
}

} // namespace

void* allocatePages(std::uint64_t memSize, unsigned mode)
{
    ORU_ASSERT(memSize > 0);
    ORU_ASSERT(mode == MEM_PAGE_READONLY || mode == MEM_PAGE_READWRITE);
    void* adr = ::mmap(nullptr, static_cast<std::size_t>(memSize), protection(mode),
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (adr == MAP_FAILED)
        throw std::bad_alloc();
    PageRanges& ranges = pageRanges();
    // Adding the table entry can itself run out of memory. The mapping is then undone, since
    // freePages could not find it later.
    try {
        std::lock_guard<std::mutex> lock(ranges.mutex);
        ranges.lengths[reinterpret_cast<std::uintptr_t>(adr)] = static_cast<std::size_t>(memSize);
    } catch (...) {
        ::munmap(adr, static_cast<std::size_t>(memSize));
        throw std::bad_alloc();
    }
    return adr;
}

bool freePages(void* memAdr)
{
    ORU_ASSERT(memAdr != NULL);
    std::size_t length = 0;
    {
        PageRanges& ranges = pageRanges();
        std::lock_guard<std::mutex> lock(ranges.mutex);
        auto it = ranges.lengths.find(reinterpret_cast<std::uintptr_t>(memAdr));
        // Only the exact start address of a live mapping is found; an address inside it, or one
        // already freed, gives false.
        if (it == ranges.lengths.end())
            return false;
        length = it->second;
        // Erased before munmap: once unmapped, the address may be handed to another thread, whose
        // new entry must not be the one removed.
        ranges.lengths.erase(it);
    }
    return ::munmap(memAdr, length) == 0;
}

bool populatePages(void* adr, std::uint64_t memSize)
{
    ORU_ASSERT(adr != NULL);
    if (!adr || memSize == 0)
        return false;
#ifdef MADV_POPULATE_WRITE
    const PageSpan span = pagesOf(adr, memSize);
    // Faults the pages in writable without changing their contents. A kernel that does not know
    // this advice reports an error, which becomes false.
    return ::madvise(span.start, span.length, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

bool resetPages(void* adr, std::uint64_t memSize)
{
    ORU_ASSERT(adr != NULL);
    ORU_ASSERT(memSize > 0);
    if (!adr || memSize == 0)
        return false;
    const PageSpan span = pagesOf(adr, memSize);
#ifdef MADV_FREE
    // MADV_FREE lets the kernel take the pages later, when it needs memory. Until then reads may
    // still see the old bytes, so callers cannot count on zeros.
    if (::madvise(span.start, span.length, MADV_FREE) == 0)
        return true;
    // EINVAL can mean that the kernel or this kind of mapping does not support MADV_FREE, so the
    // older advice below is tried. Other errors are final.
    if (errno != EINVAL)
        return false;
#endif
    return ::madvise(span.start, span.length, MADV_DONTNEED) == 0;
}

bool protectPages(void* adr, std::uint64_t memSize, unsigned mode)
{
    ORU_ASSERT(adr != NULL);
    ORU_ASSERT(memSize > 0);
    ORU_ASSERT(mode == MEM_PAGE_READONLY || mode == MEM_PAGE_READWRITE);
    if (!adr || memSize == 0)
        return false;
    const PageSpan span = pagesOf(adr, memSize);
    return ::mprotect(span.start, span.length, protection(mode)) == 0;
}

bool lockPages(void* adr, std::uint64_t memSize)
{
    ORU_ASSERT(adr != NULL);
    ORU_ASSERT(memSize > 0);
    if (!adr || memSize == 0)
        return false;
    // May fail under the RLIMIT_MEMLOCK limit of unprivileged processes.
    return ::mlock(adr, static_cast<std::size_t>(memSize)) == 0;
}

bool unlockPages(void* adr, std::uint64_t memSize)
{
    ORU_ASSERT(adr != NULL);
    ORU_ASSERT(memSize > 0);
    if (!adr || memSize == 0)
        return false;
    // Page locks do not nest: one call unlocks a page however often it was locked.
    return ::munlock(adr, static_cast<std::size_t>(memSize)) == 0;
}

void* alignedAllocate(std::size_t size, std::size_t alignment)
{
    // Accepts powers of two only: 16 & 15 is 0, but 48 & 47 is 32, so 48 is refused.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // posix_memalign wants at least pointer alignment; a stricter one is still a multiple.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* adr = nullptr;
    if (::posix_memalign(&adr, alignment, size) != 0)
        return nullptr;
    return adr;
}

void alignedFree(void* adr)
{
    // Memory from posix_memalign is released with plain free, which ignores null.
    std::free(adr);
}

std::uint64_t pageSize()
{
    // Asked of the system once; later calls reuse the value.
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::uint64_t availablePhysicalMemory()
{
    return readMemInfo().memAvailable;
}

std::uint64_t totalPhysicalMemory()
{
    return readMemInfo().memTotal;
}

std::uint64_t availablePageFile()
{
    // Both terms come from one reading, so they describe nearly the same moment.
    const MemInfo info = readMemInfo();
    return info.memAvailable + info.swapFree;
}

std::uint64_t totalPageFile()
{
    const MemInfo info = readMemInfo();
    return info.memTotal + info.swapTotal;
}

// Walks the mappings in ascending address order and measures the space before each one. With
// mappings 0x1000-0x2000 and 0x5000-0x6000 the gaps are 0x1000 and 0x3000, followed by the rest up
// to the top.
std::uint64_t largestFreeAddressRange()
{
    // Top of the x86-64 user address space (47 bits, less the guard page).
    constexpr std::uint64_t topOfUserSpace = 0x7FFFFFFFF000ull;
    std::FILE* f = std::fopen("/proc/self/maps", "re");
    if (!f)
        return 0;
    std::uint64_t largest = 0;
    std::uint64_t previousEnd = 0;
    char* line = nullptr;
    std::size_t capacity = 0;
    while (::getline(&line, &capacity, f) > 0) {
        std::uint64_t start = 0, end = 0;
        if (std::sscanf(line, "%" SCNx64 "-%" SCNx64, &start, &end) != 2)
            continue;
        // A kernel-provided mapping can lie above user space; counting the gap before it would
        // give a huge false result.
        if (start >= topOfUserSpace)
            break;
        if (start > previousEnd && start - previousEnd > largest)
            largest = start - previousEnd;
        if (end > previousEnd)
            previousEnd = end;
    }
    // getline allocates and grows this buffer, so it is freed once after the loop.
    std::free(line);
    std::fclose(f);
    // The space after the last mapping has no following line to reveal it.
    if (topOfUserSpace > previousEnd && topOfUserSpace - previousEnd > largest)
        largest = topOfUserSpace - previousEnd;
    return largest;
}

} // namespace oru::memory
