#pragma once

// Answers about a job's class remembered per class: the comparisons that keep a request's job set
// in order ask them tens of times per job, and the answers come from type names and casts.

#include <array>
#include <cstddef>
#include <typeinfo>
#include <utility>

namespace oru::thread {

// One per question and thread (thread_local at the asking site). The answer must depend on the
// dynamic class alone; a class's type_info lives as long as the program.
template <class T, std::size_t N = 16>
class JobClassMemo
{
public:
    template <class Compute>
    T get(const std::type_info& type, Compute&& compute)
    {
        for (std::size_t i = 0; i < _used; ++i)
            if (_entries[i].first == &type)
                return _entries[i].second;
        const T answer = compute();
        _entries[_next] = {&type, answer};
        _next = (_next + 1) % N;
        if (_used < N)
            ++_used;
        return answer;
    }

private:
    std::array<std::pair<const std::type_info*, T>, N> _entries{};
    std::size_t _used = 0;
    std::size_t _next = 0;
};

} // namespace oru::thread
