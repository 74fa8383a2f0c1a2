#pragma once

// Tests of what a program does under a process limit run that part in a forked child, which enters
// the limit and sends back what it saw.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace oru::test {

// ThreadSanitizer starts no thread in a child forked from a process with threads.
#ifdef __SANITIZE_THREAD__
constexpr bool kForkedChildrenStartThreads = false;
#else
constexpr bool kForkedChildrenStartThreads = true;
#endif

// The threads of this process, as the kernel counts them; -1 where that cannot be read.
inline int ownThreads()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// Runs `look` in a child that `enter` puts under its limit and hands back what it returned, a
// plain value; false when that could not be done.
template <class Seen, class Enter, class Look>
bool lookInChild(Enter enter, Look look, Seen& seen)
{
    static_assert(std::is_trivially_copyable_v<Seen>, "what the child saw goes through a pipe");
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        if (!enter())
            ::_exit(125);
        const Seen s = look();
        const bool written = ::write(pipeEnds[1], &s, sizeof s) == ssize_t(sizeof s);
        // The child's threads and pools go with the process.
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const bool read = pid > 0 && ::read(pipeEnds[0], &seen, sizeof seen) == ssize_t(sizeof seen);
    ::close(pipeEnds[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return read;
}

// Threads that hold the room a limit leaves, parked until they are let go.
class ParkedThreads
{
public:
    ~ParkedThreads() { letGo(); }
    // Starts threads until the system refuses one; answers how many run.
    std::size_t fill()
    {
        for (;;) {
            try {
                _threads.emplace_back([this] {
                    std::unique_lock<std::mutex> lock(_mutex);
                    _released.wait(lock, [this] { return _go; });
                });
            } catch (const std::system_error&) {
                return _threads.size();
            }
        }
    }
    // Wakes them and joins them: their room is free once this returns.
    void letGo()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _go = true;
        }
        _released.notify_all();
        for (std::thread& t : _threads)
            t.join();
        _threads.clear();
    }

private:
    std::mutex _mutex;
    std::condition_variable _released;
    bool _go = false;
    std::vector<std::thread> _threads;
};

} // namespace oru::test
