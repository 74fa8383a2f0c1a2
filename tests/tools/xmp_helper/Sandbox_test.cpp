// The XMP helper's confinement, taken in a process of its own: what it may still ask of the kernel.

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/landlock.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sandbox_test {

namespace {

// 0 when each call the confined helper must not make fails with EPERM and a file opens only for a
// write; else the number of the first that did not.
[[noreturn]] void confinedAndTried(const std::string& written)
{
    const bool writes = !written.empty();
    if (!oru::metadata::confine(written))
        ::_exit(1);
    if (::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0) != -1 || errno != EPERM)
        ::_exit(2);
    if (::socket(AF_UNIX, SOCK_STREAM, 0) != -1 || errno != EPERM)
        ::_exit(3);
    if (::kill(::getppid(), 0) != -1 || errno != EPERM)
        ::_exit(4);
    if (::execl("/bin/true", "true", static_cast<char*>(nullptr)) != -1 || errno != EPERM)
        ::_exit(5);
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (writes ? fd < 0 : fd != -1 || errno != EPERM)
        ::_exit(6);
    ::_exit(0);
}

// A folder of the test's own, removed with it.
struct Folder
{
    Folder()
    {
        char name[] = "/tmp/oru_sandbox_test_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// The exit status of `run` in a child of this process, which shares its folders; -1 when it did not
// exit.
int inAChild(const std::function<void()>& run)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        run();
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

long landlockVersion()
{
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
}

bool landlocked()
{
    return landlockVersion() >= 1;
}

// A call on a descriptor of `path`, opened as `flags` say: its result, or -1 with errno set.
int onOpened(const std::string& path, int flags, const std::function<int(int)>& call)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int r = call(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return r;
}

} // namespace

TEST(Sandbox, TheConfinedHelperStartsNothingReachesNoOneAndOpensAFileOnlyToWriteIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Folder beside;
    std::ofstream(beside.file("twin.jpg")) << "x";
    EXPECT_EXIT(confinedAndTried(""), ::testing::ExitedWithCode(0), "") << "reading";
    EXPECT_EXIT(confinedAndTried(beside.file("twin.jpg")), ::testing::ExitedWithCode(0), "") << "writing";
}

// A write makes, renames, writes, truncates and removes files beside the file it writes into, as
// the toolkit's temporary files need, and nowhere else: not even as the superuser. It changes no
// file's mode or owner, not even its own.
TEST(Sandbox, AWriteChangesFilesOnlyBesideTheFileItWrites)
{
    if (!landlocked())
        GTEST_SKIP() << "this kernel has no Landlock: the filter alone holds the write helper";
    // Before its version 3 Landlock does not hold an open's O_TRUNC.
    const bool truncates = landlockVersion() >= 3;
    Folder beside, other;
    for (const Folder* f : {&beside, &other})
        for (const char* name : {"twin.jpg", "kept.txt"}) {
            std::ofstream(f->file(name)) << name;
            ::chmod(f->file(name).c_str(), 0600);
        }
    struct Call
    {
        const char* what;
        std::function<int()> call; // 0 or -1 with errno set
        bool allowed;
    };
    const std::string elsewhere = other.file("kept.txt");
    const Call calls[] = {
        {"write the twin", [&] { return ::open(beside.file("twin.jpg").c_str(), O_RDWR | O_CLOEXEC); }, true},
        {"make a temporary file beside it",
         [&] {
             return ::open(beside.file("twin.jpg._00_").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
         },
         true},
        {"rename the temporary file over the twin",
         [&] { return ::rename(beside.file("twin.jpg._00_").c_str(), beside.file("twin.jpg").c_str()); },
         true},
        {"remove a file beside it", [&] { return ::unlink(beside.file("kept.txt").c_str()); }, true},
        {"read a file elsewhere",
         [&] { return ::open(other.file("kept.txt").c_str(), O_RDONLY | O_CLOEXEC); }, true},
        {"remove a file elsewhere", [&] { return ::unlink(other.file("kept.txt").c_str()); }, false},
        {"write a file elsewhere",
         [&] { return ::open(other.file("kept.txt").c_str(), O_WRONLY | O_CLOEXEC); }, false},
        {"make a file elsewhere",
         [&] { return ::open(other.file("new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); },
         false},
        {"rename a file elsewhere",
         [&] { return ::rename(other.file("kept.txt").c_str(), other.file("moved.txt").c_str()); }, false},
        {"move the twin to another folder",
         [&] { return ::rename(beside.file("twin.jpg").c_str(), other.file("twin.jpg").c_str()); }, false},
        {"truncate the twin",
         [&] { return ::open(beside.file("twin.jpg").c_str(), O_RDWR | O_TRUNC | O_CLOEXEC); }, true},
        {"truncate a file elsewhere in an open for reading",
         [&] { return ::open(elsewhere.c_str(), O_RDONLY | O_TRUNC | O_CLOEXEC); }, !truncates},
        {"truncate a file elsewhere by its name", [&] { return ::truncate(elsewhere.c_str(), 0); }, false},
        {"change a file's mode elsewhere",
         [&] { return onOpened(elsewhere, O_RDONLY, [](int fd) { return ::fchmod(fd, 0777); }); }, false},
        {"change a file's mode elsewhere by its name", [&] { return ::chmod(elsewhere.c_str(), 0777); },
         false},
        {"change a file's mode elsewhere by its folder",
         [&] { return ::fchmodat(AT_FDCWD, elsewhere.c_str(), 0777, 0); }, false},
        {"change the mode of its own file",
         [&] { return onOpened(beside.file("twin.jpg"), O_RDWR, [](int fd) { return ::fchmod(fd, 0777); }); },
         false},
        {"change a file's owner elsewhere",
         [&] { return onOpened(elsewhere, O_RDONLY, [](int fd) { return ::fchown(fd, 0, 0); }); }, false},
        {"change a file's owner elsewhere by its name", [&] { return ::chown(elsewhere.c_str(), 0, 0); },
         false},
        {"change a link's owner elsewhere", [&] { return ::lchown(elsewhere.c_str(), 0, 0); }, false},
        {"change a file's owner elsewhere by its folder",
         [&] { return ::fchownat(AT_FDCWD, elsewhere.c_str(), 0, 0, 0); }, false},
    };
    // Each refused call fails with EACCES or EXDEV (the kernel's words for a rule) or EPERM (the
    // filter's) and leaves the files as they were; the child's exit status is the number of the
    // first call that did not do what it should, 0 when all did.
    const int status = inAChild([&] {
        if (!oru::metadata::confine(beside.file("twin.jpg")))
            ::_exit(100);
        for (std::size_t i = 0; i < std::size(calls); ++i) {
            errno = 0;
            const int r = calls[i].call();
            if (calls[i].allowed ? r < 0 : r >= 0 || (errno != EACCES && errno != EXDEV && errno != EPERM))
                ::_exit(int(i) + 1);
        }
    });
    EXPECT_EQ(status, 0) << (status > 0 && status <= int(std::size(calls)) ? calls[status - 1].what : "");
    struct stat kept
    {
    };
    ASSERT_EQ(::stat(elsewhere.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_size, off_t(std::strlen("kept.txt"))) << "truncated";
    EXPECT_EQ(kept.st_mode & 07777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(other.file("twin.jpg")));
    EXPECT_FALSE(std::filesystem::exists(other.file("new.txt")));
    EXPECT_FALSE(std::filesystem::exists(other.file("moved.txt")));
}

// The programs give a write its file in a folder of the write's own beside the output, which holds
// nothing else: the helper makes no file in the output's folder, nor in any folder below that.
TEST(Sandbox, AWriteInAFolderOfItsOwnMakesNoFileInTheOutputsFolderOrBelowIt)
{
    if (!landlocked())
        GTEST_SKIP() << "this kernel has no Landlock: the filter alone holds the write helper";
    Folder output;
    const std::string own = output.file(".out.saving-1-2.jpg._d_");
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(output.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(output.file("sub/deeper").c_str(), 0700), 0);
    const std::string twin = own + "/.out.saving-1-2.jpg";
    std::ofstream(twin) << "x";
    struct Make
    {
        std::string path;
        bool allowed;
    };
    const Make makes[] = {
        {twin + "._00_", true},
        {output.file("new.txt"), false},
        {output.file("sub/new.txt"), false},
        {output.file("sub/deeper/new.txt"), false},
    };
    const int status = inAChild([&] {
        if (!oru::metadata::confine(twin))
            ::_exit(100);
        for (std::size_t i = 0; i < std::size(makes); ++i) {
            const int fd = ::open(makes[i].path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (makes[i].allowed ? fd < 0 : fd >= 0 || errno != EACCES)
                ::_exit(int(i) + 1);
        }
    });
    EXPECT_EQ(status, 0) << (status > 0 && status <= int(std::size(makes)) ? makes[status - 1].path : "");
    for (const Make& m : makes)
        EXPECT_EQ(std::filesystem::exists(m.path), m.allowed) << m.path;
}

// A write handed its folder as a descriptor (its file named /proc/self/fd/N/NAME) may change files in
// that folder, whatever another user has since made of its name: renamed away and a link to their
// folder put in its place, the name leads nowhere the write may change.
TEST(Sandbox, AWriteHandedItsFolderChangesFilesInThatFolderWhereverItsNameLeads)
{
    if (!landlocked())
        GTEST_SKIP() << "this kernel has no Landlock: the filter alone holds the write helper";
    Folder output, theirs;
    const std::string own = output.file(".out.saving-1-2.jpg._d_");
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const int folder = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::rename(own.c_str(), output.file("moved").c_str()), 0);
    ASSERT_EQ(::symlink(theirs.path.c_str(), own.c_str()), 0);
    const std::string handed = "/proc/self/fd/" + std::to_string(folder);
    struct Make
    {
        std::string path;
        bool allowed;
    };
    const Make makes[] = {
        {handed + "/.out.saving-1-2.jpg._00_", true},
        {own + "/new.txt", false},
        {theirs.file("new.txt"), false},
    };
    const int status = inAChild([&] {
        if (!oru::metadata::confine(handed + "/.out.saving-1-2.jpg"))
            ::_exit(100);
        for (std::size_t i = 0; i < std::size(makes); ++i) {
            const int fd = ::open(makes[i].path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (makes[i].allowed ? fd < 0 : fd >= 0 || errno != EACCES)
                ::_exit(int(i) + 1);
        }
    });
    ::close(folder);
    EXPECT_EQ(status, 0) << (status > 0 && status <= int(std::size(makes)) ? makes[status - 1].path : "");
    EXPECT_TRUE(std::filesystem::exists(output.file("moved/.out.saving-1-2.jpg._00_")));
    EXPECT_TRUE(std::filesystem::is_empty(theirs.path));
}

} // namespace sandbox_test
