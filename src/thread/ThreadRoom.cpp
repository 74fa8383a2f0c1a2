#include "thread/ThreadRoom.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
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

// The user's threads on the machine, as the kernel counts them for the limit: the tasks of every
// process whose real user is this process's.
long long userThreads(uid_t uid)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    long long count = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line;
        bool ours = false;
        while (std::getline(status, line)) {
            if (line.compare(0, 4, "Uid:") == 0) {
                ours = std::strtoul(line.c_str() + 4, nullptr, 10) == uid;
                if (!ours)
                    break;
            } else if (ours && line.compare(0, 8, "Threads:") == 0) {
                count += std::atoll(line.c_str() + 8);
                break;
            }
        }
    }
    ::closedir(proc);
    return count;
}

void userLimit(Room& r)
{
    rlimit limit{};
    if (::geteuid() == 0 || ::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kCountedLimit)
        return;
    const long long used = userThreads(::getuid());
    if (used < 0)
        return;
    const long long room = std::max<long long>(0, static_cast<long long>(limit.rlim_cur) - used);
    if (room < r.room) {
        r.room = static_cast<int>(room);
        r.limit = "the process limit (ulimit -u) of " + std::to_string(limit.rlim_cur);
    }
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

void groupLimits(Room& r)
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

Room measure()
{
    Room r;
    userLimit(r);
    groupLimits(r);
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

} // namespace oru::thread
