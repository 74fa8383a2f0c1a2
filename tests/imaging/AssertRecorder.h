#pragma once
// Collects the texts of reported assertions so that a test can tell which check fired.

#include <mutex>
#include <string>
#include <vector>

#include "assert/Assert.h"

namespace oru::imaging::test {

struct AssertRecorder {
    // Checks fire on pool workers too, and a worker of an earlier request may still report while the
    // next recorder starts: every access goes through one lock.
    static inline std::mutex mutex;
    static inline std::vector<std::string> texts;
    AssertRecorder()
    {
        clear();
        oru::setAssertionCallback(
            [](const char* text, int, void*) {
                std::lock_guard<std::mutex> lock(mutex);
                texts.emplace_back(text);
            },
            nullptr);
    }
    ~AssertRecorder() { oru::setAssertionCallback(nullptr, nullptr); }

    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.size();
    }
    // How many reports carry this expression text.
    int count(const std::string& expr) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& t : texts)
            n += t.find(expr) != std::string::npos;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.clear();
    }
};

} // namespace oru::imaging::test

#include <mutex>

#include "debug/ILogWriter.h"
#include "debug/Log.h"

namespace oru::imaging::test {

// Collects log texts while it lives.
struct LogRecorder : debug::ILogWriter {
    std::mutex mutex;
    std::vector<std::string> texts;
    int previousLevel;
    LogRecorder() : previousLevel(debug::minimumLogLevel())
    {
        debug::setMinimumLogLevel(0);
        debug::addLogWriter(this);
    }
    ~LogRecorder() override
    {
        debug::removeLogWriter(this);
        debug::setMinimumLogLevel(previousLevel);
    }
    void write(const char*, int, int, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.emplace_back(text);
    }
    int count(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& t : texts)
            n += t.find(part) != std::string::npos;
        return n;
    }
};

} // namespace oru::imaging::test
