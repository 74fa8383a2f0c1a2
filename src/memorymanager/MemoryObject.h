#pragma once
// One object of the paging memory manager: its state, its memory and its links in the LRU list
// that holds it. Internal to the manager.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace oru::memorymanager {

// State flags of a memory object.
constexpr std::uint32_t kCached = 1;
constexpr std::uint32_t kInMemory = 2;
constexpr std::uint32_t kTemporary = 4;
constexpr std::uint32_t kPinned = 8;

struct LruList;

struct MemoryObject
{
    std::mutex mutex;
    std::atomic<std::uint32_t> flags{0};
    std::atomic<std::int32_t> lockCount{0};
    std::int64_t discPosition = -1;
    // Links of the LRU list the object is in; list is null when in none.
    LruList* list = nullptr;
    MemoryObject* newer = nullptr;
    MemoryObject* older = nullptr;
    void* data = nullptr;    // address while usable; for kinds 2 and 3 only while locked
    void* section = nullptr; // kinds 2 and 3: the memory that keeps the content between locks
    std::uint64_t pageCount = 0;
    std::uint64_t byteLength = 0;
    std::int32_t kind = 3;

    bool has(std::uint32_t f) const { return flags.load() & f; }
    void set(std::uint32_t f) { flags.fetch_or(f); }
    void clear(std::uint32_t f) { flags.fetch_and(~f); }
    bool sectionKind() const { return kind == 2 || kind == 3; }
    bool dirty() const { return has(kInMemory) && !has(kCached) && !has(kTemporary); }
};

} // namespace oru::memorymanager
