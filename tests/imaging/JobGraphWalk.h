#pragma once
// Test helper: visits every job of a created job set and of everything it depends on, once each.

#include "thread/DependentJob.h"

#include <vector>

namespace oru::imaging::test {

template <typename Visit>
void forEachJobInGraph(const thread::JobSet& jobs, Visit visit)
{
    thread::JobSet visited;
    std::vector<thread::DependentJobPtr> stack(jobs.begin(), jobs.end());
    while (!stack.empty()) {
        thread::DependentJobPtr job = stack.back();
        stack.pop_back();
        if (!visited.insert(job).second)
            continue;
        visit(*job);
        stack.insert(stack.end(), job->dependencies().begin(), job->dependencies().end());
    }
}

} // namespace oru::imaging::test
