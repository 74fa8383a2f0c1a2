#pragma once
// Runs a program as a process limit at its end would (ulimit -u): the child may make no thread and
// no process of its own. The kernel ignores the limit for root, so a root caller's child becomes
// the user nobody first; its folders must then be open to everyone.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oru::test {

struct NoThreadsResult
{
    bool started = false; // false: the limit could not be set up here (the caller skips)
    int status = -1;      // the exit status, or 128 + the signal
    std::string err;
};

inline NoThreadsResult runWithoutThreads(const std::vector<std::string>& args, const std::string& errFile)
{
    NoThreadsResult r;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Leak checking stops every thread, with a thread of its own: the limit refuses that too.
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    if (const char* given = std::getenv("ASAN_OPTIONS"))
        asan = std::string("ASAN_OPTIONS=") + given + ":detect_leaks=0";
    const pid_t pid = ::fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0)
            ::_exit(125);
        ::dup2(fd, 2);
        ::close(fd);
        if (::geteuid() == 0) {
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(125);
        }
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            ::_exit(125);
        ::putenv(asan.data());
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.started = r.status != 125;
    std::ifstream in(errFile);
    std::ostringstream text;
    text << in.rdbuf();
    r.err = text.str();
    return r;
}

} // namespace oru::test
