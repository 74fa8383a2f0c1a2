#pragma once
// Small blocks share large pool blocks of a parent allocator, so the parent sees few big blocks.

#include "memory/LockableMemory.h"

#include <list>
#include <memory>

namespace oru::memory {

// One pool block of fixed capacity, filled by bumping an offset. Freed space at the end is taken
// back at once; holes in the middle only by compaction, once they reach 20 % of the pool and no
// handle is locked. Every region starts on a 64-byte boundary of its data.
// Not thread-safe: used only inside GrowablePoolLockableMemory, which serialises every call.
class SimpleFitFixedPoolLockableMemory : public StackedLockableMemoryAllocator
{
public:
    SimpleFitFixedPoolLockableMemory(LockableMemoryAllocatorPtr parent, std::uint64_t capacity);
    ~SimpleFitFixedPoolLockableMemory() override;

    LockableMemoryHandle* allocate(std::uint64_t numBytes) override;
    void free(LockableMemoryHandle* handle) override;
    void* lock(LockableMemoryHandle* handle, bool forReading) override;
    void unlock(LockableMemoryHandle* handle) override;
    std::uint64_t residentSize(LockableMemoryHandle* handle) override;

    // False when the parent could not supply the pool block.
    bool hasBlock() const { return _poolBlock != nullptr; }
    bool empty() const { return _usedList.empty(); }
    std::uint64_t capacity() const { return _capacity; }
    std::uint64_t freePtrOffset() const { return _freePtrOffset; }
    std::uint64_t holeBytes() const { return _holeBytes; }
    bool needsCompaction() const { return _needsCompaction; }

private:
    struct MemoryHandle;
    using UsedList = std::list<MemoryHandle*>;

    struct FixedPoolMemoryHandle : LockableMemoryHandle
    {
    };
    struct MemoryHandle : FixedPoolMemoryHandle
    {
        std::uint64_t _offset = 0;
        std::uint64_t _size = 0; // the requested bytes plus 64
        std::int64_t _lockState = 0;
        UsedList::iterator _iter;
    };

    static char* dataAddress(char* base, std::uint64_t offset);
    void compact();

    LockableMemoryHandle* _poolBlock = nullptr;
    std::uint64_t _capacity;
    std::uint64_t _freePtrOffset = 0;
    UsedList _usedList;
    // Last region of the gap-free run that starts at offset 0; end() when that run is empty.
    UsedList::iterator _compactAreaItr;
    std::uint64_t _holeBytes = 0;
    bool _needsCompaction = false;
    std::int64_t _lockCount = 0;
    char* _lockedBase = nullptr;
};

// A list of fixed pools of one size, first fit over the pools, a new pool when none has room.
class GrowablePoolLockableMemory : public StackedLockableMemoryAllocator
{
public:
    GrowablePoolLockableMemory(LockableMemoryAllocatorPtr parent, std::uint64_t poolSize = 0x400000);
    ~GrowablePoolLockableMemory() override;

    LockableMemoryHandle* allocate(std::uint64_t numBytes) override;
    void free(LockableMemoryHandle* handle) override;
    void* lock(LockableMemoryHandle* handle, bool forReading) override;
    void unlock(LockableMemoryHandle* handle) override;
    std::uint64_t residentSize(LockableMemoryHandle* handle) override;

    std::size_t poolCount();

private:
    using Pools = std::list<std::unique_ptr<SimpleFitFixedPoolLockableMemory>>;
    struct MemoryHandle : LockableMemoryHandle
    {
        LockableMemoryHandle* _poolHandle;
        Pools::iterator _pool;
    };

    sync::Mutex _mutex;
    Pools _pools;
    std::uint64_t _poolSize;
};

} // namespace oru::memory
