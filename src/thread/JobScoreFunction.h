#pragma once

// Scoring orders decide in which order an executor takes the jobs of a run: the highest score
// whose dependencies are finished goes first.

#include "thread/DependentJob.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace oru::thread {

using ScoredJob = std::pair<int32_t, DependentJobPtr>;

// Score first, then the job's address.
struct ScoredJobLess
{
    bool operator()(const ScoredJob& a, const ScoredJob& b) const noexcept
    {
        if (a.first != b.first)
            return a.first < b.first;
        return std::less<const DependentJob*>()(a.second.get(), b.second.get());
    }
};

// A max-heap of scored jobs under ScoredJobLess.
using JobHeap = std::vector<ScoredJob>;

void pushJobHeap(JobHeap& heap, ScoredJob entry);
// Removes and returns the top (highest) entry; the heap must not be empty.
ScoredJob popJobHeap(JobHeap& heap);

class JobScoreFunction
{
public:
    virtual ~JobScoreFunction() = default;
    // Pushes one entry for every job of the set, and every job reachable from it, that is still to
    // be scheduled (status 0).
    virtual void score(const JobSet& jobs, JobHeap& heap) = 0;
};

// Depth-first post-order: every dependency scores above its dependants, and one root's tree is
// worked through before the next root.
class DFSOrderScoreFunction : public JobScoreFunction
{
public:
    void score(const JobSet& jobs, JobHeap& heap) override;

    // The depth-first step; derived orders call it for their roots in their own order, with one
    // walk (DependentJob::newWalk) and one counter for the whole call. The root must be newly
    // reached in the walk.
    static void visit(const DependentJobPtr& job, JobHeap& heap, uint64_t walk, int32_t& counter);

    // True when no job of the heap comes out before one of its dependencies (whatever their status).
    static bool isValidOrder(const JobHeap& heap);
};

} // namespace oru::thread
