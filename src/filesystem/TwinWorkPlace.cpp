#include "filesystem/TwinWorkPlace.h"

#include "filesystem/SaveTarget.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::filesystem {

namespace {

// Names tried for the write's folder, and for a work copy beside the twin, before the next way.
constexpr unsigned kNames = 8;

const char* const kToolkitFiles[] = {"._00_", "._01_"};

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` is the file open as `fd`, not following a link.
bool names(int folder, const std::string& name, int fd)
{
    struct stat named
    {
    }, opened{};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           sameInode(named, opened);
}

// Whether the folder open as `fd` holds nothing.
bool isEmpty(int fd)
{
    const int again = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = again >= 0 ? ::fdopendir(again) : nullptr;
    if (!dir) {
        if (again >= 0)
            ::close(again);
        return false;
    }
    bool empty = true;
    errno = 0;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            empty = false;
    empty = empty && errno == 0;
    ::closedir(dir);
    return empty;
}

// For the tests of another user's swap of the folder: with ORU_TEST_HOLD_WRITE_FOLDER naming a FIFO
// that the test reads, the folder's name goes there once it is made and before it is opened, and
// the write waits until the test closes the FIFO, for a minute at most.
void holdMadeFolderIfAsked(const std::string& made)
{
    const char* fifo = std::getenv("ORU_TEST_HOLD_WRITE_FOLDER");
    if (!fifo || !*fifo)
        return;
    const int fd = ::open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st
    {
    };
    const std::string line = made + "\n";
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) &&
        ::write(fd, line.data(), line.size()) == ssize_t(line.size())) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        pollfd p{fd, 0, 0};
        for (auto now = std::chrono::steady_clock::now(); now < end && (p.revents & POLLERR) == 0;
             now = std::chrono::steady_clock::now())
            ::poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
    }
    ::close(fd);
}

// Copies the file open as `in` into the new file `name` of the folder `folder`, with the mode it has
// where the file system sets modes: 0, else the errno value, and nothing is left.
int copyInto(int in, int folder, const std::string& name)
{
    struct stat st
    {
    };
    if (::fstat(in, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    const int out = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    // A file system without modes (FAT, many network file systems) keeps the one it gives.
    ::fchmod(out, st.st_mode & 07777);
    int error = 0;
    for (off_t at = 0, left = st.st_size; error == 0 && left > 0;) {
        const ssize_t n = ::copy_file_range(in, &at, out, nullptr, size_t(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
            error = n == 0 ? EIO : errno;
            break;
        }
        // A file system that cannot copy in the kernel.
        char buffer[65536];
        const ssize_t r = ::pread(in, buffer, sizeof buffer, at);
        const ssize_t w = r > 0 ? ::write(out, buffer, size_t(r)) : 0;
        if (r <= 0 || w != r)
            error = r < 0 || w < 0 ? errno : EIO;
        at += r > 0 ? r : 0;
        left -= r > 0 ? r : 0;
    }
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlinkat(folder, name.c_str(), 0);
    return error;
}

// A new file of `bytes` in `folder` under a name of its own beside `base`: its name, or empty with
// `error` set.
std::string newBeside(int folder, const std::string& base, int in, int& error)
{
    for (unsigned attempt = 0; attempt < kNames; ++attempt) {
        const std::string name = twinCompanionName(base, 'w', attempt);
        error = copyInto(in, folder, name);
        if (error == 0)
            return name;
        if (error != EEXIST)
            break;
    }
    return {};
}

std::string folderOf(const std::string& path)
{
    const std::filesystem::path p(path);
    return p.parent_path().empty() ? std::string(".") : p.parent_path().string();
}

} // namespace

TwinWorkPlace::TwinWorkPlace(const std::string& twin, Kind kind)
    : _twin(twin), _twinName(std::filesystem::path(twin).filename().string()), _kind(kind)
{
    // A path descriptor: a folder the person may write but not list (a drop box) serves as well.
    _parent = ::open(folderOf(twin).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    _source = _parent >= 0 ? ::openat(_parent, _twinName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat st
    {
    };
    if (_source < 0 || ::fstat(_source, &st) != 0 || !S_ISREG(st.st_mode)) {
        _error = _source < 0 ? errno : EINVAL;
        return;
    }
    if (tryOwnFolder(kind) || _error != 0)
        return;
    if (kind == InPlace) {
        _name = _twinName;
    } else {
        _name = newBeside(_parent, _twinName, _source, _error);
        if (_error == 0)
            noteSaveTwinCompanion(_twin, _parent, _name, -1, _twinName);
    }
}

// The write's folder, its file in it: true once it holds the file; false with _error set where a
// disk error makes any other way fail too, false alone where the writer is to work beside the twin.
bool TwinWorkPlace::tryOwnFolder(Kind kind)
{
    struct stat parent
    {
    };
    if (::fstat(_parent, &parent) != 0)
        return false;
    for (unsigned attempt = 0; attempt < kNames && _own < 0; ++attempt) {
        const std::string name = twinCompanionName(_twinName, 'd', attempt);
        if (::mkdirat(_parent, name.c_str(), 0700) != 0) {
            // Taken ahead (or left by a killed write of this twin, which the save's end removes).
            if (errno == EEXIST)
                continue;
            // No such folder here (a name too long, a file system that refuses it): beside the twin.
            return false;
        }
        // The folder made, known at once: what stands under its name once it is open must be it,
        // not another of this user's empty folders that someone who may rename in this folder put
        // there. Unknown (gone already), it is left to whoever took it.
        struct stat made
        {
        };
        if (::fstatat(_parent, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(made.st_mode))
            continue;
        noteSaveTwinFolderMade(_twin, _parent, name, made, _twinName);
        holdMadeFolderIfAsked(name);
        // Whatever stands under the name now: a link or a file of someone else's is not followed,
        // and a folder that is not this user's new one is not used.
        const int fd = ::openat(_parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st
        {
        };
        const bool isMade = fd >= 0 && ::fstat(fd, &st) == 0 && sameInode(st, made);
        if (!isMade || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || st.st_dev != parent.st_dev ||
            !isEmpty(fd)) {
            // The folder made goes while empty (a file system that gives every file one owner made
            // it here); anything else stays whoever's it is.
            if (isMade && names(_parent, name, fd) && isEmpty(fd))
                ::unlinkat(_parent, name.c_str(), AT_REMOVEDIR);
            if (fd >= 0)
                ::close(fd);
            forgetSaveTwinCompanion(_twin);
            continue;
        }
        _own = fd;
        _ownName = name;
        // Its mode less the umask; a file system that keeps none leaves the write beside the twin.
        if ((st.st_mode & 07777) != 0700 &&
            (::fchmod(fd, 0700) != 0 || ::fstat(fd, &st) != 0 || (st.st_mode & 07777) != 0700)) {
            removeOwnFolder();
            return false;
        }
    }
    if (_own < 0)
        return false;
    _name = _twinName;
    noteSaveTwinCompanion(_twin, _parent, _ownName, _own, _twinName);
    if (kind == Copy) {
        const int error = copyInto(_source, _own, _name);
        if (error == 0)
            return true;
        removeOwnFolder();
        // A disk with no room for the copy has none beside the twin either.
        if (isDiskFull(error))
            _error = error;
        return false;
    }
    // The twin itself, as it is open here: its name may have been given to another file since.
    const std::string opened = "/proc/self/fd/" + std::to_string(_source);
    if ((::linkat(AT_FDCWD, opened.c_str(), _own, _name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
         ::linkat(_parent, _twinName.c_str(), _own, _name.c_str(), 0) == 0) &&
        names(_own, _name, _source))
        return true;
    // A file system without links: the TIFF is written where it is.
    removeOwnFolder();
    return false;
}

void TwinWorkPlace::removeOwnFolder()
{
    if (_own < 0)
        return;
    forgetSaveTwinCompanion(_twin);
    for (const char* suffix : {"", kToolkitFiles[0], kToolkitFiles[1]})
        ::unlinkat(_own, (_twinName + suffix).c_str(), 0);
    // Only the folder made here, wherever another user may have moved it.
    if (names(_parent, _ownName, _own))
        ::unlinkat(_parent, _ownName.c_str(), AT_REMOVEDIR);
    ::close(_own);
    _own = -1;
}

TwinWorkPlace::~TwinWorkPlace()
{
    const bool beside = _own < 0;
    removeOwnFolder();
    if (beside && _parent >= 0 && !_name.empty()) {
        forgetSaveTwinCompanion(_twin);
        for (const char* suffix : kToolkitFiles)
            ::unlinkat(_parent, (_name + suffix).c_str(), 0);
        if (_kind == Copy && !_placed)
            ::unlinkat(_parent, _name.c_str(), 0);
    }
    if (_source >= 0)
        ::close(_source);
    if (_parent >= 0)
        ::close(_parent);
}

std::string TwinWorkPlace::path() const
{
    const std::string folder = folderOf(_twin);
    return folder + "/" + (_own >= 0 ? _ownName + "/" : std::string()) + _name;
}

int TwinWorkPlace::replaceTwin()
{
    if (_error != 0)
        return _error;
    // The TIFF written where it is, or through its link in place.
    if (_kind == InPlace && (_own < 0 || names(_own, _name, _source)))
        return 0;
    if (::renameat(folder(), _name.c_str(), _parent, _twinName.c_str()) != 0)
        return errno;
    _placed = true;
    return 0;
}

int rewriteTwin(const std::string& path, std::string_view bytes)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const int parent = ::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno;
    const int in = ::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    int error = in < 0 ? errno : ::fstat(in, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    std::string work;
    int out = -1;
    for (unsigned attempt = 0; error == 0 && attempt < kNames; ++attempt) {
        work = twinCompanionName(name, 'w', attempt);
        out = ::openat(parent, work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out >= 0 || errno != EEXIST)
            break;
    }
    if (error == 0 && out < 0)
        error = errno;
    if (out >= 0) {
        ::fchmod(out, st.st_mode & 07777);
        for (std::size_t put = 0; error == 0 && put < bytes.size();) {
            const ssize_t w = ::write(out, bytes.data() + put, bytes.size() - put);
            if (w > 0)
                put += std::size_t(w);
            else if (w == 0 || errno != EINTR)
                error = w == 0 ? EIO : errno;
        }
        if (::close(out) != 0 && error == 0)
            error = errno;
        if (error == 0 && ::renameat(parent, work.c_str(), parent, name.c_str()) != 0)
            error = errno;
        if (error != 0)
            ::unlinkat(parent, work.c_str(), 0);
    }
    if (in >= 0)
        ::close(in);
    ::close(parent);
    return error;
}

} // namespace oru::filesystem
