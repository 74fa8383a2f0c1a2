#pragma once
// A FAT file system under FUSE (an image made by mkfs.vfat, mounted by fusefat), as a USB stick
// is mounted through FUSE: it sets no mode (fchmod fails with ENOSYS) and makes no hard link.
// Mounting takes the superuser, /dev/fuse and both programs (dosfstools, fusefat); where one is
// missing, reason() says which, for the test to skip.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace oru::test {

// Runs a program to its end, for `seconds` at most (then it is killed): whether it exited with 0.
inline bool runToEnd(const std::vector<std::string>& args, int seconds = 60)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    if (pidfd < 0 || ::poll(&p, 1, seconds * 1000) != 1)
        ::kill(pid, SIGKILL);
    if (pidfd >= 0)
        ::close(pidfd);
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string programAt(const std::vector<std::string>& places)
{
    for (const std::string& p : places)
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    return {};
}

class FatUnderFuse
{
public:
    // Mounts a fresh FAT image of `megabytes` kept in `folder` at `folder`/fat.
    explicit FatUnderFuse(const std::string& folder, int megabytes = 16)
        : _image(folder + "/fat.img"), _mount(folder + "/fat")
    {
        const std::string mkfs = programAt({"/usr/sbin/mkfs.vfat", "/sbin/mkfs.vfat"});
        const std::string fusefat = programAt({"/usr/bin/fusefat", "/bin/fusefat"});
        _unmounter = programAt({"/usr/bin/fusermount", "/bin/fusermount", "/usr/bin/fusermount3"});
        if (::geteuid() != 0) {
            _reason = "mounting a FUSE file system here takes the superuser";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            _reason = "this machine has no /dev/fuse";
            return;
        }
        if (mkfs.empty() || fusefat.empty() || _unmounter.empty()) {
            _reason = "mkfs.vfat (dosfstools) or fusefat is not installed";
            return;
        }
        if (::mkdir(_mount.c_str(), 0755) != 0 ||
            !runToEnd({mkfs, "-C", _image, std::to_string(megabytes * 1024)}) ||
            !runToEnd({fusefat, "-o", "rw+", _image, _mount})) {
            _reason = "the FAT image could not be made or mounted through FUSE";
            return;
        }
        struct statfs fs
        {
        };
        constexpr long kFuseMagic = 0x65735546;
        _mounted = ::statfs(_mount.c_str(), &fs) == 0 && fs.f_type == kFuseMagic;
        if (!_mounted)
            _reason = "fusefat did not mount the image";
    }
    ~FatUnderFuse()
    {
        if (_mounted && !runToEnd({_unmounter, "-u", _mount}))
            runToEnd({_unmounter, "-u", "-z", _mount});
    }
    FatUnderFuse(const FatUnderFuse&) = delete;
    FatUnderFuse& operator=(const FatUnderFuse&) = delete;

    // Empty once mounted; else why not.
    const std::string& reason() const { return _reason; }
    const std::string& path() const { return _mount; }

private:
    std::string _image, _mount, _unmounter, _reason;
    bool _mounted = false;
};

} // namespace oru::test
