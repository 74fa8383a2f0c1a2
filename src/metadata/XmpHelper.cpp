#include "metadata/XmpHelper.h"

#include "metadata/XmpHelperActivity.h"
#include "thread/LimitAdvice.h"
#include "thread/RoomWait.h"
#include "thread/Thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace oru::metadata {

namespace {

std::mutex g_limitsMutex;
std::optional<XmpHelperLimits> g_limits;
// Helpers that answered this process once: a save need not ask again.
std::set<std::string> g_serving;

unsigned long environmentNumber(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(text, &end, 10);
    return errno == 0 && *end == 0 && text[0] != '-' ? n : 0;
}

std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// A time to a tenth of a second.
std::chrono::milliseconds roundedTenths(std::chrono::nanoseconds time)
{
    return std::chrono::milliseconds((time.count() + 50'000'000) / 100'000'000 * 100);
}

// "10 s", "2.5 s".
std::string secondsText(std::chrono::milliseconds time)
{
    const int64_t ms = time.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

#ifndef PIDFD_SIGNAL_PROCESS_GROUP
#define PIDFD_SIGNAL_PROCESS_GROUP (1U << 2)
#endif

int sendSignal(int pidfd, int sig, unsigned flags)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, flags));
}

// A started helper: its socket and its process, which leads a process group of its own.
struct Started
{
    pid_t pid = -1;
    int socket = -1;
    int pidfd = -1;
    // 0, or why it did not start.
    int error = 0;
};

// Still to be reaped by this process: a zombie or alive, its number is its own.
bool unreaped(const Started& helper)
{
    siginfo_t info{};
    const int r = helper.pidfd >= 0
                      ? ::waitid(P_PIDFD, id_t(helper.pidfd), &info, WEXITED | WNOHANG | WNOWAIT)
                      : ::waitid(P_PID, id_t(helper.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return r == 0;
}

// Kills the helper and all it started: through its process descriptor, and by number only where
// the kernel cannot signal a group through it and only while the helper keeps that number its own.
void killAll(const Started& helper)
{
    if (helper.pidfd >= 0 && sendSignal(helper.pidfd, SIGKILL, PIDFD_SIGNAL_PROCESS_GROUP) == 0)
        return;
    if (!unreaped(helper))
        return;
    if (helper.pidfd >= 0)
        sendSignal(helper.pidfd, SIGKILL, 0);
    ::killpg(helper.pid, SIGKILL);
}

// The descriptor a write's helper gets its folder as.
constexpr int kHandedFolder = 3;

Started start(const std::string& program, char* const argv[], int folder)
{
    Started helper;
    char* envp[] = {nullptr};
    // One socket for both directions: a helper that is gone makes a send fail, not raise SIGPIPE.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        helper.error = errno;
        return helper;
    }
    // Each setup call can fail (out of memory): a child set up by halves is never started.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int setup = posix_spawn_file_actions_init(&actions);
    const bool haveActions = setup == 0;
    if (setup == 0)
        setup = posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    if (setup == 0)
        setup = posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    if (setup == 0)
        setup = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (setup == 0 && folder >= 0)
        setup = posix_spawn_file_actions_adddup2(&actions, folder, kHandedFolder);
    if (setup == 0)
        setup = posix_spawn_file_actions_addclosefrom_np(&actions, folder >= 0 ? kHandedFolder + 1 : 3);
    const int attributesMade = setup == 0 ? posix_spawnattr_init(&attributes) : -1;
    if (setup == 0)
        setup = attributesMade;
    if (setup == 0)
        setup = posix_spawnattr_setsigmask(&attributes, &none);
    if (setup == 0)
        setup = posix_spawnattr_setsigdefault(&attributes, &all);
    // A group of its own: whatever it might start is killed with it.
    if (setup == 0)
        setup = posix_spawnattr_setpgroup(&attributes, 0);
    if (setup == 0)
        setup = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                          POSIX_SPAWN_SETPGROUP);
    const int spawned =
        setup == 0 ? ::posix_spawn(&helper.pid, program.c_str(), &actions, &attributes, argv, envp) : setup;
    if (haveActions)
        posix_spawn_file_actions_destroy(&actions);
    if (attributesMade == 0)
        posix_spawnattr_destroy(&attributes);
    ::close(sv[1]);
    if (spawned != 0) {
        ::close(sv[0]);
        helper.error = spawned;
        return helper;
    }
    helper.socket = sv[0];
    helper.pidfd = int(::syscall(SYS_pidfd_open, helper.pid, 0));
    if (helper.pidfd < 0 && errno != ESRCH) {
        // Not to be watched without its descriptor: ended at once, before it reads a byte.
        const int error = errno;
        if (unreaped(helper)) {
            ::kill(helper.pid, SIGKILL);
            int status = 0;
            ::waitpid(helper.pid, &status, 0);
        }
        ::close(helper.socket);
        helper = Started();
        helper.error = error;
        return helper;
    }
    // A program that ignores SIGCHLD has an ended child reaped for it at once: a descriptor opened
    // after that is another process's.
    if (helper.pidfd >= 0 && !unreaped(helper) && errno == ECHILD) {
        ::close(helper.pidfd);
        helper.pidfd = -1;
    }
    return helper;
}

// A system that refuses the process now may have room for it a moment later (another program of
// the user ends a thread): the program's idle threads are given back and it is asked again while
// the processes the limit counts make progress (see RoomWait).
Started startHelper(const std::string& program, char* const argv[], int folder, bool& retried)
{
    Started helper = start(program, argv, folder);
    retried = false;
    thread::RoomWait wait;
    while (helper.error == EAGAIN && wait.again()) {
        helper = start(program, argv, folder);
        retried = true;
    }
    return helper;
}

// Whether /proc/self/fd/N names the folder open as N here, as it will in the helper.
bool handedByProc(int folder)
{
    struct stat named
    {
    }, opened{};
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    return ::stat(path.c_str(), &named) == 0 && ::fstat(folder, &opened) == 0 && S_ISDIR(opened.st_mode) &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

std::string signalPhrase(int sig)
{
    const char* name = ::sigdescr_np(sig);
    return "the XMP helper ended on signal " + std::to_string(sig) +
           (name ? std::string(" (") + name + ")" : "");
}

// Signals the helper never raises itself: whoever sent one ended it for reasons of their own.
bool sentFromOutside(int sig)
{
    return sig == SIGKILL || sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT;
}

std::chrono::nanoseconds processorTimeOf(const rusage& usage)
{
    using std::chrono::microseconds;
    using std::chrono::seconds;
    return seconds(usage.ru_utime.tv_sec) + microseconds(usage.ru_utime.tv_usec) +
           seconds(usage.ru_stime.tv_sec) + microseconds(usage.ru_stime.tv_usec);
}

// A killed helper that did not end: a call of its on a disk that stopped answering holds it in D,
// and no signal ends it until the disk answers. A thread of its own that nobody waits for reaps it
// then (its descriptor keeps its number its own until then); the program ends whenever it will, and
// the system reaps what is left. Where no thread can be had it stays a child of the program.
void reapWhenItEnds(const Started& helper)
{
    const int pidfd = helper.pidfd;
    const pid_t pid = helper.pid;
    try {
        std::thread([pidfd, pid] {
            thread::leaveEndingSignalsToTheMainThread();
            siginfo_t info{};
            while ((pidfd >= 0 ? ::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED)
                               : ::waitid(P_PID, id_t(pid), &info, WEXITED)) != 0 &&
                   errno == EINTR) {
            }
            if (pidfd >= 0)
                ::close(pidfd);
        }).detach();
    } catch (const std::system_error&) {
        if (pidfd >= 0)
            ::close(pidfd);
    }
}

// Reaps the ended helper with what it used, which the C library's waitid does not give.
int reap(const Started& helper, siginfo_t& info, rusage& usage)
{
    return helper.pidfd >= 0 ? int(::syscall(SYS_waitid, P_PIDFD, helper.pidfd, &info, WEXITED, &usage))
                             : int(::syscall(SYS_waitid, P_PID, helper.pid, &info, WEXITED, &usage));
}

} // namespace

XmpHelperLimits xmpHelperLimits()
{
    {
        std::lock_guard<std::mutex> lock(g_limitsMutex);
        if (g_limits)
            return *g_limits;
    }
    XmpHelperLimits limits;
    if (const unsigned long mb = environmentNumber("ORU_XMP_HELPER_MEMORY_MB"); mb > 0 && mb < (1ul << 24))
        limits.memoryBytes = std::uint64_t(mb) << 20;
    if (const unsigned long s = environmentNumber("ORU_XMP_HELPER_SECONDS"); s > 0 && s < 86400)
        limits.seconds = unsigned(s);
    return limits;
}

void setXmpHelperLimits(const XmpHelperLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

void resetXmpHelperLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits.reset();
}

std::chrono::milliseconds xmpHelperWallTime(const XmpHelperLimits& limits)
{
    return std::chrono::seconds(limits.wallSeconds > 0
                                    ? std::uint64_t(limits.wallSeconds)
                                    : std::uint64_t(limits.seconds) * kWallPerProcessorSecond);
}

std::chrono::milliseconds xmpHelperDiskTime(const XmpHelperLimits& limits, std::uint64_t bytes)
{
    const std::uint64_t seconds =
        (2 * bytes + kXmpHelperDiskFloorBytesPerSecond - 1) / kXmpHelperDiskFloorBytesPerSecond;
    return std::max<std::chrono::milliseconds>(xmpHelperWallTime(limits), std::chrono::seconds(seconds));
}

XmpHelperTime wholeXmpHelperTime()
{
    const XmpHelperLimits limits = xmpHelperLimits();
    const std::chrono::milliseconds whole = std::chrono::seconds(limits.seconds);
    return XmpHelperTime{whole, whole, xmpHelperWallTime(limits)};
}

std::string xmpHelperPath()
{
    // The plug-in library's own file when this code is in it, else the program's; never PATH.
    Dl_info info{};
    struct link_map* map = nullptr;
    std::string own;
    if (::dladdr1(reinterpret_cast<void*>(&xmpHelperPath), &info, reinterpret_cast<void**>(&map),
                  RTLD_DL_LINKMAP) != 0 &&
        map && map->l_name && map->l_name[0] != 0) {
        // A library opened by a relative name is named so here.
        char resolved[PATH_MAX + 1];
        if (map->l_name[0] == '/')
            own = map->l_name;
        else if (::realpath(map->l_name, resolved))
            own = resolved;
    }
    if (own.empty()) {
        char path[PATH_MAX + 1];
        const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
        if (n <= 0)
            return std::string();
        own.assign(path, std::size_t(n));
    }
    return folderOf(own) + "/" + kXmpHelperName;
}

std::string xmpHelperInstallFault()
{
    const XmpHelperLimits limits = xmpHelperLimits();
    const std::string program = limits.program.empty() ? xmpHelperPath() : limits.program;
    const std::string folder = folderOf(program);
    const std::string fix = "; reinstall the program, or put " + std::string(kXmpHelperName) +
                            " from its build beside it (it reads and writes the photographs' XMP metadata)";
    if (program.empty())
        return "the XMP helper " + std::string(kXmpHelperName) +
               " cannot be looked for: this program's own folder is unknown" + fix;
    if (::access(program.c_str(), X_OK) != 0)
        return "the XMP helper " + std::string(kXmpHelperName) + " is " +
               (errno == ENOENT ? std::string("missing from ") : std::string("not usable in ")) + folder +
               " (" + std::strerror(errno) + ")" + fix;
    {
        std::lock_guard<std::mutex> lock(g_limitsMutex);
        if (g_serving.count(program))
            return std::string();
    }
    // A read of nothing answers at once from a sound helper of this version.
    const XmpHelperRun run =
        runXmpHelper(protocol::kVerbRead, std::string(), std::string(), wholeXmpHelperTime());
    if (run.answered()) {
        std::lock_guard<std::mutex> lock(g_limitsMutex);
        g_serving.insert(program);
        return std::string();
    }
    // A start the system refused is no fault of the install: the limit that refused it is.
    if (run.result == XmpHelperResult::NotStarted && run.systemError != 0)
        return "the XMP helper " + program + " cannot run: " + run.failure +
               (run.systemError == EAGAIN ? std::string() // the failure names the limit
                : run.systemError == EMFILE || run.systemError == ENFILE
                    ? "; is the limit of open files (ulimit -n) too low? raise it"
                    : std::string());
    return "the XMP helper " + program + " does not work: " + run.failure + fix;
}

XmpHelperRun runXmpHelper(std::string_view verb, const std::string& file, const std::string& request,
                          const XmpHelperTime& time, const XmpWrittenFile& written)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    XmpHelperRun run;
    const XmpHelperLimits limits = xmpHelperLimits();
    const std::string program = limits.program.empty() ? xmpHelperPath() : limits.program;
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        run.result = XmpHelperResult::Missing;
        run.failure = "the XMP helper is missing (" + program + ")";
        return run;
    }
    const std::string seconds = std::to_string(limits.seconds) + " s";
    const milliseconds wholeWall = xmpHelperWallTime(limits);
    const std::string overWallPhrase =
        "the XMP helper went over the photograph's time on the clock (" + secondsText(wholeWall) + ")";
    const milliseconds wallLeft = std::min(time.wall, wholeWall);
    if (time.processor <= milliseconds(0) || wallLeft <= milliseconds(0)) {
        run.result = XmpHelperResult::TimedOut;
        run.failure = time.processor <= milliseconds(0)
                          ? "the XMP helper went over its time (" + seconds + ")"
                          : overWallPhrase;
        return run;
    }
    const bool writes = verb == protocol::kVerbWrite;
    // A read grows no file; a write grows its own by a packet at most.
    std::uint64_t fileSize = 0, fileBytes = 0;
    const bool handed = writes && written.folder >= 0 && handedByProc(written.folder);
    if (writes) {
        struct stat st
        {
        };
        if (handed ? ::fstatat(written.folder, written.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                   : ::stat(file.c_str(), &st) != 0) {
            run.result = XmpHelperResult::NotStarted;
            run.failure = "the XMP helper could not be started (" + file + ": " + std::strerror(errno) + ")";
            return run;
        }
        fileBytes = std::uint64_t(st.st_size);
        fileSize = fileBytes + protocol::kWriteGrowthBytes;
    }
    // A write reads its file and writes it with the packet; a read has no file.
    const std::uint64_t writtenBytes = written.bytes != 0 ? std::min(written.bytes, fileBytes) : fileBytes;
    const milliseconds diskTime = xmpHelperDiskTime(limits, writes ? writtenBytes + request.size() : 0);

    // Everything the child needs is made before the spawn.
    const int64_t cpu = std::max<int64_t>(1, (time.processor.count() + 999) / 1000);
    std::vector<std::string> args = {program,
                                     std::string(protocol::kArgProtocol),
                                     std::to_string(protocol::kVersion),
                                     std::string(protocol::kArgMemory),
                                     std::to_string(limits.memoryBytes),
                                     std::string(protocol::kArgCpu),
                                     std::to_string(cpu),
                                     std::string(protocol::kArgFileSize),
                                     std::to_string(fileSize),
                                     std::string(protocol::kArgParent),
                                     std::to_string(::getpid()),
                                     std::string(verb)};
    if (writes)
        args.push_back(handed ? "/proc/self/fd/" + std::to_string(kHandedFolder) + "/" + written.name : file);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    bool retried = false;
    const auto began = steady_clock::now();
    // The folder goes to the helper's descriptor 3; one that is 3 here already is lifted first, as a
    // move onto itself would leave it to close on exec.
    const int folder = handed ? written.folder : -1;
    const int lifted = folder == kHandedFolder ? ::fcntl(folder, F_DUPFD_CLOEXEC, kHandedFolder + 1) : -1;
    Started helper;
    if (folder == kHandedFolder && lifted < 0)
        helper.error = errno;
    else
        helper = startHelper(program, argv.data(), lifted >= 0 ? lifted : folder, retried);
    if (lifted >= 0)
        ::close(lifted);
    if (helper.error != 0) {
        run.result = helper.error == ENOENT ? XmpHelperResult::Missing : XmpHelperResult::NotStarted;
        run.systemError = helper.error;
        run.failure =
            helper.error == ENOENT
                ? "the XMP helper is missing (" + program + ")"
                : "the XMP helper could not be started" +
                      std::string(retried ? ", also when tried again" : "") + " (" +
                      std::strerror(helper.error) + ")" +
                      (helper.error == EAGAIN ? "; " + thread::processLimitAdvice() : std::string());
        return run;
    }
    const int fd = helper.socket;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    // Progress is processor time used, bytes moved, and time waited for the disk. The helper's clock
    // and what /proc shows of it are read while they are ours to read: until its reap, its number
    // names no other process.
    XmpHelperActivity activity(helper.pid);
    clockid_t clock{};
    const bool clocked = ::clock_getcpuclockid(helper.pid, &clock) == 0;
    std::chrono::nanoseconds used{0};
    auto usedMore = [&] {
        timespec now{};
        if (!clocked || ::clock_gettime(clock, &now) != 0)
            return false;
        const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
        if (total <= used)
            return false;
        used = total;
        return true;
    };
    // Looked at often enough that a helper that stops is ended close to its idle time after.
    const milliseconds look = std::clamp(time.idle / 10, milliseconds(10), milliseconds(500));
    // Bytes of its request and answer; what it read and wrote itself, which counts them too, when the
    // kernel shows more.
    std::uint64_t moved = 0, ioBytes = 0;
    auto allMoved = [&] { return std::max(moved, ioBytes); };
    // The time it waited for its disk: each look that finds it waiting counts the time since the one
    // before.
    std::chrono::nanoseconds diskWaited{0};
    bool waitsForDisk = false;
    auto lookedAt = steady_clock::now();
    auto lookAtActivity = [&](steady_clock::time_point now) {
        if (now < lookedAt + look / 4)
            return;
        const XmpHelperActivity::Seen seen = activity.look();
        waitsForDisk = seen.waitsForDisk;
        if (seen.waitsForDisk)
            diskWaited += now - lookedAt;
        ioBytes = seen.bytes;
        lookedAt = now;
    };
    // Ended past its time on the clock besides what it waited for its disk, whatever progress it
    // makes, and once it waited for its disk for longer than the disk's time.
    auto wallEnd = [&] { return began + wallLeft + std::chrono::duration_cast<milliseconds>(diskWaited); };
    // What it had done by each look of the last idle time: the oldest is where the time began.
    struct Mark
    {
        steady_clock::time_point at;
        std::chrono::nanoseconds used;
        std::uint64_t moved;
        std::chrono::nanoseconds diskWaited;
    };
    std::deque<Mark> marks{{steady_clock::now(), used, moved, diskWaited}};
    const std::chrono::nanoseconds floorUsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.idle) * kXmpHelperFloorPercent / 100;
    auto progressed = marks.front().at;
    std::string tooLittle;
    // Whether it made no progress for its idle time, or less than the floor over the last one; the
    // words for the latter in tooLittle. Its first idle time, when it starts and takes its request,
    // is held to no floor; the floor of the others is less by the share of them it waited for its
    // disk, in which it could do nothing.
    auto belowTheFloor = [&](steady_clock::time_point now) {
        const Mark& last = marks.back();
        if (last.used != used || last.moved != allMoved() || last.diskWaited != diskWaited)
            progressed = now;
        if (now >= progressed + time.idle)
            return true;
        while (marks.size() > 1 && marks[1].at <= now - time.idle)
            marks.pop_front();
        if (marks.back().at + look / 2 <= now)
            marks.push_back({now, used, allMoved(), diskWaited});
        const Mark& from = marks.front();
        if (from.at > now - time.idle || now < began + 2 * time.idle)
            return false;
        const std::uint64_t bytes = allMoved() - from.moved;
        const std::chrono::nanoseconds taken = used - from.used;
        // Its waits are seen at each look: the time it did not wait is known to a look at each end.
        const std::chrono::nanoseconds span = now - from.at, waited = diskWaited - from.diskWaited;
        const std::chrono::nanoseconds unseen = waited.count() > 0 ? 2 * look : std::chrono::nanoseconds(0);
        const double free =
            waited + unseen >= span ? 0.0 : double((span - waited - unseen).count()) / double(span.count());
        if (double(bytes) >= double(kXmpHelperFloorBytes) * free ||
            double(taken.count()) >= double(floorUsed.count()) * free)
            return false;
        if (bytes != 0 || taken.count() != 0) {
            char text[200];
            std::snprintf(
                text, sizeof text, " (%llu bytes and %.3f s of processor time in %s%s)",
                static_cast<unsigned long long>(bytes), double(taken.count()) / 1e9,
                secondsText(time.idle).c_str(),
                waited.count() > 0
                    ? (", " + secondsText(roundedTenths(waited)) + " of them waiting for its disk").c_str()
                    : "");
            tooLittle = text;
        }
        return true;
    };

    // The answer is read until its End frame, not until the socket closes: whatever else might
    // hold the socket cannot make a whole answer wait.
    XmpAnswerReader reader;
    std::size_t sent = 0;
    bool writing = true, reading = true, exited = false, gone = false, killed = false, stalled = false,
         spent = false, overWall = false, overDisk = false;
    steady_clock::time_point killedBy{};
    std::string waitError;
    siginfo_t ended{};
    if (request.empty()) {
        ::shutdown(fd, SHUT_WR);
        writing = false;
    }
    auto killNow = [&] {
        killAll(helper);
        killed = true;
        reading = writing = false;
        // A bound on the wait for a killed child to end.
        killedBy = steady_clock::now() + std::chrono::seconds(5);
    };
    for (;;) {
        if (!exited) {
            // Looked at, not reaped: its number stays its own until every signal is sent.
            siginfo_t info{};
            const int r = helper.pidfd >= 0
                              ? ::waitid(P_PIDFD, id_t(helper.pidfd), &info, WEXITED | WNOHANG | WNOWAIT)
                              : ::waitid(P_PID, id_t(helper.pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if (r == 0 && info.si_pid != 0) {
                exited = true;
                ended = info;
            } else if (r < 0 && errno == ECHILD) {
                // Reaped for a program that ignores SIGCHLD: the answer tells.
                exited = gone = true;
            }
        }
        if (reading && (reader.ended() || reader.refused()))
            reading = false;
        if (reader.refused() && !killed && !exited)
            killNow();
        if (!reading && exited)
            break;
        const auto now = steady_clock::now();
        // An ended helper takes no more processor time, and waits for nothing: what it left in the
        // socket has its idle time.
        if (!exited) {
            usedMore();
            lookAtActivity(now);
        }
        // Its kernel limit ends it first; this holds a helper that did not take it, too.
        if (!killed && !exited && used > std::chrono::seconds(cpu + 1)) {
            spent = true;
            killNow();
            continue;
        }
        const bool pastDisk = diskWaited >= diskTime;
        if (killed ? now >= killedBy : belowTheFloor(now) || now >= wallEnd() || pastDisk) {
            // Ended itself but something of its own holds the socket: that is killed below.
            if (killed || exited)
                break;
            (pastDisk ? overDisk : now >= wallEnd() ? overWall : stalled) = true;
            killNow();
            continue;
        }
        const auto endBy = killed ? killedBy : std::min(wallEnd(), now + look);
        auto wait = std::chrono::duration_cast<milliseconds>(endBy - now) + milliseconds(1);
        if (!killed && !exited)
            wait = std::min(wait, look);
        // Without a process descriptor the child's end is looked for every few milliseconds.
        if (helper.pidfd < 0 && !exited)
            wait = std::min(wait, milliseconds(10));
        pollfd p[2];
        nfds_t n = 0;
        if (reading || writing)
            p[n++] = {fd, short((reading ? POLLIN : 0) | (writing ? POLLOUT : 0)), 0};
        const bool watchesSocket = n == 1;
        if (helper.pidfd >= 0 && !exited)
            p[n++] = {helper.pidfd, POLLIN, 0};
        if (::poll(p, n, int(std::min<int64_t>(wait.count(), INT_MAX))) < 0 && errno != EINTR) {
            // Nothing more can be waited for: the helper is killed and reaped below.
            waitError = std::strerror(errno);
            if (!exited)
                killNow();
            break;
        }
        const short events = watchesSocket ? p[0].revents : 0;
        if (writing && (events & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (w > 0) {
                sent += std::size_t(w);
                moved += std::uint64_t(w);
            }
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == request.size()) {
                ::shutdown(fd, SHUT_WR);
                writing = false;
            }
        }
        if (reading && (events & (POLLIN | POLLERR | POLLHUP))) {
            char buffer[65536];
            const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
            if (r > 0) {
                reader.feed(std::string_view(buffer, std::size_t(r)));
                moved += std::uint64_t(r);
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                reading = writing = false;
            }
        }
    }
    ::close(fd);
    run.wallTime = steady_clock::now() - began;
    run.diskTime = std::min<std::chrono::nanoseconds>(diskWaited, run.wallTime);
    // Whatever the helper started ends with it, before the helper is reaped.
    if (!gone)
        killAll(helper);
    else if (helper.pidfd >= 0)
        sendSignal(helper.pidfd, SIGKILL, PIDFD_SIGNAL_PROCESS_GROUP);
    int status = 0;
    run.processorTime = used;
    if (exited && !gone) {
        siginfo_t info{};
        rusage usage{};
        if (reap(helper, info, usage) == 0) {
            ended = info;
            run.processorTime = processorTimeOf(usage);
        }
        status = ended.si_code == CLD_EXITED ? W_EXITCODE(ended.si_status, 0) : ended.si_status;
    }
    if (!exited) {
        // Killed, but not ended within seconds: reaped whenever it ends, by a thread nobody waits
        // for. One that waited for its disk when it was killed waits for it still.
        waitsForDisk = waitsForDisk || activity.look().waitsForDisk;
        reapWhenItEnds(helper);
        run.result = overDisk ? XmpHelperResult::TimedOut : XmpHelperResult::Failed;
        run.byDisk = overDisk || waitsForDisk;
        run.leftWaiting = true;
        run.failure = overDisk && writes ? "the disk did not take the XMP helper's write within " +
                                               secondsText(diskTime) + ", and the helper could not be ended"
                      : run.byDisk ? "the XMP helper could not be ended: its disk does not answer"
                                   : "the XMP helper could not be ended";
        return run;
    }
    if (helper.pidfd >= 0)
        ::close(helper.pidfd);
    const bool oversized = reader.refused() && reader.error().rfind("it is longer than", 0) == 0;
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Its processor-time limit ends it with SIGXCPU, or with SIGKILL a second later.
    const bool overTime =
        spent || sig == SIGXCPU || (sig == SIGKILL && run.processorTime >= std::chrono::seconds(cpu));

    if (!waitError.empty()) {
        run.result = XmpHelperResult::Failed;
        run.failure = "the XMP helper could not be waited for (" + waitError + ")";
    } else if (oversized) {
        run.result = XmpHelperResult::OverAnswer;
        run.failure = "the XMP helper's answer passed " + std::to_string(kMaxXmpAnswerBytes >> 20) + " MB";
    } else if (reader.refused() && killed) {
        run.result = XmpHelperResult::BadAnswer;
        run.failure = "the XMP helper's answer is unreadable (" + reader.error() + ")";
    } else if (stalled) {
        run.result = XmpHelperResult::Stalled;
        run.failure = tooLittle.empty() ? "the XMP helper made no progress for " + secondsText(time.idle)
                                        : "the XMP helper made too little progress to finish" + tooLittle;
    } else if (overDisk) {
        run.result = XmpHelperResult::TimedOut;
        run.byDisk = true;
        run.failure = writes ? "the disk did not take the XMP helper's write within " + secondsText(diskTime)
                             : "the XMP helper waited for its disk for over " + secondsText(diskTime);
    } else if (overWall) {
        run.result = XmpHelperResult::TimedOut;
        run.failure = overWallPhrase + (run.diskTime >= milliseconds(100)
                                            ? ", besides " + secondsText(roundedTenths(run.diskTime)) +
                                                  " it waited for its disk"
                                            : std::string());
    } else if (overTime) {
        run.result = XmpHelperResult::TimedOut;
        run.failure = "the XMP helper went over its time (" + seconds + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::kExitOutOfMemory) {
        run.result = XmpHelperResult::OverMemory;
        run.failure =
            "the XMP helper went over its memory (" + std::to_string(limits.memoryBytes >> 20) + " MB)";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::kExitVersion) {
        run.result = XmpHelperResult::Missing;
        run.failure = "the XMP helper is not of this program's version (" + program + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == protocol::kExitLimits) {
        run.result = XmpHelperResult::Failed;
        run.failure = "the XMP helper could not take its limits";
    } else if (sig != 0) {
        run.result = sentFromOutside(sig) ? XmpHelperResult::Killed : XmpHelperResult::Failed;
        run.failure = signalPhrase(sig);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.result = XmpHelperResult::Failed;
        run.failure = "the XMP helper failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
        std::string error;
        if (reader.finish(run.answer, error)) {
            run.result = XmpHelperResult::Answered;
        } else {
            run.result = XmpHelperResult::BadAnswer;
            run.failure = "the XMP helper's answer is unreadable (" + error + ")";
        }
    }
    return run;
}

} // namespace oru::metadata
