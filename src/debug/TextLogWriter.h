#pragma once
// Log writers of the log file: one tab-separated line per record, flushed at once.

#include "debug/ILogWriter.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace oru::debug {

class FileLogWriter : public ILogWriter
{
public:
    // Creates the file or begins it anew, or with `append` adds to its end; a file that another
    // program is logging into is never begun anew, only added to. When it cannot be opened the
    // writer stays, silent.
    explicit FileLogWriter(const char* path, bool append = false);
    // Leaves the dispatcher first, then closes the file.
    ~FileLogWriter() override;

    void write(const char* sourceFile, int line, int level, const char* text) override;

    bool isOpen() const { return _file != nullptr; }

private:
    std::FILE* _file;
    std::mutex _mutex;
};

} // namespace oru::debug
