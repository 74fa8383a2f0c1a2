#include "imgio/SaveTarget.h"

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

namespace {

std::once_flag g_signalsOnce;

// A program that has not handled these signals itself gets the twins' removal with its first save:
// an interrupted save never leaves a partial file, whichever program saves.
void removeSaveTwinsOnUnhandledSignals()
{
    std::call_once(g_signalsOnce, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
                (old.sa_flags & SA_SIGINFO) != 0)
                return;
        }
        removeSaveTwinsOnSignals();
    });
}

// A twin's name: "." stem ".saving-" pid "-" counter extension. The pid of a twin left behind by a
// killed save is no longer running.
bool isStaleTwinOfOurs(const std::string& name, uid_t uid, const std::filesystem::path& folder)
{
    const std::string mark = ".saving-";
    const std::size_t at = name.rfind(mark);
    if (name.empty() || name[0] != '.' || at == std::string::npos || at == 0)
        return false;
    std::size_t i = at + mark.size();
    const std::size_t pidStart = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])))
        ++i;
    const std::size_t pidEnd = i;
    if (pidEnd == pidStart || pidEnd - pidStart > 9 || i >= name.size() || name[i] != '-')
        return false;
    ++i;
    const std::size_t counterStart = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])))
        ++i;
    if (i == counterStart || (i < name.size() && name[i] != '.'))
        return false;
    const long pid = std::stol(name.substr(pidStart, pidEnd - pidStart));
    if (pid <= 0 || pid == long(::getpid()))
        return false;
    // A running process (ours or another user's) may still be writing it.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
        return false;
    struct stat st {};
    return ::lstat((folder / name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == uid;
}

} // namespace

void removeStaleSaveTwins(const std::string& target)
{
    const std::filesystem::path p(target);
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    const uid_t uid = ::geteuid();
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isStaleTwinOfOurs(name, uid, folder))
            ::unlink((folder / name).c_str());
    }
}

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

// Syncs the twin's data whenever asked, one sync at a time, on its own thread. A sync while the file
// is written costs the writer nothing; the disk's cache flush is what a sync waits for, and that grows
// with what is unsynced, so the final one in commit() is left only the last part.
class SaveTarget::Flusher
{
public:
    explicit Flusher(const std::string& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        // Without a thread of its own the save still works: commit() then syncs all of it.
        try {
            if (_fd >= 0)
                _thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    ~Flusher() { stop(); }

    void request()
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _pending = true;
        _wake.notify_one();
    }

    // Waits for a sync in progress; the errno of the first that failed, else 0.
    int stop()
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
            _wake.notify_one();
        }
        if (_thread.joinable())
            _thread.join();
        if (_fd >= 0) {
            ::close(_fd);
            _fd = -1;
        }
        return _error;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _pending || _stopping; });
            if (_stopping)
                return;
            _pending = false;
            lock.unlock();
            // A failure is kept for commit(): this descriptor takes the report, so no later sync repeats it.
            const int error = ::fdatasync(_fd) == 0 ? 0 : errno;
            lock.lock();
            if (error != 0 && _error == 0)
                _error = error;
        }
    }

    int _fd;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _pending = false;
    bool _stopping = false;
    int _error = 0;
};

SaveTarget::SaveTarget(const std::string& target) : _target(target)
{
    const std::filesystem::path p(target);
    removeSaveTwinsOnUnhandledSignals();
    removeStaleSaveTwins(target);
    // The twin is made here, as a new file: a name someone else put there first (a link into their
    // choice of file) is passed over, never written through.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 sees overlaps and overflows inside libstdc++'s literal +
        // temporary string where none can be.
        std::string name = ".";
        name += p.stem().string();
        name += ".saving-";
        name += std::to_string(::getpid());
        name += "-";
        name += std::to_string(g_counter.fetch_add(1));
        name += p.extension().string();
        _twin = (p.parent_path() / name).string();
        // Claimed before the file exists: a signal between the two would otherwise leave the twin
        // behind. A name that turns out to be taken carries our pid, so it is a dead process's twin
        // or a planted link, and a signal's unlink of it in between harms nothing.
        const int slot = claimSlot(_twin);
        const int fd = ::open(_twin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            _error = 0;
            _created = true;
            _slot = slot;
            return;
        }
        _error = errno;
        releaseSlot(slot);
        if (_error != EEXIST)
            return;
    }
}

SaveTarget::~SaveTarget()
{
    stopFlusher();
    if (_created && !_committed)
        std::remove(_twin.c_str());
    releaseSlot(_slot);
}

bool SaveTarget::commit()
{
    if (!_created)
        return false;
    // The bytes reach the disk before the name does: a crash after the rename never leaves an
    // empty or partial file in the target's place.
    bool ok = stopFlusher();
    const int fd = ok ? ::open(_twin.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    ok = ok && fd >= 0 && ::fsync(fd) == 0;
    if (!ok && _error == 0)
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

void SaveTarget::startWriteback()
{
    if (!_flusher)
        _flusher = std::make_unique<Flusher>(_twin);
    _flusher->request();
}

bool SaveTarget::stopFlusher()
{
    if (!_flusher)
        return true;
    const int error = _flusher->stop();
    _flusher.reset();
    if (error != 0 && _error == 0)
        _error = error;
    return error == 0;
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
