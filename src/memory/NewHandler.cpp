/*
 * Keeps a process-wide list of handlers that can release memory when operator new fails. The first
 * registered handler installs registryNewHandler as the process new-handler, and the last one to
 * go restores the former one. On a failed allocation the handlers run newest first under the
 * registry mutex; if none succeeds, the former new-handler gets its turn, or std::bad_alloc is
 * thrown. freeMemory runs the same list on request.
 */
#include "memory/NewHandler.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace oru::memory {

namespace {

void registryNewHandler();

struct Registry
{
    // A plain mutex: locking it never allocates, which matters while memory is short.
    std::mutex mutex;
    // Not owned, in order of registration; each handler removes itself on destruction.
    std::vector<NewHandler*> handlers;
    std::new_handler saved = nullptr;
    NewHandler::OutOfMemoryCallback outOfMemory = nullptr;
};

Registry& registry()
{
    static Registry* r = new Registry; // handlers may unregister from static destructors
    return *r;
}

// Restores the registry's new-handler on every way out of running the handlers.
class PreviousHandlerInstalled
{
public:
    explicit PreviousHandlerInstalled(std::new_handler former) : _former(former)
    {
        // While handlers run, a failed allocation of their own goes to the former new-handler.
        // Entering registryNewHandler again would lock the mutex this thread already holds.
        std::new_handler handler = std::set_new_handler(former);
        ORU_ASSERT(handler == registryNewHandler);
    }
    ~PreviousHandlerInstalled()
    {
        std::new_handler handler = std::set_new_handler(registryNewHandler);
        ORU_ASSERT(handler == _former);
    }

private:
    std::new_handler _former;
};

// The caller holds the registry mutex.
bool runHandlers(Registry& r)
{
    // Checked before swapping: with no handler the registry is not the process new-handler.
    if (r.handlers.empty()) {
        ORU_ASSERT(false);
        return false;
    }
    PreviousHandlerInstalled previous(r.saved);
    bool result = false;
    // Every handler runs, even after one has succeeded. None may register or unregister handlers
    // here, since the mutex is held.
    for (auto it = r.handlers.rbegin(); it != r.handlers.rend(); ++it) {
        try {
            (*it)->handle();
            result = true;
        } catch (const std::bad_alloc&) {
            // A handler that may fail is passed over; a failure of any other ends the run and
            // reaches the caller as std::bad_alloc.
            if ((*it)->mayFail())
                continue;
            if (r.outOfMemory)
                r.outOfMemory();
            throw;
        }
    }
    if (!result && r.outOfMemory)
        r.outOfMemory();
    return result;
}

void registryNewHandler()
{
    Registry& r = registry();
    std::new_handler saved;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Returning makes operator new try the allocation again.
        if (runHandlers(r))
            return;
        // Copied under the lock but called after its release, so the former handler may use this
        // registry.
        saved = r.saved;
    }
    if (saved) {
        saved();
        return;
    }
    throw std::bad_alloc();
}

} // namespace

NewHandler::NewHandler(bool mayFail) : _mayFail(mayFail)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Only the first handler swaps; doing it again would save registryNewHandler as its own
    // predecessor.
    if (r.handlers.empty())
        r.saved = std::set_new_handler(registryNewHandler);
    r.handlers.push_back(this);
}

NewHandler::~NewHandler()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.handlers.erase(std::remove(r.handlers.begin(), r.handlers.end(), this), r.handlers.end());
    if (r.handlers.empty()) {
        std::set_new_handler(r.saved);
        r.saved = nullptr;
    }
}

bool NewHandler::freeMemory()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    try {
        return runHandlers(r);
    } catch (const std::bad_alloc&) {
        // An explicit request reports failure as false, while the path from operator new lets the
        // exception through.
        return false;
    }
}

void NewHandler::setOutOfMemoryCallback(OutOfMemoryCallback callback)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.outOfMemory = callback;
}

void* heapAllocate(std::size_t size)
{
    // The lambda is a single malloc attempt, which signals failure by null instead of throwing.
    return allocateWithNewHandler([size] { return std::malloc(size); });
}

void heapFree(void* p)
{
    std::free(p);
}

} // namespace oru::memory
