#pragma once
// Collects the texts of reported assertions so that a test can tell which check fired.

#include <string>
#include <vector>

#include "assert/Assert.h"

namespace oru::imaging::test {

struct AssertRecorder {
    static inline std::vector<std::string> texts;
    AssertRecorder()
    {
        texts.clear();
        oru::setAssertionCallback([](const char* text, int, void*) { texts.emplace_back(text); }, nullptr);
    }
    ~AssertRecorder() { oru::setAssertionCallback(nullptr, nullptr); }

    std::size_t count() const { return texts.size(); }
    // How many reports carry this expression text.
    int count(const std::string& expr) const
    {
        int n = 0;
        for (const auto& t : texts)
            n += t.find(expr) != std::string::npos;
        return n;
    }
    void clear() { texts.clear(); }
};

} // namespace oru::imaging::test
