#pragma once

// Collects the texts of failed checks while a test runs, so a test can say which check fired.

#include "assert/Assert.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace oru::test {

class AssertionRecorder
{
public:
    AssertionRecorder() { setAssertionCallback(&AssertionRecorder::record, this); }
    ~AssertionRecorder() { setAssertionCallback(nullptr, nullptr); }
    AssertionRecorder(const AssertionRecorder&) = delete;
    AssertionRecorder& operator=(const AssertionRecorder&) = delete;

    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _texts;
    }
    size_t count() const { return texts().size(); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _texts.clear();
    }
    // Number of recorded texts that end with the quoted expression (and optional message).
    size_t countOf(const std::string& quotedTail) const
    {
        auto all = texts();
        return std::count_if(all.begin(), all.end(), [&](const std::string& t) {
            return t.size() >= quotedTail.size() && t.compare(t.size() - quotedTail.size(), quotedTail.size(), quotedTail) == 0;
        });
    }
    bool saw(const std::string& expression) const { return countOf("\"" + expression + "\"") > 0; }

private:
    static void record(const char* text, int, void* user)
    {
        auto* self = static_cast<AssertionRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_texts.emplace_back(text);
    }

    mutable std::mutex _mutex;
    std::vector<std::string> _texts;
};

} // namespace oru::test
