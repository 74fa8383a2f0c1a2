#include "sync/FileLock.h"

#include "filesystem/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

namespace oru::sync {
namespace {

using namespace std::chrono_literals;
using filesystem::test::TempDir;

struct Descriptor
{
    explicit Descriptor(const std::string& path, int flags = O_RDONLY)
        : fd(::open(path.c_str(), flags | O_CLOEXEC))
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

} // namespace

// Whoever keeps the lock (through any descriptor, one opened for reading only too) makes the waiter
// give up after the bound, with EWOULDBLOCK; a lock that can be shared is had at once.
TEST(FileLock, ALockKeptElsewhereIsGivenUpAfterTheBound)
{
    TempDir dir;
    const std::string path = dir.file("Tonvale2.cfg.lock");
    std::ofstream(path).flush();
    struct Case
    {
        const char* what;
        int held; // 0: nobody holds it
        FileLockKind wanted;
        bool had;
    } const cases[] = {
        {"free, exclusive", 0, FileLockKind::Exclusive, true},
        {"free, shared", 0, FileLockKind::Shared, true},
        {"held shared, shared", LOCK_SH, FileLockKind::Shared, true},
        {"held shared, exclusive", LOCK_SH, FileLockKind::Exclusive, false},
        {"held exclusive, shared", LOCK_EX, FileLockKind::Shared, false},
        {"held exclusive, exclusive", LOCK_EX, FileLockKind::Exclusive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Descriptor other(path);
        ASSERT_GE(other.fd, 0);
        if (c.held != 0) {
            ASSERT_EQ(::flock(other.fd, c.held), 0);
        }
        Descriptor mine(path, O_RDWR);
        errno = 0;
        EXPECT_EQ(lockFileWithin(mine.fd, c.wanted, 20ms), c.had);
        if (!c.had) {
            EXPECT_EQ(errno, EWOULDBLOCK);
        }
    }
    errno = 0;
    EXPECT_FALSE(lockFileWithin(-1, FileLockKind::Shared, 20ms));
    EXPECT_EQ(errno, EBADF);
}

} // namespace oru::sync
