#pragma once
// Page-granular memory, aligned heap blocks and the machine's memory figures.

#include <cstddef>
#include <cstdint>

namespace oru::memory {

constexpr unsigned MEM_PAGE_READONLY = 1;
constexpr unsigned MEM_PAGE_READWRITE = 2;

// Fresh zeroed pages; throws std::bad_alloc when the system refuses.
void* allocatePages(std::uint64_t memSize, unsigned mode);
// Releases the whole range that allocatePages returned.
bool freePages(void* memAdr);
// Maps every page of the range at once, ahead of writing it whole: written page by page they fault
// in one at a time, which on virtual machines costs more than the writing. A hint; false where the
// system cannot, and the pages then fault in as before.
bool populatePages(void* adr, std::uint64_t memSize);
// The contents of the range are no longer needed; the pages stay usable.
bool resetPages(void* adr, std::uint64_t memSize);
bool protectPages(void* adr, std::uint64_t memSize, unsigned mode);
bool lockPages(void* adr, std::uint64_t memSize);
bool unlockPages(void* adr, std::uint64_t memSize);

// Null when the block cannot be had.
void* alignedAllocate(std::size_t size, std::size_t alignment);
void alignedFree(void* adr);

std::uint64_t pageSize();
std::uint64_t availablePhysicalMemory();
std::uint64_t totalPhysicalMemory();
// Physical memory and swap together: what the system can still back.
std::uint64_t availablePageFile();
std::uint64_t totalPageFile();
// Largest gap of the process's address space below the top of user space.
std::uint64_t largestFreeAddressRange();

} // namespace oru::memory
