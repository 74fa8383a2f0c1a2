#include "filesystem/TwinRecords.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::filesystem {

namespace {

// A path longer than any twin's is no record of ours.
constexpr std::size_t kMaxRecordBytes = 8192;

int lockRecord(int fd, short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Whether `fd` is still the file `name` names in `folder`.
bool recordStillNamed(int fd, int folder, const char* name)
{
    struct stat opened
    {
    }, named{};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
           ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The records' folder, made private to this user when missing; -1 when it cannot be had.
int openRecordsFolder(bool make)
{
    const std::string path = twinRecordsFolder();
    if (path.empty())
        return -1;
    if (make) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        ::mkdir(path.c_str(), 0700);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// 64-bit FNV-1a of the twin's path: the record's name.
std::string recordName(const std::string& twin)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : twin) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx.twin", static_cast<unsigned long long>(hash));
    return text;
}

bool isRecordName(const std::string& name)
{
    if (name.size() != 21 || name.compare(16, 5, ".twin") != 0)
        return false;
    for (std::size_t i = 0; i < 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

} // namespace

std::string twinRecordsFolder()
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.local/state";
    return base.empty() ? base : base + "/Ferrow/twins";
}

TwinRecord::TwinRecord(const std::string& twin)
{
    const int folder = openRecordsFolder(true);
    if (folder < 0)
        return;
    const std::string name = recordName(twin);
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Locked from its first instant on but for the one before: a sweep in that instant finds no twin
    // in it yet and removes it only once it can take the lock, which the record then is not.
    const std::string line = twin + "\n";
    if (fd >= 0 && (lockRecord(fd, F_WRLCK) != 0 || !recordStillNamed(fd, folder, name.c_str()) ||
                    ::pwrite(fd, line.data(), line.size(), 0) != ssize_t(line.size()))) {
        ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    } else if (fd >= 0) {
        _fd = fd;
        _path = twinRecordsFolder() + "/" + name;
    }
    ::close(folder);
}

TwinRecord::~TwinRecord()
{
    if (_fd < 0)
        return;
    const int folder = openRecordsFolder(false);
    const std::string name = std::filesystem::path(_path).filename().string();
    if (folder >= 0 && recordStillNamed(_fd, folder, name.c_str()))
        ::unlinkat(folder, name.c_str(), 0);
    if (folder >= 0)
        ::close(folder);
    ::close(_fd);
}

void sweepTwinRecords(const std::function<bool(const std::string& twin)>& removeDead)
{
    const int folder = openRecordsFolder(false);
    if (folder < 0)
        return;
    std::error_code error;
    std::filesystem::directory_iterator it(twinRecordsFolder(), error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isRecordName(name))
            continue;
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        char text[kMaxRecordBytes];
        const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                                  lockRecord(fd, F_RDLCK) == 0
                              ? ::pread(fd, text, sizeof text, 0)
                              : -1;
        // A record cut short by its save's end before it was written says nothing: it goes.
        const bool whole = n > 1 && std::size_t(n) < sizeof text && text[n - 1] == '\n' &&
                           std::memchr(text, 0, std::size_t(n)) == nullptr;
        if (n >= 0 && (!whole || removeDead(std::string(text, std::size_t(n) - 1))) &&
            recordStillNamed(fd, folder, name.c_str()))
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
    ::close(folder);
}

} // namespace oru::filesystem
