#pragma once

#include "thread/ThreadRoom.h"

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace oru::thread {

// std::async on a thread of its own, or, when the system refuses the thread or a process limit
// leaves little room (see passingThreads), deferred: the function then runs on the thread that
// asks for its result.
template <class F> std::future<std::invoke_result_t<std::decay_t<F>>> startAsync(F&& f)
{
    if (passingThreads(1) == 0) {
        return std::async(std::launch::deferred, std::forward<F>(f));
    }
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::forward<F>(f));
    }
}

} // namespace oru::thread
