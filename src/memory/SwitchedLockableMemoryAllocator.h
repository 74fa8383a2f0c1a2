#pragma once
// An allocator that sends each block either to its parent or to a second allocator by a fixed
// rule on the block's size. The image memory uses it to keep small and unevenly sized blocks in
// pools while whole blocks go to the paging memory manager.

#include <cstdint>

#include "assert/Assert.h"
#include "memory/LockableMemory.h"

namespace oru::memory {

// Pool 2 (the second allocator) takes a block when more than a fifth of it would be left over
// in a 64 KiB granule: sizes 1-65,535, 81,921-131,071, 163,841-196,607 and 245,761-262,143.
// Everything else, size 0 included, goes to pool 1 (the parent).
struct ChooseAllocator
{
    int operator()(std::uint64_t size) const
    {
        const double r = static_cast<double>(size % 65536) / static_cast<double>(size);
        return r > 0.2 ? 2 : 1; // 0 / 0 is not a number and compares false
    }
};

template <class Choose> class SwitchedLockableMemoryAllocator : public StackedLockableMemoryAllocator
{
public:
    SwitchedLockableMemoryAllocator(LockableMemoryAllocatorPtr parent, LockableMemoryAllocatorPtr second)
        : StackedLockableMemoryAllocator(std::move(parent)), _second(std::move(second))
    {
    }

    ~SwitchedLockableMemoryAllocator() override
    {
        _second.reset();
        _parent.reset();
    }

    LockableMemoryHandle* allocate(std::uint64_t numBytes) override
    {
        const int pool = Choose()(numBytes);
        LockableMemoryHandle* inner = (pool == 2 ? _second : _parent)->allocate(numBytes);
        if (!inner)
            return nullptr;
        return new MemoryHandle(inner, pool);
    }

    void free(LockableMemoryHandle* handle) override
    {
        MemoryHandle* h = checked(handle);
        if (!h)
            return;
        chosen(h)->free(h->_parentHandle);
        delete h;
    }

    void* lock(LockableMemoryHandle* handle, bool forReading) override
    {
        MemoryHandle* h = checked(handle);
        return h ? chosen(h)->lock(h->_parentHandle, forReading) : nullptr;
    }

    void unlock(LockableMemoryHandle* handle) override
    {
        if (MemoryHandle* h = checked(handle))
            chosen(h)->unlock(h->_parentHandle);
    }

    std::uint64_t residentSize(LockableMemoryHandle* handle) override
    {
        MemoryHandle* h = checked(handle);
        return h ? chosen(h)->residentSize(h->_parentHandle) : 0;
    }

    // The allocator and handle that actually hold a block, for calls that only the holder knows.
    LockableMemoryAllocator* holderOf(LockableMemoryHandle* handle, LockableMemoryHandle** inner)
    {
        MemoryHandle* h = checked(handle);
        if (!h)
            return nullptr;
        *inner = h->_parentHandle;
        return chosen(h);
    }

    const LockableMemoryAllocatorPtr& second() const { return _second; }

private:
    struct MemoryHandle : StackedMemoryHandle
    {
        MemoryHandle(LockableMemoryHandle* inner, std::int64_t pool) : StackedMemoryHandle(inner), _pool(pool)
        {
        }
        std::int64_t _pool; // 1 the parent holds the block, 2 the second allocator
    };

    static MemoryHandle* checked(LockableMemoryHandle* handle)
    {
        auto* h = dynamic_cast<MemoryHandle*>(handle);
        ORU_ASSERT(dynamic_cast<MemoryHandle*>(handle) != 0);
        return h;
    }

    LockableMemoryAllocator* chosen(MemoryHandle* h) const
    {
        if (h->_pool == 2)
            return _second.get();
        ORU_ASSERT(h->_pool == 1);
        return _parent.get();
    }

    LockableMemoryAllocatorPtr _second;
};

} // namespace oru::memory
