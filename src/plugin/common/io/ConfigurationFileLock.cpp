#include "plugin/common/io/ConfigurationFileLock.h"

#include "debug/Log.h"
#include "plugin/common/io/Configuration.h"
#include "sync/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace oru::plugin_common {

using text::FastString;

namespace {

// How long an update waits for the shared file's lock, which is normally held for one small save;
// past it the update is left out.
constexpr std::chrono::milliseconds kSettingsLockWait{3000};

} // namespace

ConfigurationFileLock::ConfigurationFileLock(const FastString& path)
{
    if (path.empty())
        return;
    const std::string lockPath = path.toStdString() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (!sync::lockFileWithin(fd, sync::FileLockKind::Exclusive, kSettingsLockWait)) {
        _heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    _fd = fd;
}

ConfigurationFileLock::~ConfigurationFileLock()
{
    if (_fd >= 0)
        ::close(_fd);
}

bool updateConfigurationFile(const FastString& path, const std::function<void(Configuration&)>& change)
{
    if (path.empty())
        return false;
    ConfigurationFileLock lock(path);
    // Saved without the lock, the file would lose what its holder is writing into it now.
    if (lock.isHeldElsewhere()) {
        ORU_LOG(debug::LogWarning, "Not updating '%*': another program keeps it locked") % path;
        return false;
    }
    if (!lock.isLocked())
        ORU_LOG(debug::LogWarning, "Updating '%*' without its lock") % path;
    Configuration fresh;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !fresh.load(path)) {
        ORU_LOG(debug::LogWarning, "Not updating '%*', which could not be read") % path;
        return false;
    }
    change(fresh);
    return fresh.saveAs(path, true);
}

} // namespace oru::plugin_common
