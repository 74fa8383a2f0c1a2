#pragma once

// The ordered set in which request builders collect tile jobs. Equal jobs (same computation) are
// merged: the second creator gets the job already queued, so the work runs once.

#include "thread/DependentJob.h"

#include <set>

namespace oru::thread {

// Orders jobs by their compare operation; also looks up a bare job without wrapping it.
struct JobCompareLess
{
    using is_transparent = void;

    bool operator()(const DependentJobPtr& a, const DependentJobPtr& b) const { return a->compare(*b) < 0; }
    bool operator()(const DependentJobPtr& a, const DependentJob& b) const { return a->compare(b) < 0; }
    bool operator()(const DependentJob& a, const DependentJobPtr& b) const { return a.compare(*b) < 0; }
};

class JobQueue
{
public:
    using Set = std::set<DependentJobPtr, JobCompareLess, util::PoolAllocator<DependentJobPtr>>;

    // Takes ownership of a newly created job. When an equal job is queued, that one is returned and
    // the new job is destroyed; otherwise the new job is queued and returned.
    static DependentJobPtr insert(Set& queue, DependentJob* job);
    // The queued job equal to the given one, or an empty pointer; never adopts or destroys the job.
    static DependentJobPtr findEqual(const Set& queue, const DependentJob& job);
    // Lists a job forest in the log, repeated jobs marked "DUP ".
    static void dump(const JobSet& jobs);
};

} // namespace oru::thread
