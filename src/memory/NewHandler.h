#pragma once
// Memory holders that can give memory back take part when an allocation fails: while at least
// one handler is registered, the registry is the process new-handler, asks every handler to free
// what it can, and lets the allocation be tried again.

#include <cstddef>
#include <new>

namespace oru::memory {

class NewHandler
{
public:
    using OutOfMemoryCallback = void (*)();

    // mayFail: a std::bad_alloc thrown by handle() is absorbed instead of ending the search.
    explicit NewHandler(bool mayFail);
    virtual ~NewHandler();

    NewHandler(const NewHandler&) = delete;
    NewHandler& operator=(const NewHandler&) = delete;

    // Frees what it can; throws std::bad_alloc when there was nothing to free.
    virtual void handle() = 0;

    // Runs every handler once, as after a failed allocation; true when at least one freed memory.
    static bool freeMemory();
    static void setOutOfMemoryCallback(OutOfMemoryCallback callback);

    bool mayFail() const { return _mayFail; }

protected:
    bool _mayFail;
};

// Retries tryAllocate through the current new-handler the way operator new does: null from
// tryAllocate calls the handler and tries again; without a handler the answer is null.
// A std::bad_alloc from the handler also ends in null, as C callers expect.
template <class TryAllocate> void* allocateWithNewHandler(TryAllocate tryAllocate)
{
    for (;;) {
        if (void* p = tryAllocate())
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            return nullptr;
        try {
            handler();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
}

// The C heap with the new-handler behind it. glibc's malloc never calls the new-handler, so
// code that must give the handlers their chance after a failed C allocation uses this.
void* heapAllocate(std::size_t size);
void heapFree(void* p);

} // namespace oru::memory
