#include "filesystem/SaveTarget.h"

#include "filesystem/NativeFile.h"
#include "filesystem/TwinRecords.h"
#include "thread/LimitAdvice.h"
#include "thread/Thread.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::filesystem {

namespace {

std::atomic<unsigned> g_counter{0};

// The part of a twin's name that nobody can foresee: a name taken ahead (a file or a link planted in
// a shared folder) is met only by chance, and the next try draws another. Without the kernel's
// generator (which never fails once the system runs) a mix of counter, clock and address stands in.
std::uint32_t unforeseenNumber()
{
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    std::uint64_t x = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      (std::uint64_t(g_counter.fetch_add(1)) << 32) ^ std::uint64_t(std::uintptr_t(&value));
    // splitmix64's finaliser spreads every input bit over the result.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return std::uint32_t(x ^ (x >> 31));
}

// The twins in flight, in fixed storage that a signal handler may read: a slot's path is written
// while the slot is claimed, and the handler only reads slots marked busy, and only calls unlink.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;
enum SlotState
{
    Free = 0,
    Claimed = 1,
    Busy = 2
};
char g_paths[kSlots][kPathBytes];
// The twin's folder, as a path descriptor its save holds (-1 where it could not be had): what goes
// with the twin goes through it, whatever another user makes of the folder's names meanwhile.
int g_folders[kSlots];
std::atomic<int> g_state[kSlots];

int claimSlot(const std::string& path, int folder)
{
    if (path.size() >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_state[i].compare_exchange_strong(expected, Claimed))
            continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_folders[i] = folder;
        g_state[i].store(Busy, std::memory_order_release);
        return i;
    }
    return -1;
}

void freeCompanion(int slot);

void releaseSlot(int slot)
{
    if (slot < 0)
        return;
    freeCompanion(slot);
    g_state[slot].store(Free, std::memory_order_release);
}

// The companion each twin in flight has the metadata writer work in, by descriptor: its folder's
// path may be longer than a path can be, and another user's rename cannot lead the removal elsewhere.
struct Companion
{
    std::atomic<int> state{Free};
    int parent = -1;
    int folder = -1;
    // The writer's folder made and not open yet (folder -1): the one of this inode.
    bool made = false;
    dev_t dev = 0;
    ino_t ino = 0;
    char name[NAME_MAX + 1] = {};
    char inside[NAME_MAX + 1] = {};
};
Companion g_companions[kSlots];

void freeCompanion(int slot)
{
    g_companions[slot].state.store(Free, std::memory_order_release);
}

int busySlotOf(const std::string& twin)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_state[i].load(std::memory_order_acquire) == Busy && twin == g_paths[i])
            return i;
    return -1;
}

const char* const kCompanions[] = {"._00_", "._01_", "._w_._00_", "._w_._01_", "._w_"};
// What the metadata writer's folder may hold, after the twin's own name; and what the toolkit puts
// beside a work copy.
const char* const kInWorkFolder[] = {"", "._00_", "._01_"};
const char* const kBesideWorkCopy[] = {"._00_", "._01_", ""};

// `name` with `suffix` after it, in `out` of `size` bytes; false when it does not fit.
bool joined(char* out, std::size_t size, const char* name, const char* suffix)
{
    const std::size_t n = std::strlen(name), m = std::strlen(suffix);
    if (n + m >= size)
        return false;
    std::memcpy(out, name, n);
    std::memcpy(out + n, suffix, m + 1);
    return true;
}

// Only unlinkat, fstatat and memory copies: a signal handler calls it. A folder holds the twin's
// name and the toolkit's files beside it, and goes only while `name` is still it; a work copy has
// those files beside it.
void removeCompanion(int parent, const char* name, int folder, const char* inside)
{
    char entry[NAME_MAX + 8];
    if (folder >= 0) {
        for (const char* suffix : kInWorkFolder)
            if (joined(entry, sizeof entry, inside, suffix))
                ::unlinkat(folder, entry, 0);
        struct stat named
        {
        }, held{};
        if (::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(folder, &held) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(parent, name, AT_REMOVEDIR);
        return;
    }
    for (const char* suffix : kBesideWorkCopy)
        if (joined(entry, sizeof entry, name, suffix))
            ::unlinkat(parent, entry, 0);
}

// Whether a companion of the slot's twin is noted, and the folder it is if so.
bool removeNotedCompanion(int slot, bool& folder)
{
    Companion& c = g_companions[slot];
    folder = false;
    if (c.state.load(std::memory_order_acquire) != Busy)
        return false;
    folder = c.folder >= 0 || c.made;
    if (!c.made) {
        removeCompanion(c.parent, c.name, c.folder, c.inside);
        return true;
    }
    const int made = ::openat(c.parent, c.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (made >= 0 && ::fstat(made, &st) == 0 && st.st_dev == c.dev && st.st_ino == c.ino)
        removeCompanion(c.parent, c.name, made, c.inside);
    if (made >= 0)
        ::close(made);
    return true;
}

// The companions of the twin `twin` (its path) under the names they are given first, in the folder
// open as `parent` (-1: none open): only what stands under those names, never through a link. The
// writer's folder is looked at only where `withFolder`, and goes only while it is this user's.
// Only memory copies, openat, fstat(at), unlink(at) and close: a signal handler calls it.
void unlinkCompanions(int parent, const char* twin, bool withFolder)
{
    const std::size_t n = std::strlen(twin);
    if (n >= kPathBytes)
        return;
    const char* slash = std::strrchr(twin, '/');
    const char* base = slash ? slash + 1 : twin;
    char name[kPathBytes + 16];
    for (const char* suffix : kCompanions) {
        // Only the last name of a path is not followed: without the folder open, the path's own.
        if (!joined(name, sizeof name, parent >= 0 ? base : twin, suffix))
            continue;
        if (parent >= 0)
            ::unlinkat(parent, name, 0);
        else
            ::unlink(name);
    }
    if (parent < 0 || !withFolder || !joined(name, sizeof name, base, kTwinWorkFolderSuffix))
        return;
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(folder, &st) == 0 && st.st_uid == ::geteuid())
        removeCompanion(parent, name, folder, base);
    ::close(folder);
}

// The removals of plug-ins' copies of this module, set once each and only read by the handler.
constexpr int kOtherCopies = 8;
std::atomic<void (*)()> g_otherCopies[kOtherCopies];
static_assert(std::atomic<void (*)()>::is_always_lock_free);

// Where the run is in its ending: running, a signal whose cleanup is at work (its number), or past
// the run's end. A handler claims it before its cleanup, the run's end before its status stands.
constexpr int kRunEnded = -1;
std::atomic<int> g_ending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Ended by the signal itself, so that a parent sees what ended it.
[[noreturn]] void endBy(int sig)
{
    ::signal(sig, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(sig);
    // Not reached, unless the signal could not be raised.
    ::_exit(128 + sig);
}

void onSignal(int sig)
{
    int before = 0;
    // Another handled signal's cleanup is at work on another thread, and ends the program.
    if (!g_ending.compare_exchange_strong(before, sig) && before > 0)
        return;
    removeSaveTwinsInFlight();
    for (const auto& other : g_otherCopies)
        if (void (*remove)() = other.load(std::memory_order_acquire))
            remove();
    endBy(sig);
}

// The run's end, after main: a signal that came before it and whose cleanup runs on another thread
// ends the program, not the status that main returned meanwhile.
void endRun()
{
    int before = 0;
    if (g_ending.compare_exchange_strong(before, kRunEnded) || before <= 0)
        return;
    // That cleanup only removes files, and then ends the program itself.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end)
        ::poll(nullptr, 0, 1);
    endBy(before);
}

// A twin's name is "." NAME ".saving-" PID "-" R EXT. A name too long for the folder (with room
// for the twin's companions, which add up to "._w" R "_._00_" to the twin's name) keeps
// only a head of NAME, followed by "~" and a digest of the whole file name, so that it stays the
// twin of this file and of no other; EXT goes too when even that is too long.
constexpr std::size_t kToolkitRoom = 15;
const std::string kMark = ".saving-";

std::size_t nameMax(const std::filesystem::path& folder)
{
    const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? std::size_t(max) : std::size_t(NAME_MAX);
}

// 64-bit FNV-1a: the same digest in every program and version that writes twins.
std::string digestOf(const std::string& fileName)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : fileName) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("~") + text;
}

struct TwinForm
{
    explicit TwinForm(const std::filesystem::path& target)
        : stem(target.stem().string()), ext(target.extension().string()),
          digest(digestOf(target.filename().string()))
    {
    }
    std::string stem, ext, digest;
};

std::string twinName(const TwinForm& form, const std::string& numbers, std::size_t max)
{
    // Appended piece by piece: GCC 12 sees overlaps and overflows inside libstdc++'s literal +
    // temporary string where none can be.
    std::string name = ".";
    name += form.stem;
    name += kMark;
    name += numbers;
    name += form.ext;
    if (name.size() + kToolkitRoom <= max)
        return name;
    const std::size_t fixed = 1 + form.digest.size() + kMark.size() + numbers.size() + kToolkitRoom;
    const std::string ext = fixed + form.ext.size() <= max ? form.ext : std::string();
    std::size_t head = max > fixed + ext.size() ? std::min(max - fixed - ext.size(), form.stem.size()) : 0;
    // Cut between characters, never inside one.
    while (head > 0 && head < form.stem.size() &&
           (static_cast<unsigned char>(form.stem[head]) & 0xC0) == 0x80)
        --head;
    name = ".";
    name += form.stem.substr(0, head);
    name += form.digest;
    name += kMark;
    name += numbers;
    name += ext;
    return name;
}

// A number as the programs write it: 1 to 10 digits, no leading zero.
bool isNumber(const std::string& s, std::size_t from, std::size_t to)
{
    if (to <= from || to - from > 10 || (s[from] == '0' && to - from > 1))
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Whether `rest` is PID "-" N followed by `ext`.
bool isNumbersThen(const std::string& rest, const std::string& ext)
{
    if (rest.size() <= ext.size() || rest.compare(rest.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const std::size_t end = rest.size() - ext.size();
    const std::size_t dash = rest.find('-');
    return dash < end && isNumber(rest, 0, dash) && rest[0] != '0' && isNumber(rest, dash + 1, end);
}

// Exactly the names twinName gives for the target, whatever the pid, counter and cut: a file that
// only looks like a twin, or the twin of another file, is never taken for one.
bool isTwinOf(const std::string& name, const TwinForm& form)
{
    if (name.empty() || name[0] != '.')
        return false;
    const std::string full = "." + form.stem + kMark;
    if (name.compare(0, full.size(), full) == 0 && isNumbersThen(name.substr(full.size()), form.ext))
        return true;
    const std::size_t at = name.find(form.digest + kMark, 1);
    if (at == std::string::npos || at - 1 > form.stem.size() ||
        form.stem.compare(0, at - 1, name, 1, at - 1) != 0)
        return false;
    const std::string rest = name.substr(at + form.digest.size() + kMark.size());
    return isNumbersThen(rest, form.ext) || isNumbersThen(rest, std::string());
}

// An advisory lock on the whole file that belongs to the open file, not to the process: it holds
// while the savers open and close the twin by name, and it tells saves in other pid namespaces or
// on other computers (over a file system that passes locks on) that the twin is in use. 0 when
// taken, else the errno: EAGAIN or EACCES when someone holds it.
int lockWhole(int fd, short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool isBusy(int lockError)
{
    return lockError == EAGAIN || lockError == EACCES;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `fd` is still the file that `path` names.
bool stillNamed(int fd, const std::string& path)
{
    struct stat opened
    {
    }, named{};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           sameFile(opened, named);
}

// A twin is dead when nobody holds its lock: the save that made it ended without removing it. The
// lock is taken here before the removal, so that a save that made the file an instant ago and has
// yet to lock it finds the lock taken, or its file gone, and moves on to another name. A twin whose
// lock cannot be tried (a file system without locks) counts as alive.
void removeIfDead(const std::string& path, uid_t uid)
{
    struct stat found
    {
    };
    if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_uid != uid)
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) == 0 && sameFile(found, opened) && lockWhole(fd, F_RDLCK) == 0 &&
        stillNamed(fd, path))
        ::unlink(path.c_str());
    ::close(fd);
}

// For the tests of what a signal does to a save in another process (a plug-in's save inside a
// host): a save of a file of the name ORU_TEST_HOLD_SAVE gives waits before its commit, its twin
// written, until a signal ends the program, for a minute at most.
void holdIfAsked(const std::string& target)
{
    const char* name = std::getenv("ORU_TEST_HOLD_SAVE");
    if (!name || !*name || std::filesystem::path(target).filename() != name)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
        ::poll(nullptr, 0, int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
}

} // namespace

namespace {

// Whether `rest`, what follows a twin's name, names its work copy or its folder: kind "._w_" or
// "._w" R "_" for 'w', the same with 'd'.
bool isCompanionSuffix(const std::string& rest, char kind)
{
    if (rest.size() < 4 || rest.compare(0, 2, "._") != 0 || rest[2] != kind || rest.back() != '_')
        return false;
    if (rest.size() == 4)
        return true;
    if (rest.size() != 10)
        return false;
    for (std::size_t i = 3; i < 9; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(rest[i])))
            return false;
    return true;
}

// The folder `name` of this user's in `parent` that a killed write of `twinName` left, with what it
// holds of the write's: through descriptors, so that no rename leads it elsewhere.
void removeWorkFolder(int parent, const std::string& name, const std::string& twinName, uid_t uid)
{
    const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat st
    {
    };
    if (::fstat(folder, &st) == 0 && st.st_uid == uid)
        removeCompanion(parent, name.c_str(), folder, twinName.c_str());
    ::close(folder);
}

// The twins that killed saves of `target` left, and their companions: false when the folder cannot
// be listed (EACCES), and so its dead twins cannot be found.
bool sweepStaleTwins(const std::string& target)
{
    const std::filesystem::path p(target);
    const std::filesystem::path folder =
        p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    const TwinForm form(p);
    const uid_t uid = ::geteuid();
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    if (error == std::errc::permission_denied) {
        // A record nobody holds is a dead save's: its twin goes if it is dead too, then what the twin had
        // beside it under the names a listing would have found.
        sweepTwinRecords([&](const std::string& twin) {
            const std::filesystem::path t(twin);
            struct stat st
            {
            };
            if (t.parent_path() == folder && isTwinOf(t.filename().string(), form)) {
                removeIfDead(twin, uid);
                if (::lstat(twin.c_str(), &st) != 0 && errno == ENOENT)
                    removeSaveTwinCompanions(twin);
            }
            return ::lstat(twin.c_str(), &st) != 0 && errno == ENOENT;
        });
        return false;
    }
    std::vector<std::string> companions;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isTwinOf(name, form))
            removeIfDead((folder / name).string(), uid);
        else if (name.find("._") != std::string::npos)
            companions.push_back(name);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A companion goes once its twin has: the twin was dead, or the companion outlived it.
    for (const std::string& name : companions)
        for (std::size_t at = name.find("._"); at != std::string::npos; at = name.find("._", at + 1)) {
            const std::string twin = name.substr(0, at);
            struct stat st
            {
            };
            if (!isTwinOf(twin, form))
                continue;
            if (dir >= 0 && ::fstatat(dir, twin.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == uid) {
                if (S_ISREG(st.st_mode))
                    ::unlinkat(dir, name.c_str(), 0);
                else if (S_ISDIR(st.st_mode) && isCompanionSuffix(name.substr(at), 'd'))
                    removeWorkFolder(dir, name, twin, uid);
            }
            break;
        }
    if (dir >= 0)
        ::close(dir);
    return true;
}

} // namespace

void removeStaleSaveTwins(const std::string& target)
{
    sweepStaleTwins(target);
}

std::string twinCompanionName(const std::string& twinName, char kind, unsigned attempt)
{
    std::string name = twinName;
    name += "._";
    name += kind;
    if (attempt > 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06x", unsigned(unforeseenNumber() & 0xffffffu));
        name += digits;
    }
    name += '_';
    return name;
}

void removeSaveTwinCompanions(const std::string& twin)
{
    const std::filesystem::path p(twin);
    const int parent = ::open(p.parent_path().empty() ? "." : p.parent_path().c_str(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    unlinkCompanions(parent, twin.c_str(), true);
    if (parent >= 0)
        ::close(parent);
}

namespace {

// Notes what goes with the slot's twin: the writer's folder `folder` open, or, where `made` is
// given, the one of that inode not open yet.
void noteCompanion(const std::string& twin, int parent, const std::string& name, int folder,
                   const struct stat* made, const std::string& inside)
{
    const int slot = busySlotOf(twin);
    if (slot < 0 || name.size() > NAME_MAX || inside.size() > NAME_MAX)
        return;
    Companion& c = g_companions[slot];
    c.state.store(Claimed, std::memory_order_release);
    c.parent = parent;
    c.folder = made ? -1 : folder;
    c.made = made != nullptr;
    c.dev = made ? made->st_dev : 0;
    c.ino = made ? made->st_ino : 0;
    std::memcpy(c.name, name.c_str(), name.size() + 1);
    std::memcpy(c.inside, inside.c_str(), inside.size() + 1);
    c.state.store(Busy, std::memory_order_release);
}

} // namespace

void noteSaveTwinCompanion(const std::string& twin, int parent, const std::string& name, int folder,
                           const std::string& inside)
{
    noteCompanion(twin, parent, name, folder, nullptr, inside);
}

void noteSaveTwinFolderMade(const std::string& twin, int parent, const std::string& name,
                            const struct stat& made, const std::string& inside)
{
    noteCompanion(twin, parent, name, -1, &made, inside);
}

void forgetSaveTwinCompanion(const std::string& twin)
{
    if (const int slot = busySlotOf(twin); slot >= 0)
        g_companions[slot].state.store(Free, std::memory_order_release);
}

void removeSaveTwinsInFlight()
{
    for (int i = 0; i < kSlots; ++i)
        if (g_state[i].load(std::memory_order_acquire) == Busy) {
            // A folder noted is the writer's; the one of the first name is then someone else's.
            bool folder = false;
            removeNotedCompanion(i, folder);
            unlinkCompanions(g_folders[i], g_paths[i], !folder);
            ::unlink(g_paths[i]);
        }
}

bool alsoRemoveOnSignals(void (*removeInFlight)())
{
    if (!removeInFlight)
        return false;
    for (auto& other : g_otherCopies) {
        void (*expected)() = nullptr;
        if (other.compare_exchange_strong(expected, removeInFlight) || expected == removeInFlight)
            return true;
    }
    return false;
}

void removeSaveTwinsOnSignals()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    const int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // One cleanup at a time: the other signals wait while it runs.
    for (int sig : handled)
        sigaddset(&sa.sa_mask, sig);
    sigset_t taken;
    sigemptyset(&taken);
    for (int sig : handled) {
        // Started with the signal ignored (nohup, a background job), the program keeps ignoring it.
        struct sigaction old
        {
        };
        if (::sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
            old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
        sigaddset(&taken, sig);
    }
    // Started with them blocked (a parent's thread may leave its mask to its children), the program
    // would hold them until it ended with its own status; its threads inherit this mask.
    ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    static const bool atEnd = std::atexit(endRun) == 0;
    (void)atEnd;
}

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
                _thread = std::thread([this] {
                    thread::leaveEndingSignalsToTheMainThread();
                    run();
                });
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

SaveTarget::SaveTarget(const std::string& target, unsigned mode) : _target(target)
{
    const std::filesystem::path p(target);
    const bool listed = sweepStaleTwins(target);
    const TwinForm form(p);
    const std::size_t max = nameMax(p.parent_path());
    // Refused before any work: the rename at the end would be.
    if (p.filename().string().size() > max) {
        _error = ENAMETOOLONG;
        return;
    }
    // Its companions go through it; a folder that cannot be listed is held as well.
    _folder =
        ::open(p.parent_path().empty() ? "." : p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The twin is made here, as a new file: a name someone else put there first (a link into their
    // choice of file) is passed over, never written through.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string numbers = std::to_string(::getpid());
        numbers += "-";
        numbers += std::to_string(unforeseenNumber());
        _twin = (p.parent_path() / twinName(form, numbers, max)).string();
        // Claimed before the file exists: a signal between the two would otherwise leave the twin
        // behind. A name that turns out to be taken carries our pid, so it is a dead process's twin
        // or a planted file, and a signal's unlink of it in between harms nothing.
        const int slot = claimSlot(_twin, _folder);
        const int fd =
            ::open(_twin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        if (fd < 0) {
            _error = errno;
            releaseSlot(slot);
            if (_error != EEXIST)
                return;
            continue;
        }
        // Locked from its first instant on, but for the one between open and lock: a save that
        // clears dead twins in that instant holds the lock or has removed the file, and the next
        // name is taken instead. Without locks in this file system the twin goes unlocked, and
        // saves take it for alive.
        const int locked = lockWhole(fd, F_WRLCK);
        if (isBusy(locked) || !stillNamed(fd, _twin)) {
            if (stillNamed(fd, _twin))
                ::unlink(_twin.c_str());
            ::close(fd);
            releaseSlot(slot);
            _error = EEXIST;
            continue;
        }
        _fd = fd;
        _error = 0;
        _created = true;
        _slot = slot;
        // Where the folder cannot be listed, the next save finds this twin by its record alone.
        if (!listed)
            _record = std::make_unique<TwinRecord>(_twin);
        return;
    }
}

SaveTarget::SaveTarget(SaveTarget&& left) noexcept
    : _flusher(std::move(left._flusher)), _record(std::move(left._record)), _target(std::move(left._target)),
      _twin(std::move(left._twin)), _slot(left._slot), _folder(left._folder), _fd(left._fd), _error(left._error),
      _created(left._created), _committed(left._committed)
{
    left._slot = -1;
    left._folder = -1;
    left._fd = -1;
    left._created = false;
}

SaveTarget::~SaveTarget()
{
    if (_leftToItsDisk && !_committed) {
        SaveTarget* left = new (std::nothrow) SaveTarget(std::move(*this));
        try {
            if (left)
                std::thread([left] {
                    thread::leaveEndingSignalsToTheMainThread();
                    delete left;
                }).detach();
        } catch (const std::system_error&) {
            // Its descriptors stay open and its twin stays, for the next save to clear.
        }
        return;
    }
    stopFlusher();
    if (_created && !_committed) {
        // The writer's folder went with the writer, through its descriptor.
        unlinkCompanions(_folder, _twin.c_str(), false);
        std::remove(_twin.c_str());
    }
    // The lock goes only once the twin is gone.
    if (_fd >= 0)
        ::close(_fd);
    releaseSlot(_slot);
    if (_folder >= 0)
        ::close(_folder);
}

void SaveTarget::relock()
{
    if (_fd < 0 || _committed || stillNamed(_fd, _twin))
        return;
    const int fd = ::open(_twin.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (lockWhole(fd, F_WRLCK) != 0) {
        ::close(fd);
        return;
    }
    ::close(_fd);
    _fd = fd;
}

bool SaveTarget::commit()
{
    if (!_created)
        return false;
    holdIfAsked(_target);
    relock();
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
    ::close(_fd);
    _fd = -1;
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

SavedFile saveFile(const std::string& path, std::string_view bytes, unsigned mode)
{
    SaveTarget target(path, mode);
    if (!target.created())
        return {target.errorNumber() != 0 ? target.errorNumber() : EIO, false};
    if (!writeAll(target.fd(), bytes.data(), bytes.size()))
        return {errno != 0 ? errno : EIO, true};
    if (!target.commit())
        return {target.errorNumber() != 0 ? target.errorNumber() : EIO, true};
    return {0, true};
}

std::string SaveTarget::error() const
{
    return errorText(_error);
}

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
    case EROFS:
        return " (" + errorText(error) + ")";
    case ETIMEDOUT:
        return " (the disk did not take the write in its time: it is too slow or stopped answering)";
    case EAGAIN:
        // A save starts no thread or process that could be refused for any other reason.
        return " (the system refused a process it needs: " + thread::processLimitAdvice() + ")";
    default:
        return "";
    }
}

std::string nonFileAt(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return "";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    if (S_ISCHR(st.st_mode))
        return "a character device";
    if (S_ISBLK(st.st_mode))
        return "a block device";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return "a special file";
}

} // namespace oru::filesystem
