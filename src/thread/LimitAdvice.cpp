/*
 * Names the one limit that threadRoomLimit reports, or suggests both kinds when it gives back an
 * empty string.
 */
#include "thread/LimitAdvice.h"

#include "thread/ThreadRoom.h"

namespace oru::thread {

std::string processLimitAdvice()
{
    const std::string limit = threadRoomLimit();
    if (limit.empty())
        return "is a process limit (ulimit -u, or a control group's pids.max) too low? raise it";
    return "is " + limit + " too low? raise it";
}

} // namespace oru::thread
