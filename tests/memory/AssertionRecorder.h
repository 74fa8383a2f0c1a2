#pragma once
// Collects the assertion texts reported while it lives.

#include "assert/Assert.h"

#include <string>
#include <vector>

namespace oru::test {

class AssertionRecorder
{
public:
    AssertionRecorder()
    {
        texts().clear();
        setAssertionCallback(&AssertionRecorder::record, nullptr);
    }
    ~AssertionRecorder() { setAssertionCallback(nullptr, nullptr); }

    // True when a reported text contains the piece.
    bool saw(const char* piece) const
    {
        for (const auto& t : texts())
            if (t.find(piece) != std::string::npos)
                return true;
        return false;
    }
    std::size_t count() const { return texts().size(); }
    void clear() { texts().clear(); }

private:
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> t;
        return t;
    }
    static void record(const char* text, int, void*) { texts().emplace_back(text); }
};

} // namespace oru::test
