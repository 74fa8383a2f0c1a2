#pragma once
// Whether another thread of this process is blocked, for tests whose next step must come only once a
// thread waits for a lock or a condition (counted, about to wait and waiting are three states).

#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace oru::test {

// Waits until the thread sleeps in a futex wait and still does a moment later, so a passing wait
// on an uncontended lock is not taken for it. Bounded; false when it never does.
inline bool sleepsInAFutexWait(pid_t thread, int timeoutMs = 20000)
{
    const std::string file = "/proc/self/task/" + std::to_string(thread) + "/syscall";
    const auto inFutex = [&file] {
        long call = -1;
        std::ifstream(file) >> call;
        return call == SYS_futex;
    };
    for (int ms = 0; ms < timeoutMs; ++ms) {
        if (inFutex()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (inFutex())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace oru::test
