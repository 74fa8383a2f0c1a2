/*
 * Hands out lockable blocks of image memory from an allocator stack that is built on first use.
 * The process-wide state sits in one Front: g_frontMutex guards the pointer to it, and its own
 * mutex guards setup and replacement of the allocator. A custom allocator has to be set before the
 * first use, and releaseImageMemory() belongs after the last. The functions without an allocator
 * argument fetch the shared one and forward to those that take it.
 */
#include "imaging/ManagedImageData.h"

#include <mutex>

#include "assert/Assert.h"
#include "imaging/ManagedMemoryAllocator.h"
#include "imaging/ManagedMemorySwitch.h"
#include "memory/PooledLockableMemory.h"
#include "memory/SwitchedLockableMemoryAllocator.h"
#include "text/FastString.h"

namespace oru::imaging {

namespace {

using Switched = memory::SwitchedLockableMemoryAllocator<memory::ChooseAllocator>;

// Equals 4 * 1024 * 1024.
constexpr std::uint64_t kPoolSize = 4194304;

// somethingWasAllocated is set as soon as the allocator is handed out, even if no block is
// requested from it.
struct Front
{
    std::mutex mutex;
    bool somethingWasAllocated = false;
    util::SharedPtr<memory::LockableMemoryAllocator> allocator;
    util::SharedPtr<internal::MemoryManagerInitializer> memoryManager;
};

std::mutex g_frontMutex;
// A plain pointer, so nothing is destroyed at program exit; releaseImageMemory() deletes it.
Front* g_front = nullptr;

// The reference is used after g_frontMutex is free, so releaseImageMemory() must not run while
// another thread is inside these functions.
Front& front()
{
    std::lock_guard<std::mutex> lock(g_frontMutex);
    if (!g_front)
        g_front = new Front;
    return *g_front;
}

// Builds the allocator stack once; the caller holds the front's mutex.
void setUpLocked(Front& f)
{
    // An allocator set by the caller also ends here, and the default stack is then not built.
    if (f.allocator)
        return;
    if (!f.memoryManager)
        f.memoryManager = internal::MemoryManagerInitializer::instance();
    util::SharedPtr<memory::LockableMemoryAllocator> parent;
    if (isManagedMemoryEnabled())
        parent = util::SharedPtr<memory::LockableMemoryAllocator>(new ManagedMemoryAllocator);
    else
        parent = util::SharedPtr<memory::LockableMemoryAllocator>(new memory::SystemHeapMemoryAllocator);
    util::SharedPtr<memory::LockableMemoryAllocator> pool(
        new memory::GrowablePoolLockableMemory(parent, kPoolSize));
    // The switch gets both: the parent for direct blocks and the pool, which itself draws on the
    // same parent.
    f.allocator = util::SharedPtr<memory::LockableMemoryAllocator>(new Switched(parent, pool));
}

// The allocator for one call, set up on first use; marks that memory has been handed out.
util::SharedPtr<memory::LockableMemoryAllocator> allocatorForUse()
{
    Front& f = front();
    std::lock_guard<std::mutex> lock(f.mutex);
    setUpLocked(f);
    f.somethingWasAllocated = true;
    return f.allocator;
}

// Builds the stack but does not mark it as used, so setting a limit or swap folder does not rule
// out a custom allocator later.
util::SharedPtr<internal::MemoryManagerInitializer> initializer()
{
    Front& f = front();
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        setUpLocked(f);
    }
    return internal::MemoryManagerInitializer::instance();
}

} // namespace

util::SharedPtr<memory::LockableMemoryAllocator> imageMemoryAllocator()
{
    return allocatorForUse();
}

// Turns std::bad_alloc into a null result, which callers must check; other exceptions pass
// through.
memory::LockableMemoryHandle* allocImageMemory(memory::LockableMemoryAllocator* allocator, std::uint64_t size)
{
    try {
        return allocator->allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* lockImageMemory(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle,
                      std::uint8_t mode)
{
    // Mode 0 passes false, and other values such as 1 or 2 pass true.
    return allocator->lock(handle, mode != 0);
}

void unlockImageMemory(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle)
{
    allocator->unlock(handle);
}

void freeImageMemory(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle)
{
    allocator->free(handle);
}

void markImageMemoryWritten(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle)
{
    // Pool blocks need nothing: their pool block is always locked for writing.
    auto* switched = dynamic_cast<Switched*>(allocator);
    memory::LockableMemoryHandle* inner = nullptr;
    // Handles from the switch wrap another allocator's handle, so the real holder and its inner
    // handle are looked up first.
    memory::LockableMemoryAllocator* holder = switched ? switched->holderOf(handle, &inner) : allocator;
    if (!switched)
        inner = handle;
    // Only the managed allocator keeps a written mark; for other holders the call does nothing.
    if (auto* managed = dynamic_cast<ManagedMemoryAllocator*>(holder))
        managed->markWritten(inner);
}

memory::LockableMemoryHandle* allocImageMemory(std::uint64_t size)
{
    // The temporary shared pointer lives until the full expression ends, so the allocator stays
    // alive during the call.
    return allocImageMemory(allocatorForUse().get(), size);
}

void* lockImageMemory(memory::LockableMemoryHandle* handle, std::uint8_t mode)
{
    return lockImageMemory(allocatorForUse().get(), handle, mode);
}

void unlockImageMemory(memory::LockableMemoryHandle* handle)
{
    unlockImageMemory(allocatorForUse().get(), handle);
}

void freeImageMemory(memory::LockableMemoryHandle* handle)
{
    // The handle must come from the shared allocator. That one cannot be swapped after its first
    // use, so matching calls reach the same object until release.
    freeImageMemory(allocatorForUse().get(), handle);
}

void markImageMemoryWritten(memory::LockableMemoryHandle* handle)
{
    markImageMemoryWritten(allocatorForUse().get(), handle);
}

void setImageMemoryPhysicalLimit(std::uint64_t megabytes)
{
    initializer()->setPhysicalLimit(megabytes);
}

void setImageMemorySwapFolder(const text::FastString& path)
{
    initializer()->setSwapFolder(path);
}

void setImageMemoryAllocator(const util::SharedPtr<memory::LockableMemoryAllocator>& allocator)
{
    Front& f = front();
    std::lock_guard<std::mutex> lock(f.mutex);
    const bool _somethingWasAllocated = f.somethingWasAllocated; // named for the check's text
    if (_somethingWasAllocated) {
        ORU_ASSERT_MSG(!_somethingWasAllocated,
                       "The allocator may only be set, if nothing was allocated, yet.");
        // The refused call leaves the present allocator in place.
        return;
    }
    // Also replaces a default stack that exists but is unused. An empty pointer makes the next use
    // build the default stack.
    f.allocator = allocator;
}

void releaseImageMemory()
{
    ORU_LOG(debug::LogDebug, "Releasing ImageMemoryManager ressources");
    std::lock_guard<std::mutex> lock(g_frontMutex);
    if (!g_front)
        return;
    // Goes first, so that references the stack may hold are gone before the uniqueness check.
    g_front->allocator.reset();
    util::SharedPtr<internal::MemoryManagerInitializer>& _memoryManager = g_front->memoryManager;
    ORU_ASSERT_MSG(!_memoryManager || _memoryManager.unique(), "No further references should be held by now");
    _memoryManager.reset();
    // The next use creates a new Front with a cleared flag, so a custom allocator can be set
    // again.
    delete g_front;
    g_front = nullptr;
}

} // namespace oru::imaging
