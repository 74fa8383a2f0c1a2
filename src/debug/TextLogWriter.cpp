#include "debug/TextLogWriter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "sync/FileLock.h"
#include "sync/ThreadId.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace oru::debug {

namespace {

// How long a run waits for the log's lock before it logs without it.
constexpr std::chrono::milliseconds kLogLockWait{2000};

} // namespace

FileLogWriter::FileLogWriter(const char* path, bool append) : _file(path ? std::fopen(path, "ae") : nullptr)
{
    ORU_ASSERT(_file);
    if (!_file)
        return;
    // Several programs may log into one file at once (playbacks side by side): each holds a shared
    // lock while it writes, and a fresh log is begun only by the one that finds nobody else there,
    // so no run cuts off the lines of another that is still writing.
    const int fd = ::fileno(_file);
    if (!append && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) != 0)
        ORU_LOG(LogWarning, "Could not start the log file anew: %*") % std::strerror(errno);
    // Waited for a moment only: whoever can read the file can keep it locked, and a run must not wait
    // for them. Without the lock the run still adds its lines; only its file may be begun anew under it.
    if (!sync::lockFileWithin(fd, sync::FileLockKind::Shared, kLogLockWait))
        write(__FILE__, __LINE__, LogWarning,
              "The log file is kept locked by another program; logging without its lock");
}

FileLogWriter::~FileLogWriter()
{
    removeLogWriter(this);
    if (_file)
        std::fclose(_file);
}

void FileLogWriter::write(const char* sourceFile, int line, int level, const char* text)
{
    if (!_file)
        return;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    ::localtime_r(&now.tv_sec, &local);
    // The file keeps its CR LF line ends on every platform.
    const char* format = "%s\t%5d\t%02d:%02d:%02d.%06d\t%s:%d %s \r\n";
    const char* source = sourceFile ? sourceFile : "";
    const char* message = text ? text : "";
    const int threadId = static_cast<int>(sync::currentThreadId());
    const int micros = static_cast<int>(now.tv_nsec / 1000);
    char small[512];
    int length = std::snprintf(small, sizeof small, format, logLevelName(level), threadId, local.tm_hour,
                               local.tm_min, local.tm_sec, micros, source, line, message);
    if (length < 0)
        return;
    std::string large;
    const char* bytes = small;
    if (std::size_t(length) >= sizeof small) {
        large.resize(std::size_t(length) + 1);
        length = std::snprintf(large.data(), large.size(), format, logLevelName(level), threadId,
                               local.tm_hour, local.tm_min, local.tm_sec, micros, source, line, message);
        if (length < 0)
            return;
        bytes = large.data();
    }
    // One write per line on a file opened for appending: the lines of programs sharing the file stay
    // whole, each at the end as it was when it was written.
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t done = 0;
    while (done < std::size_t(length)) {
        const ssize_t n = ::write(::fileno(_file), bytes + done, std::size_t(length) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

} // namespace oru::debug
