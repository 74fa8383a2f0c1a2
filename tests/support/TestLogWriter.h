#pragma once
// A log writer for tests: registers itself for its lifetime and keeps every record it gets.
// Header-only; link the test with oru_debug.

#include "debug/ILogWriter.h"
#include "debug/Log.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oru::test {

struct LogRecord
{
    std::string sourceFile;
    int line;
    int level;
    std::string text;
};

class TestLogWriter : public debug::ILogWriter
{
public:
    TestLogWriter() { debug::addLogWriter(this); }
    ~TestLogWriter() override { debug::removeLogWriter(this); }

    void write(const char* sourceFile, int line, int level, const char* text) override
    {
        std::lock_guard<std::mutex> lock(*_mutex);
        _records.push_back(LogRecord{sourceFile ? sourceFile : "", line, level, text ? text : ""});
    }

    std::vector<LogRecord> records() const
    {
        std::lock_guard<std::mutex> lock(*_mutex);
        return _records;
    }
    size_t count() const { return records().size(); }
    // Records whose text contains the piece.
    size_t countContaining(const std::string& piece) const
    {
        auto all = records();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const LogRecord& r) {
            return r.text.find(piece) != std::string::npos;
        }));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(*_mutex);
        _records.clear();
    }

private:
    // On the heap: a mutex on the stack leaves no trace of its end, so the thread checker would take
    // a later mutex at the same address (another test's) for this one and report lock orders that
    // never were.
    std::unique_ptr<std::mutex> _mutex = std::make_unique<std::mutex>();
    std::vector<LogRecord> _records;
};

} // namespace oru::test
