#pragma once
// Lockable memory: a client may touch a block's bytes only between lock and unlock, which lets an
// allocator move, page out or compact the block while it is unlocked.

#include "sync/Mutex.h"
#include "util/SharedPtr.h"

#include <cstddef>
#include <cstdint>

namespace oru::memory {

class LockableMemoryHandle
{
public:
    virtual ~LockableMemoryHandle() = default;
};

// Each allocator accepts only the handles it made. Every successful lock is paired with one
// unlock; the address is not used after unlock; a locked handle is never freed.
class LockableMemoryAllocator
{
public:
    virtual ~LockableMemoryAllocator() = default;
    // Null when the memory cannot be had.
    virtual LockableMemoryHandle* allocate(std::uint64_t numBytes) = 0;
    // Releases the block and deletes the handle.
    virtual void free(LockableMemoryHandle* handle) = 0;
    // forReading: a shared read lock; otherwise a write lock. Null on failure.
    virtual void* lock(LockableMemoryHandle* handle, bool forReading) = 0;
    virtual void unlock(LockableMemoryHandle* handle) = 0;
    // Bytes the handle occupies in memory now: its record, plus the block when resident.
    virtual std::uint64_t residentSize(LockableMemoryHandle* handle) = 0;
};

using LockableMemoryAllocatorPtr = util::SharedPtr<LockableMemoryAllocator>;

class StackedLockableMemoryAllocator : public LockableMemoryAllocator
{
public:
    explicit StackedLockableMemoryAllocator(LockableMemoryAllocatorPtr parent) : _parent(std::move(parent)) {}
    const LockableMemoryAllocatorPtr& parent() const { return _parent; }

protected:
    struct StackedMemoryHandle : LockableMemoryHandle
    {
        explicit StackedMemoryHandle(LockableMemoryHandle* parentHandle) : _parentHandle(parentHandle) {}
        LockableMemoryHandle* _parentHandle;
    };

    LockableMemoryAllocatorPtr _parent;
};

// Plain heap arrays, always resident.
class SystemHeapMemoryAllocator : public LockableMemoryAllocator
{
public:
    LockableMemoryHandle* allocate(std::uint64_t numBytes) override;
    void free(LockableMemoryHandle* handle) override;
    void* lock(LockableMemoryHandle* handle, bool forReading) override;
    void unlock(LockableMemoryHandle* handle) override;
    std::uint64_t residentSize(LockableMemoryHandle* handle) override;

private:
    struct MemoryHandle : LockableMemoryHandle
    {
        char* _data = nullptr;
        std::uint64_t _size = 0;
        // 0 unlocked, n > 0 held by n readers, -1 held by one writer.
        std::int64_t _lockState = 0;
        ~MemoryHandle() override { delete[] _data; }
    };

    sync::Mutex _mutex;
};

} // namespace oru::memory
