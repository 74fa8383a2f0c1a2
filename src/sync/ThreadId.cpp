#include "sync/ThreadId.h"

#include <unistd.h>

namespace oru::sync {

// A system call each time otherwise: asked once per thread.
uint32_t currentThreadId()
{
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

} // namespace oru::sync
