/*
 * Gives the kernel's id of the calling thread, as unsigned.
 */
#include "thread/sync/ThreadId.h"

#include <unistd.h>

namespace oru::thread {

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

} // namespace oru::thread
