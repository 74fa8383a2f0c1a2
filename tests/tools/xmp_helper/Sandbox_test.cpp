// The XMP helper's confinement, taken in a process of its own: what it may still ask of the kernel.

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sandbox_test {

namespace {

// 0 when each call the confined helper must not make fails with EPERM and a file opens only for a
// write; else the number of the first that did not.
[[noreturn]] void confinedAndTried(bool writes)
{
    if (!oru::metadata::confine(writes))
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

} // namespace

TEST(Sandbox, TheConfinedHelperStartsNothingReachesNoOneAndOpensAFileOnlyToWriteIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(confinedAndTried(false), ::testing::ExitedWithCode(0), "") << "reading";
    EXPECT_EXIT(confinedAndTried(true), ::testing::ExitedWithCode(0), "") << "writing";
}

} // namespace sandbox_test
