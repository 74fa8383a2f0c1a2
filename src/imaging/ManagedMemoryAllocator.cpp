/*
 * Serves lockable blocks from the nm paging manager and answers failed allocations by evicting
 * unlocked blocks step by step. Allocators share one initializer, whose constructor sets the
 * manager's memory limit and whose destructor releases the manager once the last allocator lets
 * go. The clear target links the two classes: allocate evicts down to it and resets it to the
 * reserve limit on success, while handle lowers it until nothing more can be gained. A failing
 * lock reaches the registered handlers through NewHandler::freeMemory and then tries again. The
 * limits are process-wide atomics, so they can be read and changed without the instance mutex.
 */
#include "imaging/ManagedMemoryAllocator.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <new>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "memorymanager/CacheManager.h"

namespace oru::imaging {

using namespace memorymanager;

namespace internal {

namespace {

std::atomic<std::uint64_t> g_physicalLimit{512};
// Megabytes taken off the clear target by one call of handle, and the distance of the reserve
// limit below the physical limit.
constexpr std::uint64_t kStep = 32;
std::atomic<std::uint64_t> g_reserveLimit{0};
std::atomic<std::uint64_t> g_clearTarget{0};

// Covers lookup and creation together, so two threads asking at once cannot both construct an
// initializer. The weak reference does not keep the object alive; the allocators do.
std::mutex g_instanceMutex;
util::WeakPtr<MemoryManagerInitializer> g_instance;

} // namespace

util::SharedPtr<MemoryManagerInitializer> MemoryManagerInitializer::instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    util::SharedPtr<MemoryManagerInitializer> p = g_instance.lock();
    if (!p) {
        p = util::SharedPtr<MemoryManagerInitializer>(new MemoryManagerInitializer);
        g_instance = p;
    }
    return p;
}

MemoryManagerInitializer::MemoryManagerInitializer() : memory::NewHandler(true)
{
    // Applies the stored limit, 512 MB unless changed, because a later initializer must take over
    // a setting made through an earlier one.
    nmSetMemoryLimit(static_cast<std::uint32_t>(g_physicalLimit.load()));
}

MemoryManagerInitializer::~MemoryManagerInitializer()
{
    nmStatistics s{};
    nmGetStatistics(&s);
    // The manager is released only when it holds no objects, since remaining handles still refer
    // to it. Disk space is counted in units of 512 bytes: 2048 units are logged as 1 MB.
    if (s.memoryObjectCount != 0) {
        ORU_LOG(debug::LogError,
                "Unable to release MemoryManager as %* objects (%* MB, %* MB on disk) are still held") %
            s.memoryObjectCount % (static_cast<double>(s.memoryAllocated) / 1048576.0) %
            (static_cast<double>(s.discAllocated) * 512.0 / 1048576.0);
        ORU_ASSERT(false);
    } else {
        nmRelease();
    }
}

void MemoryManagerInitializer::handle()
{
    // With a target of 64, the first two calls evict to 64 and to 32 and return; the third finds
    // 0, evicts to 1 and throws. Returning normally tells the caller to repeat its allocation, and
    // the throw ends the retries.
    const std::uint64_t t = std::max<std::uint64_t>(g_clearTarget.load(), 1);
    nmClearUnlocked(static_cast<std::uint32_t>(t));
    ORU_LOG(debug::LogDebug, "bad_alloc: nmClearUnlocked ( %* ) called") % t;
    const std::uint64_t target = g_clearTarget.load();
    if (target >= kStep) {
        g_clearTarget.store(target - kStep);
        return;
    }
    throw std::bad_alloc();
}

void MemoryManagerInitializer::setPhysicalLimit(std::uint64_t megabytes)
{
    // A limit of 1024 gives a reserve limit of 992 and a clear target of 1024. The target falls to
    // 992 with the next successful allocation.
    g_physicalLimit.store(megabytes);
    g_reserveLimit.store(megabytes - kStep);
    g_clearTarget.store(megabytes);
    nmSetMemoryLimit(static_cast<std::uint32_t>(megabytes));
    ORU_LOG(debug::LogDebug, "Memory manager physical limit set to: %* mb") % megabytes;
}

void MemoryManagerInitializer::setSwapFolder(const text::FastString& path)
{
    nmSetSwapPath(path.toStdString().c_str());
    ORU_LOG(debug::LogDebug, "Swap path set to %*") % path;
}

void MemoryManagerInitializer::printStatistics()
{
    nmStatistics s{};
    nmGetStatistics(&s);
    ORU_LOG(debug::LogDebug, "Memory manager internal statistics:");
    ORU_LOG(debug::LogDebug,
            "memory object count: %* page size: %* memory limit: %* memory allocated: %* disc "
            "allocated: %* read operations: %* write operations: %* locked memory: %* (mb)") %
        s.memoryObjectCount % s.pageSize % s.memoryLimit % s.memoryAllocated % s.discAllocated %
        s.readOperations % s.writeOperations % (static_cast<double>(nmGetLockedBytes()) / 1048576.0);
}

std::uint64_t MemoryManagerInitializer::physicalLimit()
{
    return g_physicalLimit.load();
}
std::uint64_t MemoryManagerInitializer::reserveLimit()
{
    return g_reserveLimit.load();
}
std::uint64_t MemoryManagerInitializer::clearTarget()
{
    return g_clearTarget.load();
}
void MemoryManagerInitializer::setClearTarget(std::uint64_t megabytes)
{
    g_clearTarget.store(megabytes);
}

} // namespace internal

namespace {
// Another handler that keeps reporting success must not hold a lock in this loop for ever.
constexpr int kMaxLockRetries = 64;
// Flat cost residentSize reports for a block, whether or not its pixels are in memory.
constexpr std::uint64_t kHandleBytes = 24;
} // namespace

ManagedMemoryAllocator::ManagedMemoryAllocator()
    : _initializer(internal::MemoryManagerInitializer::instance())
{
    ORU_ASSERT(_initializer);
}

ManagedMemoryAllocator::~ManagedMemoryAllocator() = default;

ManagedMemoryAllocator::MemoryHandle* ManagedMemoryAllocator::checked(memory::LockableMemoryHandle* handle)
{
    // Yields null for a handle of another type, so callers test the result before they pass
    // anything to the manager.
    auto* h = dynamic_cast<MemoryHandle*>(handle);
    ORU_ASSERT(dynamic_cast<MemoryHandle*>(handle) != 0);
    return h;
}

memory::LockableMemoryHandle* ManagedMemoryAllocator::allocate(std::uint64_t numBytes)
{
    auto* h = new MemoryHandle;
    nmClearUnlocked(static_cast<std::uint32_t>(internal::MemoryManagerInitializer::clearTarget()));
    nmError code;
    // nmAlloc takes a 32-bit size. A request of 4294967296 bytes would become 0 in the cast and
    // return a far too small block, so it is refused here.
    if (numBytes <= std::numeric_limits<std::uint32_t>::max()) {
        code = nmAlloc(static_cast<std::uint32_t>(numBytes), 0, &h->_mManagerHandle,
                       "oru::imaging::ManagedImageData");
        if (code == NM_SUCCESS) {
            // From now on keep the reserve free ahead of each new block.
            internal::MemoryManagerInitializer::setClearTarget(
                internal::MemoryManagerInitializer::reserveLimit());
            h->_size = numBytes;
            return h;
        }
    } else {
        ORU_LOG(debug::LogDebug,
                "ManagedMemoryAllocator::alloc(): Overflow occurred, trying to allocate %* bytes") %
            numBytes;
        code = NM_INVALID_PARAMETER;
    }
    ORU_LOG(debug::LogDebug, "Memory manager error: could not allocate the required space (%*)") % code;
    internal::MemoryManagerInitializer::printStatistics();
    // No caller has seen this handle yet, so it is deleted here, and failure is reported as null.
    delete h;
    return nullptr;
}

void ManagedMemoryAllocator::free(memory::LockableMemoryHandle* handle)
{
    if (!ORU_VERIFY(handle))
        return;
    MemoryHandle* h = checked(handle);
    if (h) {
        const nmError code = nmFree(h->_mManagerHandle);
        if (code != NM_SUCCESS) {
            ORU_LOG(debug::LogDebug, "Memory manager error: could not free image buffer: %* (error = %*)!") %
                static_cast<const void*>(h->_mManagerHandle) % code;
            internal::MemoryManagerInitializer::printStatistics();
        }
    }
    // The handle object goes even when nmFree reports an error, so the caller's pointer is dead
    // after this call either way.
    delete handle;
}

void* ManagedMemoryAllocator::lock(memory::LockableMemoryHandle* handle, bool forReading)
{
    MemoryHandle* h = checked(handle);
    if (!h || !ORU_VERIFY(h->_mManagerHandle))
        return nullptr;
    // At most 65 lock attempts are made, with a call for more memory after each of the first 64
    // failures.
    for (int attempt = 0;; ++attempt) {
        void* address = nullptr;
        const nmError code = nmLock(h->_mManagerHandle, forReading ? NM_LOCK_READ : NM_LOCK_WRITE, &address);
        if (code == NM_SUCCESS)
            return address;
        ORU_LOG(debug::LogError, "FAILED TO LOCK DATA: %*") % nmErrorName(code);
        // Freeing memory cannot supply content that was never written, so this case gives up
        // without a retry.
        if (forReading && code == NM_OBJECT_CLEARED) {
            ORU_LOG(debug::LogError, "Memory manager could not lock the handle: the memory has never been "
                                     "written to (handle ptr %*)") %
                static_cast<const void*>(h);
            return nullptr;
        }
        if (attempt >= kMaxLockRetries || !memory::NewHandler::freeMemory()) {
            ORU_LOG(debug::LogError, "Memory manager could not lock the handle");
            internal::MemoryManagerInitializer::printStatistics();
            return nullptr;
        }
        ORU_LOG(debug::LogDebug, "ImageMemoryManager::lock: Called new handler");
    }
}

void ManagedMemoryAllocator::unlock(memory::LockableMemoryHandle* handle)
{
    MemoryHandle* h = checked(handle);
    if (!h || !ORU_VERIFY(h->_mManagerHandle))
        return;
    const nmError code = nmUnlock(h->_mManagerHandle);
    if (code != NM_SUCCESS) {
        ORU_LOG(debug::LogDebug, "Memory manager error: could not unlock image buffer: %* (error = %*)!") %
            static_cast<const void*>(h->_mManagerHandle) % code;
        internal::MemoryManagerInitializer::printStatistics();
        ORU_ASSERT(false);
    }
}

std::uint64_t ManagedMemoryAllocator::residentSize(memory::LockableMemoryHandle* handle)
{
    MemoryHandle* h = checked(handle);
    if (!h || !h->_mManagerHandle)
        return kHandleBytes;
    // A block of 1048576 bytes counts as 1048600 while it is in memory and as 24 once it is paged
    // out.
    const nmError status = nmGetStatus(h->_mManagerHandle);
    if (status == NM_OBJECT_IN_MEMORY)
        return h->_size + kHandleBytes;
    ORU_ASSERT(status != NM_OBJECT_CLEARED);
    return kHandleBytes;
}

void ManagedMemoryAllocator::markWritten(memory::LockableMemoryHandle* handle)
{
    if (MemoryHandle* h = checked(handle); h && h->_mManagerHandle)
        nmMarkWritten(h->_mManagerHandle);
}

} // namespace oru::imaging
