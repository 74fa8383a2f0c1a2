#pragma once
// Pixel buffers whose memory is a block of the process-wide image memory. The object holds only
// the block's handle; clients reach the pixels through a shared view that keeps the block locked
// while it lives. Every client that asks while a view is alive gets that same view.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "util/SharedPtr.h"

namespace oru::text {
template <class T> class BasicFastString;
using FastString = BasicFastString<char>;
} // namespace oru::text

namespace oru::memory {
class LockableMemoryHandle;
class LockableMemoryAllocator;
} // namespace oru::memory

namespace oru::imaging {

// The image-memory front: the one entry through which managed pixel blocks are allocated.
// The allocator stack is built on first use. Mode: non-zero locks for reading, 0 for writing.
// The calls without an allocator go to the current one.
memory::LockableMemoryHandle* allocImageMemory(std::uint64_t size);
void* lockImageMemory(memory::LockableMemoryHandle* handle, std::uint8_t mode);
void unlockImageMemory(memory::LockableMemoryHandle* handle);
void freeImageMemory(memory::LockableMemoryHandle* handle);
// A block locked for reading is being written through: its paged-out copy is stale.
void markImageMemoryWritten(memory::LockableMemoryHandle* handle);
void setImageMemoryPhysicalLimit(std::uint64_t megabytes);
void setImageMemorySwapFolder(const text::FastString& path);
// Only before the first allocation, lock, unlock or free.
void setImageMemoryAllocator(const util::SharedPtr<memory::LockableMemoryAllocator>& allocator);
void releaseImageMemory();

// The current allocator, set up on first use. A block is locked, unlocked and freed through the
// allocator it came from, which it keeps: a block that outlives releaseImageMemory (the last tiles
// of a shutdown, of a pool job that ends late) never reaches a stack it does not belong to.
util::SharedPtr<memory::LockableMemoryAllocator> imageMemoryAllocator();
memory::LockableMemoryHandle* allocImageMemory(memory::LockableMemoryAllocator* allocator, std::uint64_t size);
void* lockImageMemory(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle,
                      std::uint8_t mode);
void unlockImageMemory(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle);
void freeImageMemory(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle);
void markImageMemoryWritten(memory::LockableMemoryAllocator* allocator, memory::LockableMemoryHandle* handle);

template <class T, int C> class ManagedImageData
{
public:
    using Ptr = util::SharedPtr<ManagedImageData>;
    using View = util::SharedPtr<ImageData<T, C>>;

    // Throws std::bad_alloc when no block can be had.
    static Ptr create(std::int32_t width, std::int32_t height)
    {
        const std::uint64_t stride =
            ImageData<T, C>::computeStride(static_cast<std::uint32_t>(width), sizeof(T), C, 32);
        util::SharedPtr<memory::LockableMemoryAllocator> allocator = imageMemoryAllocator();
        memory::LockableMemoryHandle* handle =
            allocImageMemory(allocator.get(), static_cast<std::uint64_t>(height) * stride * sizeof(T));
        if (!handle) {
            ORU_LOG(debug::LogError, "Memory manager error: could not allocate the required space");
            throw std::bad_alloc();
        }
        Ptr p(new ManagedImageData(width, height, static_cast<std::int32_t>(stride), allocator, handle));
        p->_selfRef = p;
        return p;
    }

    // Mode 1 reads, 0 writes. The live view is returned whatever the mode; a write request on a
    // read view marks the block written so that its paged-out copy is not used again.
    View getImageData(std::uint8_t mode)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (View live = _view.lock()) {
            if (mode == 0 && _viewMode != 0) {
                markImageMemoryWritten(_allocator.get(), _handle);
                _viewMode = 0;
            }
            return live;
        }
        // A view whose last reference is gone may not have unlocked its block yet: wait for it,
        // so that the block is never locked twice over a write lock.
        _unlocked.wait(lock, [this] { return !_locked; });
        void* address = lockImageMemory(_allocator.get(), _handle, mode);
        if (!address)
            throw std::bad_alloc();
        _locked = true;
        _viewMode = mode;
        auto* data = new ImageData<T, C>(_width, _height, static_cast<T*>(address),
                                         static_cast<std::uint64_t>(_stride), false);
        Ptr self = _selfRef.lock();
        View view(data, [self, data]() {
            self->releaseView();
            delete data;
        });
        _view = view;
        return view;
    }

    ~ManagedImageData() { freeImageMemory(_allocator.get(), _handle); }

    ManagedImageData(const ManagedImageData&) = delete;
    ManagedImageData& operator=(const ManagedImageData&) = delete;

    std::int32_t width() const { return _width; }
    std::int32_t height() const { return _height; }
    std::int32_t stride() const { return _stride; }

private:
    ManagedImageData(std::int32_t width, std::int32_t height, std::int32_t stride,
                     util::SharedPtr<memory::LockableMemoryAllocator> allocator,
                     memory::LockableMemoryHandle* handle)
        : _allocator(std::move(allocator)), _handle(handle), _width(width), _height(height), _stride(stride)
    {
    }

    void releaseView()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        unlockImageMemory(_allocator.get(), _handle);
        _locked = false;
        _unlocked.notify_all();
    }

    util::WeakPtr<ManagedImageData> _selfRef;
    std::mutex _mutex;
    std::condition_variable _unlocked;
    bool _locked = false;
    std::uint8_t _viewMode = 1;
    util::WeakPtr<ImageData<T, C>> _view;
    util::SharedPtr<memory::LockableMemoryAllocator> _allocator;
    memory::LockableMemoryHandle* _handle;
    std::int32_t _width;
    std::int32_t _height;
    std::int32_t _stride;
};

} // namespace oru::imaging
