#pragma once

namespace oru::debug {

// A sink of log records. Writers are called one record at a time under the dispatcher's lock,
// so a writer must never log, report an assertion, or add or remove writers from write().
// A writer removes itself from the dispatcher before it is destroyed.
class ILogWriter
{
public:
    ILogWriter() = default;
    ILogWriter(const ILogWriter&) = delete;
    ILogWriter& operator=(const ILogWriter&) = delete;
    virtual void write(const char* sourceFile, int line, int level, const char* text) = 0;
    virtual ~ILogWriter() = default;
};

} // namespace oru::debug
