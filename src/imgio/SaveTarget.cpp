#include "imgio/SaveTarget.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace oru::imgio {

namespace {

std::atomic<unsigned> g_counter{0};

// The twins in flight, in fixed storage that a signal handler may read: a slot's path is written
// while the slot is claimed, and the handler only reads slots marked busy, and only calls unlink.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;
enum SlotState { Free = 0, Claimed = 1, Busy = 2 };
char g_paths[kSlots][kPathBytes];
std::atomic<int> g_state[kSlots];

int claimSlot(const std::string& path)
{
    if (path.size() >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_state[i].compare_exchange_strong(expected, Claimed))
            continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_state[i].store(Busy, std::memory_order_release);
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        g_state[slot].store(Free, std::memory_order_release);
}

void onSignal(int sig)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_state[i].load(std::memory_order_acquire) == Busy)
            ::unlink(g_paths[i]);
    ::_exit(128 + sig);
}

} // namespace

void removeSaveTwinsOnSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // One cleanup at a time: the other signals wait while it runs.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

namespace detail {

SaveTarget::SaveTarget(const std::string& target) : _target(target)
{
    const std::filesystem::path p(target);
    // GCC 12 reports an overlap inside libstdc++'s literal + temporary string (an insert at its
    // start), where none can be: a false -Wrestrict.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    const std::string name = "." + p.stem().string() + ".saving-" + std::to_string(::getpid()) + "-" +
                             std::to_string(g_counter.fetch_add(1)) + p.extension().string();
#pragma GCC diagnostic pop
    _twin = (p.parent_path() / name).string();
    _slot = claimSlot(_twin);
}

SaveTarget::~SaveTarget()
{
    if (!_committed)
        std::remove(_twin.c_str());
    releaseSlot(_slot);
}

bool SaveTarget::commit()
{
    // The bytes reach the disk before the name does: a crash after the rename never leaves an
    // empty or partial file in the target's place.
    const int fd = ::open(_twin.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (!ok)
        _error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        _error = errno;
        ok = false;
    }
    if (ok && std::rename(_twin.c_str(), _target.c_str()) != 0) {
        _error = errno;
        ok = false;
    }
    if (!ok) {
        std::remove(_twin.c_str());
        return false;
    }
    _committed = true;
    // The rename itself reaches the disk with its folder; a folder that cannot be synced is no failure.
    const std::filesystem::path folder = std::filesystem::path(_target).parent_path();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void SaveTarget::startWriteback() const
{
    const int fd = ::open(_twin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
    }
}

std::string SaveTarget::error() const { return errorText(_error); }

std::string errorText(int error)
{
    if (error == 0)
        return "unknown cause";
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string causeOfFailedUpdate(int error)
{
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
    case EROFS: return " (" + errorText(error) + ")";
    default: return "";
    }
}

} // namespace detail

} // namespace oru::imgio
