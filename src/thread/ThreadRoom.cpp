#include "thread/ThreadRoom.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace oru::thread {

namespace {

// Above this the user's limit is far beyond what the programs take: not worth counting the
// machine's threads for.
constexpr rlim_t kCountedLimit = 4096;

struct Room
{
    int room = kNoLimit;
    std::string limit;
    // For a wait for room (counted only when asked): what the limit counts, and the processor time
    // of the processes it counts but this one.
    long long tasks = -1;
    long long othersTicks = -1;
};

// A number from a small file of /proc or /sys; -1 when absent or not a number ("max").
long long readNumber(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoll(text.c_str());
}

// A small file of /proc, whole; empty when it cannot be read.
std::string readProcFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

struct ProcessUse
{
    long long threads = -1;
    long long ticks = -1; // processor time, its reaped children's included, in clock ticks
};

ProcessUse processUse(const std::string& pid)
{
    ProcessUse use;
    const std::string text = readProcFile("/proc/" + pid + "/stat");
    // The name in parentheses may hold spaces and parentheses of its own.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return use;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    long long ticks = 0;
    // After the name: state is field 3, utime 14, stime 15, cutime 16, cstime 17, threads 20.
    for (int i = 3; i <= 20 && fields >> field; ++i) {
        if (i >= 14 && i <= 17)
            ticks += std::atoll(field.c_str());
        if (i == 20) {
            use.threads = std::atoll(field.c_str());
            use.ticks = ticks;
        }
    }
    return use;
}

// Whether a thread of the process waits for room (RoomWait names it so meanwhile).
bool waitsForRoom(const std::string& pid)
{
    DIR* tasks = ::opendir(("/proc/" + pid + "/task").c_str());
    if (!tasks)
        return false;
    bool waits = false;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string name = readProcFile("/proc/" + pid + "/task/" + entry->d_name + "/comm");
        if (name == std::string(kRoomWaitThreadName) + "\n") {
            waits = true;
            break;
        }
    }
    ::closedir(tasks);
    return waits;
}

// The processor time a process used, its reaped children's included, in clock ticks: none while
// it waits for room. What a waiting program's other threads do meanwhile (timers, watchers) moves
// no room: counted, it would keep programs that all wait waiting.
long long workTicks(const std::string& pid, long long ticks)
{
    return ticks <= 0 || waitsForRoom(pid) ? 0 : ticks;
}

// The real user of a process; -1 when it is gone.
long long processUser(const std::string& pid)
{
    const std::string text = readProcFile("/proc/" + pid + "/status");
    const std::size_t at = text.find("\nUid:");
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 5);
}

// The user's threads on the machine, as the kernel counts them for the limit: the tasks of every
// process whose real user is this process's. With `othersTicks`, the processor time of those
// processes but this one; with `known`, what earlier counts learnt of whose each process is, so
// that only new ones are looked up.
long long userThreads(uid_t uid, long long* othersTicks = nullptr,
                      std::unordered_map<std::string, bool>* known = nullptr)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    long long count = 0;
    const std::string self = std::to_string(::getpid());
    if (othersTicks)
        *othersTicks = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string pid = entry->d_name;
        bool ours = false;
        const auto seen = known ? known->find(pid) : decltype(known->end())();
        if (known && seen != known->end()) {
            ours = seen->second;
        } else {
            ours = processUser(pid) == static_cast<long long>(uid);
            if (known)
                known->emplace(pid, ours);
        }
        if (!ours)
            continue;
        const ProcessUse use = processUse(pid);
        count += std::max(0LL, use.threads);
        if (othersTicks && pid != self)
            *othersTicks += workTicks(pid, use.ticks);
    }
    ::closedir(proc);
    return count;
}

void userLimit(Room& r, bool counted, std::unordered_map<std::string, bool>* known)
{
    rlimit limit{};
    if (::geteuid() == 0 || ::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kCountedLimit)
        return;
    long long ticks = -1;
    const long long used = userThreads(::getuid(), counted ? &ticks : nullptr, known);
    if (used < 0)
        return;
    const long long room = std::max<long long>(0, static_cast<long long>(limit.rlim_cur) - used);
    if (room < r.room) {
        r.room = static_cast<int>(room);
        r.limit = "the process limit (ulimit -u) of " + std::to_string(limit.rlim_cur);
        r.tasks = used;
        r.othersTicks = ticks;
    }
}

// The processor time of the processes of a control group and of the groups below it for work, this
// one's left out.
long long groupTicks(const std::string& folder, const std::string& self, int depth = 0)
{
    long long ticks = 0;
    std::ifstream procs(folder + "/cgroup.procs");
    for (std::string pid; procs >> pid;)
        if (pid != self)
            ticks += workTicks(pid, processUse(pid).ticks);
    if (DIR* dir = depth < 8 ? ::opendir(folder.c_str()) : nullptr) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.')
                ticks += groupTicks(folder + "/" + entry->d_name, self, depth + 1);
        ::closedir(dir);
    }
    return ticks;
}

// The pids controller's folder of this process's group: cgroup v1 names the controller, v2 has
// one hierarchy.
std::string pidsGroupFolder()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line, unified;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::stringstream list(controllers);
        std::string controller;
        while (std::getline(list, controller, ','))
            if (controller == "pids")
                return "/sys/fs/cgroup/pids" + path;
        if (controllers.empty())
            unified = "/sys/fs/cgroup" + path;
    }
    return unified;
}

void groupLimits(Room& r, bool counted)
{
    std::string folder = pidsGroupFolder();
    // Every group up the tree limits what its members start together.
    while (!folder.empty()) {
        const long long max = readNumber(folder + "/pids.max");
        const long long current = readNumber(folder + "/pids.current");
        if (max >= 0 && current >= 0) {
            const long long room = std::max<long long>(0, max - current);
            if (room < r.room) {
                r.room = static_cast<int>(std::min<long long>(room, kNoLimit - 1));
                r.limit = "the control group's limit (pids.max) of " + std::to_string(max);
                r.tasks = current;
                r.othersTicks = counted ? groupTicks(folder, std::to_string(::getpid())) : -1;
            }
        }
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash <= std::strlen("/sys/fs/cgroup"))
            break;
        folder.resize(slash);
    }
}

Room measure(bool counted = false, std::unordered_map<std::string, bool>* known = nullptr)
{
    Room r;
    userLimit(r, counted, known);
    groupLimits(r, counted);
    return r;
}

} // namespace

int threadRoom()
{
    return measure().room;
}

int passingThreads(int wanted)
{
    if (wanted <= 0)
        return 0;
    const int room = threadRoom();
    return room == kNoLimit ? wanted : std::min(wanted, room / 24);
}

std::string threadRoomLimit()
{
    return measure().limit;
}

RoomCount RoomCounter::operator()()
{
    const Room r = measure(true, &_known);
    return RoomCount{r.room, r.tasks, r.othersTicks, r.limit};
}

} // namespace oru::thread
