#include "container/HashMapAllocator.h"

#include <cstdlib>
#include <new>

namespace oru::container {

namespace {

void* cHeapAllocate(size_t size, void*)
{
    for (;;) {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void cHeapFree(void* address, void*) { std::free(address); }

} // namespace

const HashMapAllocator& cHeapHashMapAllocator()
{
    static const HashMapAllocator allocator{&cHeapAllocate, &cHeapFree, nullptr};
    return allocator;
}

} // namespace oru::container
