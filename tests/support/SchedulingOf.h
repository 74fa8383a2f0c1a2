#pragma once
// The scheduling policy and nice value of the calling thread, as the system reports them in
// /proc/thread-self/stat (fields 41 and 19).

#include <fstream>
#include <sstream>
#include <string>

namespace oru::test {

struct Scheduling
{
    int policy = -1; // SCHED_OTHER, SCHED_BATCH, SCHED_IDLE, ...
    int nice = 99;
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
    return s;
}

} // namespace oru::test
