#include "debug/TextLogWriter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "sync/ThreadId.h"

#include <cstring>
#include <ctime>

namespace oru::debug {

FileLogWriter::FileLogWriter(const char* path, bool append)
    : _file(path ? std::fopen(path, append ? "ae" : "we") : nullptr)
{
    ORU_ASSERT(_file);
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
    std::fprintf(_file, "%s\t%5d\t%02d:%02d:%02d.%06d\t%s:%d %s \r\n", logLevelName(level),
                 static_cast<int>(sync::currentThreadId()), local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_nsec / 1000), sourceFile ? sourceFile : "", line, text ? text : "");
    std::fflush(_file);
}

} // namespace oru::debug
