/*
 * Gives each thread one reusable 64-byte aligned buffer; a call that must grow it frees the old
 * block uncopied, ending earlier pointers.
 */
#include "imaging/ImageScalingOps.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace oru::imaging::detail {

namespace {

struct FreeDeleter
{
    // Memory from std::aligned_alloc has to be released with std::free, not delete.
    void operator()(std::uint8_t* p) const { std::free(p); }
};

struct KernelBuffer
{
    std::unique_ptr<std::uint8_t, FreeDeleter> memory;
    std::uint64_t capacity = 0;
};

thread_local KernelBuffer t_buffer;

} // namespace

std::uint8_t* kernelBuffer(std::uint64_t bytes)
{
    if (bytes > t_buffer.capacity || !t_buffer.memory) {
        // Rounded to whole cache lines so that the aligned allocation accepts the size.
        const std::uint64_t size = std::max<std::uint64_t>((bytes + 63) & ~std::uint64_t(63), 64);
        void* p = std::aligned_alloc(64, static_cast<std::size_t>(size));
        if (!p)
            throw std::bad_alloc();
        // Replaced only once the allocation has succeeded, so a failure leaves the old block and
        // capacity intact.
        t_buffer.memory.reset(static_cast<std::uint8_t*>(p));
        t_buffer.capacity = size;
    }
    return t_buffer.memory.get();
}

std::uint64_t kernelBufferCapacity()
{
    return t_buffer.capacity;
}

} // namespace oru::imaging::detail
