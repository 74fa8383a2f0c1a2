/*
 * Wraps a parent allocator: each request is forwarded to it, and successful operations are logged
 * with running totals of allocated and locked bytes. The caller gets this layer's own handle,
 * which holds the parent's handle and the requested size, so later calls know how much to add or
 * subtract. One mutex guards both totals and keeps the logged figures consistent with the
 * operation they follow.
 */
#include "memory/LockableMemoryAllocatorLogger.h"

#include "debug/Log.h"

#include <cstdio>
#include <new>

namespace oru::memory {

LockableMemoryAllocatorLogger::LockableMemoryAllocatorLogger(LockableMemoryAllocatorPtr parent,
                                                             const text::FastString& name, bool withUnits)
    : StackedLockableMemoryAllocator(std::move(parent)), _name(name.data(), name.length()),
      _withUnits(withUnits)
{
}

std::string LockableMemoryAllocatorLogger::sizeWithUnits(std::uint64_t bytes)
{
    // 1572864 bytes become 1536, then 1.5, and print as "1.5MB". PB is the last unit, so larger
    // values keep growing there instead of running past the table.
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (unit + 1 < sizeof units / sizeof units[0] && value / 1024.0 >= 1.0) {
        value /= 1024.0;
        ++unit;
    }
    char text[64];
    // %g keeps six significant digits and drops trailing zeros, so 1024 bytes print as "1KB".
    std::snprintf(text, sizeof text, "%g%s", value, units[unit]);
    return text;
}

std::string LockableMemoryAllocatorLogger::sizeText(std::uint64_t bytes) const
{
    return _withUnits ? sizeWithUnits(bytes) : std::to_string(bytes);
}

// Prints the totals as they stand, so callers update them first.
void LockableMemoryAllocatorLogger::report(const char* operation, std::uint64_t bytes)
{
    ORU_LOG(debug::LogDebug, "%*%*: %*, total: %*, locked: %*") % _name % operation % sizeText(bytes) %
        sizeText(_totalBytes) % sizeText(_totalLocked);
}

LockableMemoryHandle* LockableMemoryAllocatorLogger::allocate(std::uint64_t numBytes)
{
    // The own handle comes first: if it cannot be had, there is no parent block to give back. Its
    // parent handle is filled in below.
    MemoryHandle* handle = new (std::nothrow) MemoryHandle(nullptr, numBytes);
    if (!handle) {
        ORU_LOG(debug::LogDebug, "%*Failed to allocate %* bytes, creation of own handle failed") % _name %
            sizeText(numBytes);
        return nullptr;
    }
    handle->_parentHandle = _parent->allocate(numBytes);
    if (!handle->_parentHandle) {
        ORU_LOG(debug::LogDebug, "%*Failed to allocate %* bytes.") % _name % sizeText(numBytes);
        delete handle;
        return nullptr;
    }
    // Taken only after the parent has succeeded, so failed requests never touch the totals and the
    // parent's allocation runs outside this mutex.
    sync::ScopedLock guard(_mutex);
    _totalBytes += numBytes;
    report("Allocated bytes", numBytes);
    return handle;
}

void LockableMemoryAllocatorLogger::free(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* memHandle = static_cast<MemoryHandle*>(lockableHandle);
    sync::ScopedLock guard(_mutex);
    ORU_ASSERT(memHandle->_size <= _totalBytes);
    _parent->free(memHandle->_parentHandle);
    _totalBytes -= memHandle->_size;
    report("Freed bytes", memHandle->_size);
    // Deleted last, because its parent handle and size are still read above.
    delete memHandle;
}

void* LockableMemoryAllocatorLogger::lock(LockableMemoryHandle* lockableHandle, bool forReading)
{
    MemoryHandle* memHandle = static_cast<MemoryHandle*>(lockableHandle);
    void* data = _parent->lock(memHandle->_parentHandle, forReading);
    if (data) {
        sync::ScopedLock guard(_mutex);
        // Counts locks rather than distinct blocks: a 100-byte block locked by two readers adds
        // 200, and each unlock takes 100 off again.
        _totalLocked += memHandle->_size;
        report(forReading ? "Locked bytes for reading" : "Locked bytes for writing", memHandle->_size);
    }
    return data;
}

void LockableMemoryAllocatorLogger::unlock(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* memHandle = static_cast<MemoryHandle*>(lockableHandle);
    sync::ScopedLock guard(_mutex);
    ORU_ASSERT(memHandle->_size <= _totalLocked);
    _parent->unlock(memHandle->_parentHandle);
    _totalLocked -= memHandle->_size;
    report("Unlocked bytes", memHandle->_size);
}

std::uint64_t LockableMemoryAllocatorLogger::residentSize(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* memHandle = static_cast<MemoryHandle*>(lockableHandle);
    // Each layer adds its own record to what the layer below reports, so stacked allocators sum up
    // correctly. The logged totals, in contrast, count only requested bytes.
    return _parent->residentSize(memHandle->_parentHandle) + sizeof(MemoryHandle);
}

std::uint64_t LockableMemoryAllocatorLogger::totalBytes()
{
    sync::ScopedLock guard(_mutex);
    return _totalBytes;
}

std::uint64_t LockableMemoryAllocatorLogger::totalLocked()
{
    sync::ScopedLock guard(_mutex);
    return _totalLocked;
}

} // namespace oru::memory
