#pragma once
// Lockable blocks in the paging memory manager, and the object that owns that manager's
// lifetime and settings and frees memory when an allocation fails anywhere in the process.

#include <cstdint>

#include "memory/LockableMemory.h"
#include "memory/NewHandler.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::memorymanager {
struct MemoryObject;
}

namespace oru::imaging {

namespace internal {

class MemoryManagerInitializer : public memory::NewHandler
{
public:
    // The one live initializer, created (with the paging memory manager) when none is alive.
    static util::SharedPtr<MemoryManagerInitializer> instance();

    MemoryManagerInitializer();
    ~MemoryManagerInitializer() override;

    // Evicts down to the clear target and lowers it by 32 MB; throws std::bad_alloc once the
    // target is below 32 MB.
    void handle() override;

    void setPhysicalLimit(std::uint64_t megabytes);
    void setSwapFolder(const text::FastString& path);
    static void printStatistics();

    // Process-wide settings, in megabytes; they survive the initializer.
    static std::uint64_t physicalLimit();
    static std::uint64_t reserveLimit();
    static std::uint64_t clearTarget();
    static void setClearTarget(std::uint64_t megabytes);
};

} // namespace internal

class ManagedMemoryAllocator : public memory::LockableMemoryAllocator
{
public:
    ManagedMemoryAllocator();
    ~ManagedMemoryAllocator() override;

    memory::LockableMemoryHandle* allocate(std::uint64_t numBytes) override;
    void free(memory::LockableMemoryHandle* handle) override;
    // Retries through the process's new handlers while memory can be freed; null when the
    // block has never been written and is locked for reading.
    void* lock(memory::LockableMemoryHandle* handle, bool forReading) override;
    void unlock(memory::LockableMemoryHandle* handle) override;
    std::uint64_t residentSize(memory::LockableMemoryHandle* handle) override;

    // The block's content changed under a read lock: its swap copy is stale.
    void markWritten(memory::LockableMemoryHandle* handle);

    struct MemoryHandle : memory::LockableMemoryHandle
    {
        memorymanager::MemoryObject* _mManagerHandle = nullptr;
        std::uint64_t _size = 0;
    };

private:
    static MemoryHandle* checked(memory::LockableMemoryHandle* handle);

    util::SharedPtr<internal::MemoryManagerInitializer> _initializer;
};

} // namespace oru::imaging
