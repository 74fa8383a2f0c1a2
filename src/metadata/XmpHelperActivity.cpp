#include "metadata/XmpHelperActivity.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace oru::metadata {

namespace {

int openIn(int folder, const char* what)
{
    return folder >= 0 ? ::openat(folder, what, O_RDONLY | O_CLOEXEC) : -1;
}

// The file's text as it is now: /proc's files are made anew at each read from their start.
std::string textOf(int fd)
{
    char buffer[512];
    const ssize_t n = fd >= 0 ? ::pread(fd, buffer, sizeof buffer - 1, 0) : -1;
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

std::uint64_t fieldOf(const std::string& text, const char* name)
{
    const std::size_t at = text.find(name);
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + std::strlen(name), nullptr, 10);
}

// Calls that wait on a file's name: only a file system holds them.
bool onAName(long call)
{
    switch (call) {
    case __NR_openat:
    case __NR_newfstatat:
    case __NR_renameat:
    case __NR_unlinkat:
    case __NR_mkdirat:
    case __NR_linkat:
    case __NR_symlinkat:
    case __NR_readlinkat:
    case __NR_faccessat:
    case __NR_utimensat:
#ifdef __NR_statx
    case __NR_statx:
#endif
#ifdef __NR_renameat2
    case __NR_renameat2:
#endif
#ifdef __NR_faccessat2
    case __NR_faccessat2:
#endif
#ifdef __NR_open
    case __NR_open:
    case __NR_stat:
    case __NR_lstat:
    case __NR_rename:
    case __NR_unlink:
    case __NR_mkdir:
    case __NR_rmdir:
    case __NR_link:
    case __NR_readlink:
    case __NR_access:
#endif
    // Closing or syncing a file waits for what is still to be written of it.
    case __NR_close:
    case __NR_dup3:
#ifdef __NR_dup2
    case __NR_dup2:
#endif
    case __NR_fsync:
    case __NR_fdatasync:
    case __NR_ftruncate:
        return true;
    default:
        return false;
    }
}

// Calls on a descriptor, which may be its socket as well as a file.
bool onADescriptor(long call)
{
    switch (call) {
    case __NR_read:
    case __NR_write:
    case __NR_readv:
    case __NR_writev:
    case __NR_pread64:
    case __NR_pwrite64:
    case __NR_lseek:
    case __NR_fstat:
    case __NR_getdents64:
        return true;
    default:
        return false;
    }
}

} // namespace

// Its folder in /proc, opened while its number is its own, names it and no other process after. Its
// bytes are its own thread's: the process's count takes in what its children did once they are reaped.
XmpHelperActivity::XmpHelperActivity(pid_t pid)
    : _folder(::open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      _stat(openIn(_folder, "stat")), _io(openIn(_folder, ("task/" + std::to_string(pid) + "/io").c_str())),
      _syscall(openIn(_folder, "syscall"))
{
}

XmpHelperActivity::~XmpHelperActivity()
{
    for (int fd : {_folder, _stat, _io, _syscall})
        if (fd >= 0)
            ::close(fd);
}

// The call it is blocked in, with its first argument ("1 0x3 ..."; "running" while it runs), and
// what that descriptor is ("socket:[...]" for its socket, a path for a file).
bool XmpHelperActivity::blockedOnAFile()
{
    const std::string call = textOf(_syscall);
    if (call.empty() || call[0] < '0' || call[0] > '9')
        return false;
    char* end = nullptr;
    const long number = std::strtol(call.c_str(), &end, 10);
    if (onAName(number))
        return true;
    if (!onADescriptor(number))
        return false;
    const unsigned long fd = std::strtoul(end, nullptr, 16);
    char target[16] = {};
    const std::string link = "fd/" + std::to_string(fd);
    return ::readlinkat(_folder, link.c_str(), target, sizeof target - 1) > 0 && target[0] == '/';
}

XmpHelperActivity::Seen XmpHelperActivity::look()
{
    Seen seen;
    // "PID (NAME) STATE ...": the name may hold anything, the state follows its last parenthesis.
    const std::string stat = textOf(_stat);
    const std::size_t close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
    seen.waitsForDisk = state == 'D' || (state == 'S' && blockedOnAFile());
    const std::string io = textOf(_io);
    if (!io.empty())
        _bytes = std::max({_bytes, fieldOf(io, "rchar: ") + fieldOf(io, "wchar: "),
                           fieldOf(io, "read_bytes: ") + fieldOf(io, "write_bytes: ")});
    seen.bytes = _bytes;
    return seen;
}

} // namespace oru::metadata
