#include "Sandbox.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace oru::metadata {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// What every request needs: its memory, its standard input and output, its signals and its end.
const long kAlways[] = {
    __NR_read,         __NR_write,        __NR_readv,           __NR_writev,        __NR_close,
    __NR_fstat,        __NR_newfstatat,   __NR_lseek,           __NR_brk,           __NR_mmap,
    __NR_munmap,       __NR_mremap,       __NR_mprotect,        __NR_madvise,       __NR_futex,
    __NR_getrandom,    __NR_rt_sigaction, __NR_rt_sigprocmask,  __NR_rt_sigreturn,  __NR_sigaltstack,
    __NR_exit,         __NR_exit_group,   __NR_getpid,          __NR_gettid,        __NR_getuid,
    __NR_geteuid,      __NR_getgid,       __NR_getegid,         __NR_clock_gettime, __NR_clock_getres,
    __NR_gettimeofday, __NR_nanosleep,    __NR_clock_nanosleep, __NR_sched_yield,   __NR_uname,
    __NR_ppoll,        __NR_fcntl,
#ifdef __NR_poll
    __NR_poll,
#endif
#ifdef __NR_time
    __NR_time,
#endif
#ifdef __NR_statx
    __NR_statx,
#endif
};

// A write's: the file it merges into and the toolkit's work copies beside it. No call that changes
// a file's mode or owner (chmod, chown and their kin): the toolkit never needs one, and Landlock
// does not hold them.
const long kWriting[] = {
    __NR_openat,     __NR_pread64,  __NR_pwrite64, __NR_ftruncate,  __NR_fsync,     __NR_fdatasync,
    __NR_renameat,   __NR_unlinkat, __NR_getcwd,   __NR_readlinkat, __NR_faccessat, __NR_getdents64,
#ifdef __NR_renameat2
    __NR_renameat2,
#endif
#ifdef __NR_faccessat2
    __NR_faccessat2,
#endif
#ifdef __NR_open
    __NR_open,       __NR_stat,     __NR_lstat,    __NR_rename,     __NR_unlink,    __NR_access,
    __NR_readlink,
#endif
};

#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

void allow(std::vector<sock_filter>& program, long call)
{
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : file.substr(0, slash);
}

// The folder a write may change, open: the descriptor its caller handed it as /proc/self/fd/N
// (the folder it made for the write and checked, whatever name another user gives it meanwhile),
// else the folder of that name. -1 when neither can be had.
int openWrittenFolder(const std::string& folder, bool& own)
{
    static const std::string kHanded = "/proc/self/fd/";
    own = false;
    if (folder.compare(0, kHanded.size(), kHanded) == 0 && folder.size() > kHanded.size() &&
        folder.find_first_not_of("0123456789", kHanded.size()) == std::string::npos) {
        const int fd = std::atoi(folder.c_str() + kHanded.size());
        struct stat st
        {
        };
        own = fd > 2 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        return own ? fd : -1;
    }
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Everything that makes, removes, renames, writes or truncates a file is refused outside `folder`
// (and what lies beneath it, the narrowest rule Landlock has for names not made yet); reading is
// not its concern. Truncating is Landlock's from its version 3: before it, an open for reading
// with O_TRUNC is not held. True when done, or when this kernel has no Landlock.
bool writeOnlyIn(const std::string& folder)
{
#if defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_add_rule) &&                                \
    defined(SYS_landlock_restrict_self)
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return errno == ENOSYS || errno == EOPNOTSUPP;
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    // Linking or renaming into another folder, refused everywhere (always so before version 2).
    if (abi >= 2)
        ruleset.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        ruleset.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
    const int rules = int(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rules < 0)
        return false;
    landlock_path_beneath_attr beside{};
    beside.allowed_access =
        LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG;
    if (abi >= 3)
        beside.allowed_access |= LANDLOCK_ACCESS_FS_TRUNCATE;
    bool handed = false;
    beside.parent_fd = openWrittenFolder(folder, handed);
    const bool restricted =
        beside.parent_fd >= 0 &&
        ::syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beside, 0) == 0 &&
        ::syscall(SYS_landlock_restrict_self, rules, 0) == 0;
    if (beside.parent_fd >= 0 && !handed)
        ::close(beside.parent_fd);
    ::close(rules);
    return restricted;
#else
    (void)folder;
    return true;
#endif
}

} // namespace

bool confine(const std::string& written)
{
    const bool writesAFile = !written.empty();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    if (writesAFile && !writeOnlyIn(folderOf(written)))
        return false;
    if (kArch == 0)
        return true;
    std::vector<sock_filter> program;
    // Calls of another ABI than the one the lists name end the helper.
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
    for (long call : kAlways)
        allow(program, call);
    if (writesAFile)
        for (long call : kWriting)
            allow(program, call);
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // A kernel without filters (EINVAL, ENOSYS) leaves the limits and no-new-privileges.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0)
        return true;
    return errno == EINVAL || errno == ENOSYS;
}

} // namespace oru::metadata
