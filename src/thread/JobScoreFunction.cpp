/*
 * Orders jobs for execution by giving each a score and keeping them in a max-heap. A depth-first
 * walk numbers jobs as it leaves them, and the walk number passed to reach keeps a shared
 * dependency from being pushed twice.
 */
#include "thread/JobScoreFunction.h"

#include <algorithm>
#include <limits>

namespace oru::thread {

void pushJobHeap(JobHeap& heap, ScoredJob entry)
{
    heap.push_back(std::move(entry));
    std::push_heap(heap.begin(), heap.end(), ScoredJobLess());
}

ScoredJob popJobHeap(JobHeap& heap)
{
    std::pop_heap(heap.begin(), heap.end(), ScoredJobLess());
    ScoredJob top = std::move(heap.back());
    heap.pop_back();
    return top;
}

void DFSOrderScoreFunction::score(const JobSet& jobs, JobHeap& heap)
{
    const uint64_t walk = DependentJob::newWalk();
    int32_t counter = 0;
    for (const DependentJobPtr& job : jobs) {
        if (job->status() == 0 && job->reach(walk))
            visit(job, heap, walk, counter);
    }
}

void DFSOrderScoreFunction::visit(const DependentJobPtr& job, JobHeap& heap, uint64_t walk, int32_t& counter)
{
    for (const DependentJobPtr& dependency : job->dependencies()) {
        if (dependency->status() == 0 && dependency->reach(walk))
            visit(dependency, heap, walk, counter);
    }
    ++counter;
    // Jobs left earlier score higher: a lone dependency gets 2147483646 and its dependant
    // 2147483645, so the dependency is popped first.
    pushJobHeap(heap, ScoredJob(std::numeric_limits<int32_t>::max() - counter, job));
}

bool DFSOrderScoreFunction::isValidOrder(const JobHeap& heap)
{
    // Popping empties the heap, so a copy is used. A dependency absent from the heap also makes
    // the order invalid.
    JobHeap copy = heap;
    JobSet taken;
    while (!copy.empty()) {
        ScoredJob top = popJobHeap(copy);
        for (const DependentJobPtr& dependency : top.second->dependencies()) {
            if (!taken.count(dependency))
                return false;
        }
        taken.insert(top.second);
    }
    return true;
}

} // namespace oru::thread
