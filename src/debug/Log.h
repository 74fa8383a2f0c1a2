#pragma once
// Log records: `ORU_LOG(oru::debug::LogWarning, "File possibly not there: %*") % path;`
// The record is formatted and handed to the writers when the statement ends.

#include "text/Format.h"

#include <string>

namespace oru::debug {

class ILogWriter;

using LogLevel = int;
inline constexpr int LogTrace = 0;
inline constexpr int LogDebug = 1;
inline constexpr int LogInfo = 2;
inline constexpr int LogWarning = 3;
inline constexpr int LogError = 4;
inline constexpr int LogCritical = 5;

// "TRACE" .. "CRITICAL", "UNKNOWN" for any other level.
const char* logLevelName(int level);

// One log record. Its text goes to the dispatcher, never back to the caller.
class LogFormat : public text::StringTextFormat
{
public:
    LogFormat(const char* sourceFile, int line, int level, const char* formatText);
    void discard() override { _discarded = true; }
    void format() override;
    void appendText(const text::FastString& piece) override;

private:
    const char* _sourceFile;
    int _line;
    int _level;
    std::string _text;
    bool _discarded = false;
};

// The source path is cut at its first "src" (any letter case); paths without one stay whole.
const char* cutSourcePath(const char* sourceFile);

text::FormatStream log(const char* sourceFile, int line, int level, const char* formatText);

void addLogWriter(ILogWriter* writer);
void removeLogWriter(ILogWriter* writer);
void setMinimumLogLevel(int level);
int minimumLogLevel();
void writeLog(const char* sourceFile, int line, int level, const char* text);

} // namespace oru::debug

#define ORU_LOG(level, format) ::oru::debug::log(__FILE__, __LINE__, (level), (format))
