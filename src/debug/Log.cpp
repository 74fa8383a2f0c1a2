#include "debug/Log.h"

#include "debug/LogDispatcher.h"

#include <cstddef>
#include <string>

namespace oru::debug {

namespace {
// Longer values are cut in a record's text, their length noted.
constexpr std::size_t kMaxLoggedValueBytes = 2048;
} // namespace

const char* logLevelName(int level)
{
    switch (level) {
    case LogTrace:
        return "TRACE";
    case LogDebug:
        return "DEBUG";
    case LogInfo:
        return "INFO";
    case LogWarning:
        return "WARNING";
    case LogError:
        return "ERROR";
    case LogCritical:
        return "CRITICAL";
    default:
        return "UNKNOWN";
    }
}

LogFormat::LogFormat(const char* sourceFile, int line, int level, const char* formatText)
    : StringTextFormat(formatText), _sourceFile(sourceFile), _line(line), _level(level)
{
}

void LogFormat::format()
{
    if (_discarded)
        return;
    StringTextFormat::format();
    LogDispatcher::instance().write(_sourceFile, _line, _level, _text.c_str());
}

void LogFormat::appendText(const text::FastString& piece)
{
    // A value from outside (a server's answer, a download address) can be megabytes long: the log
    // keeps its start and its length.
    const std::size_t length = static_cast<std::size_t>(piece.length());
    if (length <= kMaxLoggedValueBytes) {
        _text.append(piece.data(), length);
        return;
    }
    std::size_t cut = kMaxLoggedValueBytes;
    // Never inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(piece.data()[cut]) & 0xC0) == 0x80)
        --cut;
    _text.append(piece.data(), cut);
    _text += "... (cut, " + std::to_string(length) + " bytes)";
}

// Compares ASCII letters without case on the caller's own bytes: an upper-cased copy of a
// non-ASCII path can change length and would shift the cut.
const char* cutSourcePath(const char* sourceFile)
{
    if (!sourceFile)
        return "";
    for (const char* p = sourceFile; p[0] && p[1] && p[2]; ++p) {
        if ((p[0] | 0x20) == 's' && (p[1] | 0x20) == 'r' && (p[2] | 0x20) == 'c')
            return p;
    }
    return sourceFile;
}

text::FormatStream log(const char* sourceFile, int line, int level, const char* formatText)
{
    const char* cut = cutSourcePath(sourceFile);
    LogDispatcher::instance();
    return text::FormatStream(new LogFormat(cut, line, level, formatText));
}

void addLogWriter(ILogWriter* writer)
{
    LogDispatcher::instance().addWriter(writer);
}
void removeLogWriter(ILogWriter* writer)
{
    LogDispatcher::instance().removeWriter(writer);
}
void setMinimumLogLevel(int level)
{
    LogDispatcher::instance().setMinimumLevel(level);
}
int minimumLogLevel()
{
    return LogDispatcher::instance().minimumLevel();
}
void writeLog(const char* sourceFile, int line, int level, const char* text)
{
    LogDispatcher::instance().write(sourceFile, line, level, text);
}

} // namespace oru::debug
