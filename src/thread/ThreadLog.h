#pragma once

// One formatted record of the thread module: the format's "%*" is filled with the argument.
// Kept in one place so the module's messages go through a single door to the log.

namespace oru::thread::detail {

void logRecord(const char* file, int line, int level, const char* format, const char* argument = nullptr);

} // namespace oru::thread::detail

#define ORU_THREAD_LOG(level, format, ...) ::oru::thread::detail::logRecord(__FILE__, __LINE__, level, format, ##__VA_ARGS__)
