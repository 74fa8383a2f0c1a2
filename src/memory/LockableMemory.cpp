/*
 * Serves lockable blocks from the ordinary heap, one array per handle. Blocks never move, so
 * locking only checks and updates the handle's state under the allocator's mutex and returns the
 * array's address.
 */
#include "memory/LockableMemory.h"

#include <new>

namespace oru::memory {

LockableMemoryHandle* SystemHeapMemoryAllocator::allocate(std::uint64_t numBytes)
{
    MemoryHandle* handle = new (std::nothrow) MemoryHandle;
    if (!handle)
        return nullptr;
    // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the size
    // and yield too small a block.
    if (numBytes > SIZE_MAX) {
        delete handle;
        return nullptr;
    }
    // The bytes are uninitialised. A request for zero bytes still yields a non-null pointer and so
    // succeeds.
    handle->_data = new (std::nothrow) char[static_cast<std::size_t>(numBytes)];
    if (!handle->_data) {
        delete handle;
        return nullptr;
    }
    handle->_size = numBytes;
    return handle;
}

void SystemHeapMemoryAllocator::free(LockableMemoryHandle* handle)
{
    delete static_cast<MemoryHandle*>(handle);
}

void* SystemHeapMemoryAllocator::lock(LockableMemoryHandle* handle, bool forReading)
{
    MemoryHandle* h = static_cast<MemoryHandle*>(handle);
    sync::ScopedLock guard(_mutex);
    // A held write lock refuses readers and writers alike; the call does not wait for its release.
    if (h->_lockState == -1) {
        ORU_ASSERT(false);
        return nullptr;
    }
    // A write lock is granted over readers: the state only records the latest kind.
    h->_lockState = forReading ? h->_lockState + 1 : -1;
    return h->_data;
}

void SystemHeapMemoryAllocator::unlock(LockableMemoryHandle* handle)
{
    MemoryHandle* h = static_cast<MemoryHandle*>(handle);
    sync::ScopedLock guard(_mutex);
    if (h->_lockState == -1)
        h->_lockState = 0;
    else
        --h->_lockState;
}

std::uint64_t SystemHeapMemoryAllocator::residentSize(LockableMemoryHandle* handle)
{
    return sizeof(MemoryHandle) + static_cast<MemoryHandle*>(handle)->_size;
}

} // namespace oru::memory
