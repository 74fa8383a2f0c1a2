#pragma once
// A slow disk for the tests of what a save does on one: a file system in user space over a folder
// of the test's own, served from a process of its own, that takes each write of another process only
// once a disk of the given speed would have written it, or holds it until its writer gives up on it.
// Writes go through to it as they are made (as on a stick mounted sync, or a network file system), or
// are cached and waited for when the file is closed (as a block device's are). The test's own writes
// go at once. It can fail other processes' writes instead, as a failing disk does, or stop answering
// altogether. Its server is a child of the test's that alone holds the connection and dies with the
// test: once either ends, the connection ends, and nothing waits on it (no writer is left in D).
// Mounting it takes /dev/fuse and the right to mount (the superuser's, in a mount namespace of the
// test's own): unavailable() says what is missing.

#include <linux/fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace oru::test {

// Empty when this process may mount a slow disk; else why not.
inline std::string slowDiskUnavailable()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("/dev/fuse cannot be opened (") + std::strerror(errno) + ")";
    if (::geteuid() != 0)
        return "mounting a file system in user space needs the superuser here";
    return std::string();
}

class SlowDisk
{
public:
    struct Speed
    {
        // 0: a write is held until its writer gives up on it (a disk that never answers).
        std::uint64_t bytesPerSecond = 0;
        // Writes are cached and written back, the writer waiting for them when it closes the file.
        bool cached = false;
        // Another process's writes and truncations fail with this errno value, as a failing disk's do.
        int error = 0;
        // A disk that stops answering: at another process's first held write (or, with closes, at its
        // first close of a file it wrote) it answers nothing more, to nobody, however its callers are
        // signalled, until the disk ends. A writer killed meanwhile stays in D until then.
        bool stops = false;
        bool stopsAtClose = false;
    };

    SlowDisk(const std::string& backing, const std::string& mountPoint, Speed speed)
        : _speed(speed), _mountPoint(mountPoint), _test(::getpid())
    {
        _folder = ::open(backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        _device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        void* shared =
            ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (_folder < 0 || _device < 0 || shared == MAP_FAILED) {
            _why = std::string("its descriptors cannot be had (") + std::strerror(errno) + ")";
            return;
        }
        _counts = new (shared) Counts();
        _paths[FUSE_ROOT_ID] = ".";
        _nodes["."] = FUSE_ROOT_ID;
        const std::string options = "fd=" + std::to_string(_device) +
                                    ",rootmode=40000,user_id=" + std::to_string(::geteuid()) +
                                    ",group_id=" + std::to_string(::getegid()) + ",default_permissions";
        if (::mount("oru_slow_disk", mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) !=
            0) {
            _why = std::string("it cannot be mounted (") + std::strerror(errno) + ")";
            return;
        }
        _mounted = true;
        // The server holds the connection alone: it ends when the server does, and the server when
        // the test does, whoever ends it.
        _server = ::fork();
        if (_server == 0) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != _test)
                ::_exit(0);
            std::thread disk([this] { takeWrites(); });
            serve();
            ::_exit(0);
        }
        if (_server < 0)
            _why = std::string("its server cannot be started (") + std::strerror(errno) + ")";
        ::close(_device);
        _device = -1;
    }

    ~SlowDisk()
    {
        if (_mounted)
            ::umount2(_mountPoint.c_str(), MNT_DETACH);
        // What is still asked of it fails: the connection ends with its server, which waits on
        // nothing of its own disk.
        if (_server > 0) {
            ::kill(_server, SIGKILL);
            int status = 0;
            while (::waitpid(_server, &status, 0) < 0 && errno == EINTR) {
            }
        }
        for (int fd : {_device, _folder})
            if (fd >= 0)
                ::close(fd);
        if (_counts)
            ::munmap(_counts, sizeof(Counts));
    }

    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    bool mounted() const { return _mounted && _server > 0; }
    // Its server, a child of the test's until the disk ends.
    pid_t server() const { return _server; }
    const std::string& why() const { return _why; }
    // How many writes of other processes it has taken, and how many were given up by their writer.
    std::uint64_t slowWrites() const { return _counts ? _counts->slowWrites.load() : 0; }
    std::uint64_t writesGivenUp() const { return _counts ? _counts->givenUp.load() : 0; }
    // How many writes and truncations of other processes it failed.
    std::uint64_t refusals() const { return _counts ? _counts->refused.load() : 0; }
    // Whether it stopped answering.
    bool stopped() const { return _counts && _counts->stopped.load(); }
    // Ends the disk now: everything asked of it and everything held fails.
    void end()
    {
        if (_server > 0) {
            ::kill(_server, SIGKILL);
            int status = 0;
            while (::waitpid(_server, &status, 0) < 0 && errno == EINTR) {
            }
            _server = -1;
        }
    }

private:
    struct Pending
    {
        std::uint64_t unique = 0, fh = 0, offset = 0;
        std::string bytes;
    };

    void reply(std::uint64_t unique, int error, const void* data = nullptr, std::size_t size = 0)
    {
        fuse_out_header head{};
        head.len = std::uint32_t(sizeof head + (error == 0 ? size : 0));
        head.error = -error;
        head.unique = unique;
        iovec parts[2] = {{&head, sizeof head}, {const_cast<void*>(data), size}};
        // An answer to a request that ended meanwhile is refused (ENOENT): nothing waits for it.
        if (::writev(_device, parts, error == 0 && size > 0 ? 2 : 1) < 0) {
        }
    }

    template <typename T> void reply(std::uint64_t unique, const T& out)
    {
        reply(unique, 0, &out, sizeof out);
    }

    std::string pathOf(std::uint64_t node)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _paths.find(node);
        return it == _paths.end() ? std::string() : it->second;
    }

    std::string join(std::uint64_t node, const char* name)
    {
        const std::string folder = pathOf(node);
        return folder.empty() ? std::string() : folder == "." ? std::string(name) : folder + "/" + name;
    }

    std::uint64_t nodeFor(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto [it, made] = _nodes.emplace(path, _nextNode);
        if (made)
            _paths[_nextNode++] = path;
        return it->second;
    }

    static void fill(fuse_attr& a, const struct stat& st)
    {
        a.ino = st.st_ino;
        a.size = std::uint64_t(st.st_size);
        a.blocks = std::uint64_t(st.st_blocks);
        a.atime = std::uint64_t(st.st_atim.tv_sec);
        a.mtime = std::uint64_t(st.st_mtim.tv_sec);
        a.ctime = std::uint64_t(st.st_ctim.tv_sec);
        a.atimensec = std::uint32_t(st.st_atim.tv_nsec);
        a.mtimensec = std::uint32_t(st.st_mtim.tv_nsec);
        a.ctimensec = std::uint32_t(st.st_ctim.tv_nsec);
        a.mode = st.st_mode;
        a.nlink = std::uint32_t(st.st_nlink);
        a.uid = st.st_uid;
        a.gid = st.st_gid;
        a.rdev = std::uint32_t(st.st_rdev);
        a.blksize = std::uint32_t(st.st_blksize);
    }

    // The entry of `path`, found afresh each time: nothing is cached by the kernel.
    int entry(const std::string& path, fuse_entry_out& out)
    {
        struct stat st
        {
        };
        if (path.empty())
            return ENOENT;
        if (::fstatat(_folder, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        out = fuse_entry_out{};
        out.nodeid = nodeFor(path);
        fill(out.attr, st);
        return 0;
    }

    void replyEntry(std::uint64_t unique, const std::string& path, int error = 0)
    {
        fuse_entry_out out{};
        if (error == 0)
            error = entry(path, out);
        if (error != 0)
            reply(unique, error);
        else
            reply(unique, out);
    }

    void replyAttr(std::uint64_t unique, int fd, const std::string& path)
    {
        struct stat st
        {
        };
        const int r = fd >= 0
                          ? ::fstat(fd, &st)
                          : ::fstatat(_folder, path.empty() ? "" : path.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (r != 0 || (fd < 0 && path.empty())) {
            reply(unique, r != 0 ? errno : ENOENT);
            return;
        }
        fuse_attr_out out{};
        fill(out.attr, st);
        reply(unique, out);
    }

    int fileOf(std::uint64_t fh)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _files.find(fh);
        return it == _files.end() ? -1 : it->second;
    }

    std::uint64_t keep(int fd)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _files[_nextFile] = fd;
        return _nextFile++;
    }

    // What lay under a name removed or renamed over is gone; its open files stay open.
    void forget(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _nodes.begin(); it != _nodes.end();) {
            if (it->first == path || it->first.rfind(path + "/", 0) == 0) {
                _paths.erase(it->second);
                it = _nodes.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A rename moves the names of what lay under the old one.
    void renamed(const std::string& from, const std::string& to)
    {
        forget(to);
        std::lock_guard<std::mutex> lock(_mutex);
        std::map<std::string, std::uint64_t> moved;
        for (auto it = _nodes.begin(); it != _nodes.end();) {
            const bool under = it->first == from || it->first.rfind(from + "/", 0) == 0;
            if (under)
                moved[to + it->first.substr(from.size())] = it->second;
            it = under ? _nodes.erase(it) : std::next(it);
        }
        for (const auto& [path, node] : moved) {
            _nodes[path] = node;
            _paths[node] = path;
        }
    }

    bool ownThread(std::uint32_t pid) const
    {
        return ::access(("/proc/" + std::to_string(_test) + "/task/" + std::to_string(pid)).c_str(), F_OK) ==
               0;
    }

    void serve()
    {
        std::vector<char> buffer(std::size_t(1) << 20);
        for (;;) {
            const ssize_t n = ::read(_device, buffer.data(), buffer.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT))
                continue;
            if (n < ssize_t(sizeof(fuse_in_header)))
                return;
            // A disk that stopped reads what it is asked and answers none of it.
            if (_counts->stopped.load())
                continue;
            handle(*reinterpret_cast<const fuse_in_header*>(buffer.data()),
                   buffer.data() + sizeof(fuse_in_header));
        }
    }

    void handle(const fuse_in_header& in, const char* arg)
    {
        const std::uint64_t u = in.unique;
        switch (in.opcode) {
        case FUSE_INIT: {
            const auto& init = *reinterpret_cast<const fuse_init_in*>(arg);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.flags = FUSE_BIG_WRITES | (_speed.cached ? FUSE_WRITEBACK_CACHE : 0);
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = kChunk;
            out.time_gran = 1;
            reply(u, out);
            return;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
            return;
        case FUSE_INTERRUPT: {
            std::lock_guard<std::mutex> lock(_mutex);
            _interrupted.insert(reinterpret_cast<const fuse_interrupt_in*>(arg)->unique);
            _changed.notify_all();
            return;
        }
        case FUSE_LOOKUP:
            replyEntry(u, join(in.nodeid, arg));
            return;
        case FUSE_GETATTR: {
            const auto& g = *reinterpret_cast<const fuse_getattr_in*>(arg);
            replyAttr(u, (g.getattr_flags & FUSE_GETATTR_FH) ? fileOf(g.fh) : -1, pathOf(in.nodeid));
            return;
        }
        case FUSE_SETATTR: {
            const auto& s = *reinterpret_cast<const fuse_setattr_in*>(arg);
            const std::string path = pathOf(in.nodeid);
            const int fd = (s.valid & FATTR_FH) ? fileOf(s.fh) : -1;
            int r = 0;
            if (r == 0 && (s.valid & FATTR_MODE))
                r = fd >= 0 ? ::fchmod(fd, s.mode & 07777)
                            : ::fchmodat(_folder, path.c_str(), s.mode & 07777, 0);
            if (r == 0 && (s.valid & (FATTR_UID | FATTR_GID)))
                r = ::fchownat(_folder, path.c_str(), (s.valid & FATTR_UID) ? s.uid : uid_t(-1),
                               (s.valid & FATTR_GID) ? s.gid : gid_t(-1), AT_SYMLINK_NOFOLLOW);
            if (r == 0 && (s.valid & FATTR_SIZE) && _speed.error != 0 && !ownThread(in.pid)) {
                ++_counts->refused;
                errno = _speed.error;
                r = -1;
            }
            if (r == 0 && (s.valid & FATTR_SIZE)) {
                const int opened = fd >= 0 ? fd : ::openat(_folder, path.c_str(), O_WRONLY | O_CLOEXEC);
                r = opened >= 0 ? ::ftruncate(opened, off_t(s.size)) : -1;
                if (opened >= 0 && opened != fd)
                    ::close(opened);
            }
            if (r == 0 && (s.valid & (FATTR_ATIME | FATTR_MTIME))) {
                timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
                if (s.valid & FATTR_ATIME)
                    times[0] = (s.valid & FATTR_ATIME_NOW) ? timespec{0, UTIME_NOW}
                                                           : timespec{time_t(s.atime), long(s.atimensec)};
                if (s.valid & FATTR_MTIME)
                    times[1] = (s.valid & FATTR_MTIME_NOW) ? timespec{0, UTIME_NOW}
                                                           : timespec{time_t(s.mtime), long(s.mtimensec)};
                r = ::utimensat(_folder, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
            if (r != 0)
                reply(u, errno);
            else
                replyAttr(u, fd, path);
            return;
        }
        case FUSE_READLINK: {
            char target[4096];
            const ssize_t n = ::readlinkat(_folder, pathOf(in.nodeid).c_str(), target, sizeof target);
            if (n < 0)
                reply(u, errno);
            else
                reply(u, 0, target, std::size_t(n));
            return;
        }
        case FUSE_SYMLINK: {
            const std::string path = join(in.nodeid, arg);
            const char* target = arg + std::strlen(arg) + 1;
            replyEntry(u, path, ::symlinkat(target, _folder, path.c_str()) == 0 ? 0 : errno);
            return;
        }
        case FUSE_MKNOD: {
            const auto& m = *reinterpret_cast<const fuse_mknod_in*>(arg);
            const std::string path = join(in.nodeid, arg + sizeof m);
            replyEntry(u, path, ::mknodat(_folder, path.c_str(), m.mode, m.rdev) == 0 ? 0 : errno);
            return;
        }
        case FUSE_MKDIR: {
            const auto& m = *reinterpret_cast<const fuse_mkdir_in*>(arg);
            const std::string path = join(in.nodeid, arg + sizeof m);
            replyEntry(u, path, ::mkdirat(_folder, path.c_str(), m.mode & 07777) == 0 ? 0 : errno);
            return;
        }
        case FUSE_UNLINK:
        case FUSE_RMDIR: {
            const std::string path = join(in.nodeid, arg);
            if (::unlinkat(_folder, path.c_str(), in.opcode == FUSE_RMDIR ? AT_REMOVEDIR : 0) != 0) {
                reply(u, errno);
                return;
            }
            forget(path);
            reply(u, 0);
            return;
        }
        case FUSE_RENAME:
        case FUSE_RENAME2: {
            const bool two = in.opcode == FUSE_RENAME2;
            const std::uint64_t to = two ? reinterpret_cast<const fuse_rename2_in*>(arg)->newdir
                                         : reinterpret_cast<const fuse_rename_in*>(arg)->newdir;
            const unsigned flags = two ? reinterpret_cast<const fuse_rename2_in*>(arg)->flags : 0;
            const char* names = arg + (two ? sizeof(fuse_rename2_in) : sizeof(fuse_rename_in));
            const std::string from = join(in.nodeid, names);
            const std::string into = join(to, names + std::strlen(names) + 1);
            if (::renameat2(_folder, from.c_str(), _folder, into.c_str(), flags) != 0) {
                reply(u, errno);
                return;
            }
            renamed(from, into);
            reply(u, 0);
            return;
        }
        case FUSE_LINK: {
            const auto& l = *reinterpret_cast<const fuse_link_in*>(arg);
            const std::string path = join(in.nodeid, arg + sizeof l);
            const std::string old = pathOf(l.oldnodeid);
            replyEntry(u, path, ::linkat(_folder, old.c_str(), _folder, path.c_str(), 0) == 0 ? 0 : errno);
            return;
        }
        case FUSE_OPEN:
        case FUSE_CREATE: {
            const bool create = in.opcode == FUSE_CREATE;
            const auto& c = *reinterpret_cast<const fuse_create_in*>(arg);
            const std::string path =
                create ? join(in.nodeid, arg + sizeof(fuse_create_in)) : pathOf(in.nodeid);
            int flags = int(create ? c.flags : reinterpret_cast<const fuse_open_in*>(arg)->flags);
            // Written where the kernel says, also when the file is open for appending; cached writes
            // read the pages they fill in.
            flags &= ~(O_APPEND | O_NOCTTY | (create ? 0 : O_CREAT | O_EXCL));
            if (_speed.cached && (flags & O_ACCMODE) == O_WRONLY)
                flags = (flags & ~O_ACCMODE) | O_RDWR;
            const int fd =
                path.empty() ? -1 : ::openat(_folder, path.c_str(), flags | O_CLOEXEC, c.mode & 07777);
            if (fd < 0) {
                reply(u, path.empty() ? ENOENT : errno);
                return;
            }
            fuse_open_out open{};
            open.fh = keep(fd);
            if (!create) {
                reply(u, open);
                return;
            }
            struct
            {
                fuse_entry_out entry;
                fuse_open_out open;
            } out{};
            out.open = open;
            if (const int error = entry(path, out.entry); error != 0)
                reply(u, error);
            else
                reply(u, out);
            return;
        }
        case FUSE_READ: {
            const auto& r = *reinterpret_cast<const fuse_read_in*>(arg);
            std::string bytes(r.size, '\0');
            const ssize_t n = ::pread(fileOf(r.fh), bytes.data(), r.size, off_t(r.offset));
            if (n < 0)
                reply(u, errno);
            else
                reply(u, 0, bytes.data(), std::size_t(n));
            return;
        }
        case FUSE_WRITE: {
            const auto& w = *reinterpret_cast<const fuse_write_in*>(arg);
            Pending p{u, w.fh, w.offset, std::string(arg + sizeof w, w.size)};
            if (ownThread(in.pid)) {
                finish(p, false);
                return;
            }
            ++_counts->slowWrites;
            if (_speed.error != 0) {
                ++_counts->refused;
                reply(u, _speed.error);
                return;
            }
            if (_speed.stops && _speed.bytesPerSecond == 0) {
                _counts->stopped = true;
                return;
            }
            std::lock_guard<std::mutex> lock(_mutex);
            _wrote.insert(in.pid);
            _pending.push_back(std::move(p));
            _changed.notify_all();
            return;
        }
        case FUSE_STATFS: {
            struct statvfs fs
            {
            };
            if (::fstatvfs(_folder, &fs) != 0) {
                reply(u, errno);
                return;
            }
            fuse_statfs_out out{};
            out.st.blocks = fs.f_blocks;
            out.st.bfree = fs.f_bfree;
            out.st.bavail = fs.f_bavail;
            out.st.files = fs.f_files;
            out.st.ffree = fs.f_ffree;
            out.st.bsize = std::uint32_t(fs.f_bsize);
            out.st.frsize = std::uint32_t(fs.f_frsize);
            out.st.namelen = std::uint32_t(fs.f_namemax);
            reply(u, out);
            return;
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR: {
            const auto& r = *reinterpret_cast<const fuse_release_in*>(arg);
            std::lock_guard<std::mutex> lock(_mutex);
            if (const auto it = _files.find(r.fh); it != _files.end()) {
                ::close(it->second);
                _files.erase(it);
            }
            _listings.erase(r.fh);
            reply(u, 0);
            return;
        }
        case FUSE_FSYNC: {
            const auto& f = *reinterpret_cast<const fuse_fsync_in*>(arg);
            reply(u, ::fsync(fileOf(f.fh)) == 0 ? 0 : errno);
            return;
        }
        case FUSE_FLUSH: {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_speed.stopsAtClose && _wrote.count(in.pid) > 0) {
                _counts->stopped = true;
                return;
            }
            reply(u, 0);
            return;
        }
        case FUSE_FSYNCDIR:
            reply(u, 0);
            return;
        case FUSE_OPENDIR: {
            const std::string path = pathOf(in.nodeid);
            const int fd =
                path.empty() ? -1 : ::openat(_folder, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
            if (!dir) {
                const int error = path.empty() ? ENOENT : errno;
                if (fd >= 0)
                    ::close(fd);
                reply(u, error);
                return;
            }
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir))
                names.push_back(e->d_name);
            ::closedir(dir);
            fuse_open_out out{};
            {
                std::lock_guard<std::mutex> lock(_mutex);
                out.fh = _nextFile++;
                _listings[out.fh] = std::move(names);
            }
            reply(u, out);
            return;
        }
        case FUSE_READDIR: {
            const auto& r = *reinterpret_cast<const fuse_read_in*>(arg);
            std::string out;
            std::lock_guard<std::mutex> lock(_mutex);
            const auto it = _listings.find(r.fh);
            for (std::uint64_t i = r.offset; it != _listings.end() && i < it->second.size(); ++i) {
                const std::string& name = it->second[i];
                fuse_dirent d{};
                d.ino = i + 2;
                d.off = i + 1;
                d.namelen = std::uint32_t(name.size());
                d.type = DT_UNKNOWN;
                std::string entry(reinterpret_cast<const char*>(&d), FUSE_NAME_OFFSET);
                entry += name;
                entry.resize(FUSE_DIRENT_ALIGN(entry.size()), '\0');
                if (out.size() + entry.size() > r.size)
                    break;
                out += entry;
            }
            reply(u, 0, out.data(), out.size());
            return;
        }
        default:
            // ACCESS, the extended attributes, COPY_FILE_RANGE and the rest: the kernel does
            // without them.
            reply(u, ENOSYS);
            return;
        }
    }

    void finish(const Pending& p, bool givenUp)
    {
        if (givenUp) {
            reply(p.unique, EINTR);
            return;
        }
        const ssize_t n = ::pwrite(fileOf(p.fh), p.bytes.data(), p.bytes.size(), off_t(p.offset));
        fuse_write_out out{};
        out.size = n > 0 ? std::uint32_t(n) : 0;
        if (n < 0)
            reply(p.unique, errno);
        else
            reply(p.unique, out);
    }

    // The disk: other processes' writes one after another, each when its bytes are written at the
    // disk's speed; a write its writer gave up on (a signal) is answered so at once.
    void takeWrites()
    {
        using clock = std::chrono::steady_clock;
        auto free = clock::now();
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _stopping || !_pending.empty(); });
            if (_stopping)
                return;
            Pending p = _pending.front();
            auto givenUpOrStopping = [&] { return _stopping || _interrupted.count(p.unique) > 0; };
            const auto done =
                std::max(free, clock::now()) +
                std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(
                    double(p.bytes.size()) / double(std::max<std::uint64_t>(1, _speed.bytesPerSecond))));
            // Held until its writer gives up, or written at the disk's speed.
            if (_speed.bytesPerSecond == 0)
                _changed.wait(lock, givenUpOrStopping);
            else
                _changed.wait_until(lock, done, givenUpOrStopping);
            if (_stopping)
                return;
            const bool givenUp = _interrupted.count(p.unique) > 0;
            _pending.pop_front();
            _interrupted.erase(p.unique);
            _counts->givenUp += givenUp ? 1 : 0;
            free = givenUp ? clock::now() : done;
            lock.unlock();
            finish(p, givenUp);
            lock.lock();
        }
    }

    static constexpr std::uint32_t kChunk = 16 << 10;

    const Speed _speed;
    const std::string _mountPoint;
    std::string _why;
    struct Counts
    {
        std::atomic<std::uint64_t> slowWrites{0}, givenUp{0}, refused{0};
        std::atomic<bool> stopped{false};
    };

    const pid_t _test;
    pid_t _server = -1;
    // Shared with the server.
    Counts* _counts = nullptr;
    int _folder = -1, _device = -1;
    bool _mounted = false;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _stopping = false;
    std::map<std::uint64_t, std::string> _paths;
    std::map<std::string, std::uint64_t> _nodes;
    std::uint64_t _nextNode = FUSE_ROOT_ID + 1, _nextFile = 1;
    std::map<std::uint64_t, int> _files;
    std::map<std::uint64_t, std::vector<std::string>> _listings;
    std::deque<Pending> _pending;
    std::set<std::uint64_t> _interrupted;
    // The processes whose writes it took.
    std::set<std::uint32_t> _wrote;
};

} // namespace oru::test
