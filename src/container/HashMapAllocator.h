#pragma once

#include <cstddef>

namespace oru::container {

// Where a HashMap's slot storage comes from when the default array allocation must be avoided
// (the tracing facilities, which must not trace themselves).
struct HashMapAllocator
{
    void* (*allocate)(size_t size, void* user);
    void (*free)(void* address, void* user);
    void* user;
};

// Allocates from the C heap directly, retrying through the installed new-handler and throwing
// std::bad_alloc when there is none.
const HashMapAllocator& cHeapHashMapAllocator();

} // namespace oru::container
