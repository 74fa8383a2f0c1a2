/*
 * Packs many small blocks into large blocks borrowed from a parent allocator. The growable pool
 * pairs each inner handle with the list position of the pool that holds it and forwards calls
 * under its mutex; the fixed pool does no locking of its own. A fixed pool locks its parent block
 * with the first locked region and unlocks it with the last, so a data address holds only while
 * its region is locked. Freeing leaves holes, which are closed when no region is locked: at once
 * in free, or later in the unlock that ends the last lock.
 */
#include "memory/PooledLockableMemory.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <cstring>
#include <new>

namespace oru::memory {

namespace {
constexpr std::uint64_t regionAlignment = 64;
}

// ---- SimpleFitFixedPoolLockableMemory ----

SimpleFitFixedPoolLockableMemory::SimpleFitFixedPoolLockableMemory(LockableMemoryAllocatorPtr parent,
                                                                   std::uint64_t capacity)
    : StackedLockableMemoryAllocator(std::move(parent)), _capacity(capacity), _compactAreaItr(_usedList.end())
{
    // A failed parent allocation is kept as a null block instead of leaving the constructor:
    // hasBlock() then answers false and allocate returns null.
    try {
        _poolBlock = _parent->allocate(capacity);
    } catch (const std::bad_alloc&) {
        _poolBlock = nullptr;
    }
}

SimpleFitFixedPoolLockableMemory::~SimpleFitFixedPoolLockableMemory()
{
    // Handles still alive belong to their clients; the block goes back regardless.
    ORU_ASSERT(_freePtrOffset == 0 && _usedList.empty());
    if (_poolBlock)
        _parent->free(_poolBlock);
}

// Rounds up the real address, not the offset, because the parent's base need not be aligned. With
// base 0x1008, offset 0 gives 0x1040 and offset 164 gives 0x10C0. The shift is at most 63 bytes,
// which the 64 extra bytes in a region's size cover.
char* SimpleFitFixedPoolLockableMemory::dataAddress(char* base, std::uint64_t offset)
{
    const std::uintptr_t adr = reinterpret_cast<std::uintptr_t>(base) + offset;
    return reinterpret_cast<char*>((adr + regionAlignment - 1) & ~std::uintptr_t(regionAlignment - 1));
}

LockableMemoryHandle* SimpleFitFixedPoolLockableMemory::allocate(std::uint64_t numBytes)
{
    if (!_poolBlock)
        return nullptr;
    // _freePtrOffset never passes _capacity, so the subtraction below cannot wrap. In a pool of
    // 1,000 bytes, two requests of 100 take 164 each; a third of 650 needs 714 and is refused, as
    // 672 are left.
    const std::uint64_t need = numBytes + regionAlignment;
    // Never searches holes: a request that does not fit above the used part fails.
    if (numBytes > _capacity || need > _capacity - _freePtrOffset)
        return nullptr;

    MemoryHandle* handle = new (std::nothrow) MemoryHandle;
    if (!handle)
        return nullptr;
    handle->_offset = _freePtrOffset;
    handle->_size = need;
    // The handle keeps its own list position, so free can unlink it without a search.
    // _freePtrOffset moves only after the insert, so a failed insert leaves the pool as it was.
    try {
        handle->_iter = _usedList.insert(_usedList.end(), handle);
    } catch (const std::bad_alloc&) {
        delete handle;
        return nullptr;
    }
    _freePtrOffset += need;

    // The gap-free run grows only when the new region starts at offset 0 or directly follows the
    // run's last region. Behind a hole the run stays where it is.
    if (_compactAreaItr == _usedList.end()) {
        if (handle->_offset == 0)
            _compactAreaItr = handle->_iter;
    } else if (std::next(_compactAreaItr) == handle->_iter) {
        ORU_ASSERT(_compactAreaItr == _usedList.end() ||
                   (*_compactAreaItr)->_offset + (*_compactAreaItr)->_size == handle->_offset);
        _compactAreaItr = handle->_iter;
    }
    return handle;
}

void SimpleFitFixedPoolLockableMemory::free(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    _holeBytes += handle->_size;

    const UsedList::iterator prev =
        handle->_iter == _usedList.begin() ? _usedList.end() : std::prev(handle->_iter);
    // Freeing the first region leaves no run from offset 0. Freeing the run's last region, or one
    // inside it, ends the run at the region before.
    if (prev == _usedList.end()) {
        _compactAreaItr = _usedList.end();
    } else if (_compactAreaItr != _usedList.end()) {
        if (_compactAreaItr == handle->_iter)
            --_compactAreaItr;
        else if (handle->_offset < (*_compactAreaItr)->_offset)
            _compactAreaItr = prev;
    }

    const std::uint64_t regionEnd = handle->_offset + handle->_size;
    const bool wasLast = regionEnd == _freePtrOffset;
    _usedList.erase(handle->_iter);

    // With no region left the whole block is one free area, so the counters start afresh whatever
    // holes there were.
    if (_usedList.empty()) {
        _holeBytes = 0;
        _freePtrOffset = 0;
        _needsCompaction = false;
        _compactAreaItr = _usedList.end();
    } else if (wasLast) {
        // Take four regions of 164 bytes with the second already free. Freeing the fourth makes
        // 328 hole bytes above a run ending at 164; 492 is not 656, so a hole lies lower down, and
        // only the part above the third region comes back: the offset drops to 492 and 164 hole
        // bytes remain.
        const std::uint64_t runEnd =
            _compactAreaItr == _usedList.end() ? 0 : (*_compactAreaItr)->_offset + (*_compactAreaItr)->_size;
        if (runEnd + _holeBytes == regionEnd) {
            // Everything above the gap-free run was free.
            _freePtrOffset = runEnd;
            _holeBytes = 0;
            _needsCompaction = false;
        } else {
            // prev is a real region here: the freed one was last and the list is not empty.
            // Measuring from its end also takes back a hole that lay directly below the freed
            // region.
            const std::uint64_t reclaimed = regionEnd - ((*prev)->_offset + (*prev)->_size);
            _freePtrOffset -= reclaimed;
            _holeBytes -= reclaimed;
        }
    } else if (_lockCount == 0) {
        compact();
    } else {
        // Clients hold raw addresses into the block, so nothing may move now; the last unlock does
        // it.
        _needsCompaction = true;
    }
    delete handle;
}

void SimpleFitFixedPoolLockableMemory::compact()
{
    // Moving data is put off until holes reach a fifth of the capacity. In a pool of 4 MiB that is
    // about 839,000 bytes; below it the request is dropped, and a later free asks again.
    if (static_cast<float>(_holeBytes) / static_cast<float>(_capacity) < 0.2f) {
        _needsCompaction = false;
        return;
    }
    if (_lockCount > 0)
        return;

    // When called from unlock the block is still locked and its base is reused. From free nothing
    // is locked, so the block is locked here and unlocked at the end.
    char* base = _lockedBase;
    bool lockedHere = false;
    if (!base) {
        try {
            base = static_cast<char*>(_parent->lock(_poolBlock, false));
        } catch (const std::bad_alloc&) {
            ORU_ASSERT(false);
            return;
        }
        if (!base)
            return;
        lockedHere = true;
    }

    UsedList::iterator it = _usedList.begin();
    std::uint64_t running = 0;
    if (_compactAreaItr != _usedList.end()) {
        running = (*_compactAreaItr)->_offset + (*_compactAreaItr)->_size;
        it = std::next(_compactAreaItr);
    }
    // Regions move down in ascending order, so a move never overwrites one still waiting. Source
    // and target may overlap, hence memmove. The requested bytes are copied without the 64 extra,
    // since the padding is worked out anew for the target.
    for (; it != _usedList.end(); ++it) {
        MemoryHandle* region = *it;
        if (region->_offset != running) {
            std::memmove(dataAddress(base, running), dataAddress(base, region->_offset),
                         static_cast<std::size_t>(region->_size - regionAlignment));
            region->_offset = running;
        }
        running += region->_size;
    }
    _freePtrOffset = running;
    _needsCompaction = false;
    _holeBytes = 0;
    // end() here makes the next compaction start at the first region; those already in place are
    // passed over by the offset comparison.
    _compactAreaItr = _usedList.end();

    if (lockedHere) {
        try {
            _parent->unlock(_poolBlock);
        } catch (const std::bad_alloc&) {
            ORU_ASSERT(false);
        }
    }
}

void* SimpleFitFixedPoolLockableMemory::lock(LockableMemoryHandle* lockableHandle, bool forReading)
{
    MemoryHandle* lockHandle = static_cast<MemoryHandle*>(lockableHandle);
    if (!ORU_VERIFY(lockHandle->_iter != _usedList.end()))
        return nullptr;
    // _lockState is -1 for a writer and otherwise the number of readers.
    if (lockHandle->_lockState == -1) {
        ORU_ASSERT(false && "Two simultaneous request to write data");
        return nullptr;
    }
    // The parent block is locked for writing even for a reader, because the same lock serves later
    // writers and compaction. The counts change only after it succeeds.
    if (_lockCount == 0) {
        _lockedBase = static_cast<char*>(_parent->lock(_poolBlock, false));
        if (!_lockedBase)
            return nullptr;
    }
    ++_lockCount;
    lockHandle->_lockState = forReading ? lockHandle->_lockState + 1 : -1;
    return dataAddress(_lockedBase, lockHandle->_offset);
}

void SimpleFitFixedPoolLockableMemory::unlock(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    --_lockCount;
    if (handle->_lockState == -1)
        handle->_lockState = 0;
    else
        --handle->_lockState;
    // Compaction needs a lock count of 0 but a block that is still mapped, so it runs between the
    // last decrement and the parent's unlock.
    if (_lockCount == 0) {
        if (_needsCompaction)
            compact();
        _lockedBase = nullptr;
        _parent->unlock(_poolBlock);
    }
}

std::uint64_t SimpleFitFixedPoolLockableMemory::residentSize(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    return sizeof(MemoryHandle) + (handle->_lockState != 0 ? handle->_size : 0);
}

// ---- GrowablePoolLockableMemory ----

GrowablePoolLockableMemory::GrowablePoolLockableMemory(LockableMemoryAllocatorPtr parent,
                                                       std::uint64_t poolSize)
    : StackedLockableMemoryAllocator(std::move(parent)), _poolSize(poolSize)
{
}

GrowablePoolLockableMemory::~GrowablePoolLockableMemory()
{
    ORU_LOG(debug::LogTrace, "Deleting all pools.");
    sync::ScopedLock guard(_mutex);
    _pools.clear();
}

LockableMemoryHandle* GrowablePoolLockableMemory::allocate(std::uint64_t numBytes)
{
    sync::ScopedLock guard(_mutex);
    ORU_ASSERT(numBytes < _poolSize);
    if (numBytes > _poolSize)
        return nullptr;

    // On failure the region goes back to its pool, so the caller has only the pool itself to deal
    // with.
    auto wrap = [](LockableMemoryHandle* poolHandle, Pools::iterator pool) -> LockableMemoryHandle* {
        MemoryHandle* handle = new (std::nothrow) MemoryHandle;
        if (!handle) {
            (*pool)->free(poolHandle);
            return nullptr;
        }
        handle->_poolHandle = poolHandle;
        handle->_pool = pool;
        return handle;
    };

    for (auto it = _pools.begin(); it != _pools.end(); ++it) {
        if (LockableMemoryHandle* poolHandle = (*it)->allocate(numBytes))
            return wrap(poolHandle, it);
    }

    std::unique_ptr<SimpleFitFixedPoolLockableMemory> pool;
    try {
        pool.reset(new SimpleFitFixedPoolLockableMemory(_parent, _poolSize));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!pool->hasBlock())
        return nullptr;
    LockableMemoryHandle* poolHandle = pool->allocate(numBytes);
    // A request that does not fit even a fresh pool must not leave an empty pool behind.
    if (!poolHandle)
        return nullptr;
    Pools::iterator it;
    // A list node that cannot be allocated leaves pool unmoved and still owning its block. The
    // region is freed first because the pool's destructor expects none in use.
    try {
        it = _pools.insert(_pools.end(), std::move(pool));
    } catch (const std::bad_alloc&) {
        pool->free(poolHandle);
        return nullptr;
    }
    LockableMemoryHandle* handle = wrap(poolHandle, it);
    if (!handle)
        _pools.erase(it);
    return handle;
}

void GrowablePoolLockableMemory::free(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    sync::ScopedLock guard(_mutex);
    (*handle->_pool)->free(handle->_poolHandle);
    // An offset of 0 means the pool holds no region, so its block returns to the parent. List
    // iterators in handles of other pools stay valid.
    if ((*handle->_pool)->freePtrOffset() == 0)
        _pools.erase(handle->_pool);
    delete handle;
}

void* GrowablePoolLockableMemory::lock(LockableMemoryHandle* lockableHandle, bool forReading)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    // The mutex covers the call, not the use of the address. What keeps the data in place
    // afterwards is the pool's lock count.
    sync::ScopedLock guard(_mutex);
    return (*handle->_pool)->lock(handle->_poolHandle, forReading);
}

void GrowablePoolLockableMemory::unlock(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    sync::ScopedLock guard(_mutex);
    (*handle->_pool)->unlock(handle->_poolHandle);
}

std::uint64_t GrowablePoolLockableMemory::residentSize(LockableMemoryHandle* lockableHandle)
{
    MemoryHandle* handle = static_cast<MemoryHandle*>(lockableHandle);
    sync::ScopedLock guard(_mutex);
    return (*handle->_pool)->residentSize(handle->_poolHandle);
}

std::size_t GrowablePoolLockableMemory::poolCount()
{
    sync::ScopedLock guard(_mutex);
    return _pools.size();
}

} // namespace oru::memory
