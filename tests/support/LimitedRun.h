#pragma once
// A child under a process limit of its own (ulimit -u N). The kernel counts the limit over every
// process and thread of the child's user on the whole machine, and ignores it for root: each
// child becomes a user of its own that nothing else uses (a high uid derived from the test's
// process and the case), so tests side by side under ctest -j cannot count each other's threads.
// Without root no such user can be taken: the caller skips.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oru::test {

// Free of /etc/passwd and of any person's or service's uid: 3,000,000,000 and up.
inline uid_t limitedUid(int index)
{
    return uid_t(3000000000u + (unsigned(::getpid()) % 1000000u) * 64u + unsigned(index % 64));
}

inline bool canRunLimited()
{
    return ::geteuid() == 0;
}

// In a child just forked: becomes the uid (groups dropped) and takes the limit of `threads`
// threads and processes. False when that failed.
inline bool becomeLimited(uid_t uid, rlim_t threads)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0)
        return false;
    const rlimit limit{threads, threads};
    return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

struct LimitedResult
{
    bool started = false; // false: the limit could not be set up here (the caller skips)
    bool timedOut = false; // still running at the bound: killed, and counted as a hang
    int status = -1;       // the exit status, or 128 + the signal
    std::string err;
};

// Starts the program as limitedUid(index) under a limit of `threads` (RLIM_INFINITY: as the
// caller, without a limit), in a process group of its
// own, with its standard error in errFile (which the child creates: its folder must be open to
// everyone) and `env` added to the environment. The pid, or -1.
inline pid_t startLimited(const std::vector<std::string>& args, int index, rlim_t threads,
                          const std::string& errFile, const std::vector<std::string>& env = {})
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Leak checking stops every thread with a thread of its own, which the limit may refuse.
    std::vector<std::string> environment = env;
    bool asanGiven = false;
    for (const std::string& e : env)
        asanGiven |= e.rfind("ASAN_OPTIONS=", 0) == 0;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    if (const char* given = std::getenv("ASAN_OPTIONS"))
        asan = std::string("ASAN_OPTIONS=") + given + ":detect_leaks=0";
    if (!asanGiven)
        environment.push_back(asan);
    const uid_t uid = limitedUid(index);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::setpgid(0, 0);
    const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        ::_exit(125);
    ::dup2(fd, 2);
    ::close(fd);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, 1);
    // Without a limit the program runs as the caller's user.
    if (threads != RLIM_INFINITY && !becomeLimited(uid, threads))
        ::_exit(125);
    for (std::string& e : environment)
        ::putenv(e.data());
    ::execv(argv[0], argv.data());
    ::_exit(126);
}

// Waits for the end of a program startLimited started, at most `seconds` (then it is killed and
// the run counts as timed out), and ends what it left in its group.
inline LimitedResult finishLimited(pid_t pid, const std::string& errFile, int seconds = 60)
{
    LimitedResult r;
    if (pid < 0)
        return r;
    // The end is awaited through the child's process descriptor, within the bound.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    r.timedOut = pidfd < 0 || ::poll(&p, 1, seconds * 1000) == 0;
    // The group is still the child's (it is not reaped yet) when signalled.
    ::kill(-pid, SIGKILL);
    if (pidfd >= 0)
        ::close(pidfd);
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

inline LimitedResult runLimited(const std::vector<std::string>& args, int index, rlim_t threads,
                                const std::string& errFile, const std::vector<std::string>& env = {},
                                int seconds = 60)
{
    return finishLimited(startLimited(args, index, threads, errFile, env), errFile, seconds);
}

} // namespace oru::test
