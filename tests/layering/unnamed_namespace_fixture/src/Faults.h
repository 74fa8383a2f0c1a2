#pragma once
// Five functions each file that includes this header has of its own, defined in none.

#include <string>

namespace fixture {
namespace {

int countOf(const std::string& text,
            char c);

struct Runner {
    Runner(int n);
    std::optional<int> run(int key, const std::string& plugin = "") const;
    bool operator==(const Runner& other) const noexcept;
    int _n;
};

namespace inner {
template <class T>
T twice(T value);
}

} // namespace
} // namespace fixture
