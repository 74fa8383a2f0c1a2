#include "debugext/BreakpadTest.h"

#include "assert/Assert.h"
#include "debugext/BreakpadTestLinux.h"
#include "filesystem/FSOperations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace oru::debugext {

namespace {
BreakpadTest* s_breakpadTest = nullptr;
text::FastString s_folder;
bool s_createdFolder = false;
// Open on the folder the hook made, holding its lock while the hook lives: the lock goes with the
// process however it ends, which tells the folder of a run killed outright from one in use.
int s_folderLock = -1;
// The folder the hook made, for a signal handler: set while the hook is installed.
char s_madeFolder[4096];
std::atomic<bool> s_madeFolderSet{false};

bool sameNode(int fd, const std::string& path)
{
    struct stat open
    {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The folder's lock, taken at once, as an open descriptor of it; -1 when someone else holds it or
// the folder that was locked is no longer the one at `path`.
int lockFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameNode(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

BreakpadTest::~BreakpadTest() = default;

void BreakpadTest::initialize(const text::FastString& crashFolder, const CrashInformation& info)
{
    if (!ORU_VERIFY(!s_breakpadTest))
        return;
    s_folder = crashFolder;
    s_createdFolder = false;
    if (!filesystem::exists(crashFolder)) {
        // Another start that clears abandoned folders may take this one between its making and its
        // locking: it is made again.
        for (int attempt = 0; attempt < 3 && s_folderLock < 0; ++attempt) {
            try {
                if (!filesystem::exists(crashFolder))
                    filesystem::createDirectories(crashFolder);
                s_createdFolder = true;
            } catch (const filesystem::FSException&) {
                if (!s_createdFolder)
                    return;
            }
            s_folderLock = lockFolder(crashFolder.toStdString());
        }
    }
    const std::string made = crashFolder.toStdString();
    if (s_createdFolder && made.size() < sizeof s_madeFolder) {
        std::memcpy(s_madeFolder, made.c_str(), made.size() + 1);
        s_madeFolderSet.store(true, std::memory_order_release);
    }
    s_breakpadTest = new BreakpadTestLinux(crashFolder, info);
}

bool BreakpadTest::removeAbandonedFolder(const text::FastString& folder)
{
    const std::string path = folder.toStdString();
    const int fd = lockFolder(path);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // Only this user's folder, and only while empty: a crash's report stays.
    const bool removed = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::rmdir(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

void BreakpadTest::addFileToCopy(const text::FastString& path)
{
    BreakpadTestLinux::prepareCopy(path);
}

void BreakpadTest::shutdown()
{
    delete s_breakpadTest;
    s_breakpadTest = nullptr;
    try {
        if (s_createdFolder && filesystem::isEmpty(s_folder))
            filesystem::removeAll(s_folder);
    } catch (...) {
    }
    // Only now: a signal until here removes the folder still there.
    s_madeFolderSet.store(false, std::memory_order_release);
    if (s_folderLock >= 0)
        ::close(s_folderLock);
    s_folderLock = -1;
    s_createdFolder = false;
}

void BreakpadTest::removeFolderOnSignal()
{
    // Only while empty: a crash's report stays.
    if (s_madeFolderSet.load(std::memory_order_acquire))
        ::rmdir(s_madeFolder);
}

bool BreakpadTest::isInstalled()
{
    return s_breakpadTest != nullptr;
}

} // namespace oru::debugext
