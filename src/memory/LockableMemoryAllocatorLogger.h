#pragma once
// Diagnostic layer over another allocator: logs every operation with running totals.

#include "memory/LockableMemory.h"
#include "text/FastString.h"

#include <string>

namespace oru::memory {

class LockableMemoryAllocatorLogger : public StackedLockableMemoryAllocator
{
public:
    // name goes in front of every message; withUnits prints sizes as "1.5MB" instead of bytes.
    LockableMemoryAllocatorLogger(LockableMemoryAllocatorPtr parent, const text::FastString& name,
                                  bool withUnits = false);

    LockableMemoryHandle* allocate(std::uint64_t numBytes) override;
    void free(LockableMemoryHandle* handle) override;
    void* lock(LockableMemoryHandle* handle, bool forReading) override;
    void unlock(LockableMemoryHandle* handle) override;
    std::uint64_t residentSize(LockableMemoryHandle* handle) override;

    std::uint64_t totalBytes();
    std::uint64_t totalLocked();

    // "512B", "1.5KB", ... dividing by 1024 while the quotient stays at least 1.
    static std::string sizeWithUnits(std::uint64_t bytes);

private:
    struct MemoryHandle : StackedMemoryHandle
    {
        MemoryHandle(LockableMemoryHandle* parentHandle, std::uint64_t size)
            : StackedMemoryHandle(parentHandle), _size(size)
        {
        }
        std::uint64_t _size;
    };

    std::string sizeText(std::uint64_t bytes) const;
    void report(const char* operation, std::uint64_t bytes); // caller holds _mutex

    sync::Mutex _mutex;
    std::uint64_t _totalBytes = 0;
    std::uint64_t _totalLocked = 0;
    text::FastString _name;
    bool _withUnits;
};

} // namespace oru::memory
