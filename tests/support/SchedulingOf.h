#pragma once
// The scheduling policy and nice value of the calling thread, as the system reports them in
// /proc/thread-self/stat (fields 41 and 19), and the slice it runs with (0 where the system keeps
// no slice of its own per thread).

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace oru::test {

struct Scheduling
{
    int policy = -1; // SCHED_OTHER, SCHED_BATCH, SCHED_IDLE, ...
    int nice = 99;
    std::uint64_t sliceNanoseconds = 0;
};

inline Scheduling schedulingOfThisThread()
{
    std::ifstream in("/proc/thread-self/stat");
    std::string line;
    std::getline(in, line);
    // The command name may hold blanks and parentheses: the fields count from after its last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    Scheduling s;
    std::string field;
    for (int n = 3; rest >> field; ++n) {
        if (n == 19)
            s.nice = std::stoi(field);
        if (n == 41) {
            s.policy = std::stoi(field);
            break;
        }
    }
    struct
    {
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
    } attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0u) == 0)
        s.sliceNanoseconds = attributes.runtime;
    return s;
}

} // namespace oru::test
