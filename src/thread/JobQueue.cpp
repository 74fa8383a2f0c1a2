/*
 * Merges equal jobs in an ordered queue and logs job forests. Equality is decided by the queue's
 * comparison, so lookup and insertion agree on which jobs are the same.
 */
#include "thread/JobQueue.h"

#include "debug/Log.h"

namespace oru::thread {

namespace {

void dumpLevel(const JobSet& jobs, size_t depth, JobSet& seen)
{
    const std::string indent(depth * 2, ' ');
    for (const DependentJobPtr& job : jobs) {
        const bool repeated = !seen.insert(job).second;
        ORU_LOG(2, "%*%*%*") % indent % (repeated ? "DUP " : "") % job->description();
        // Descends below repeated jobs too, so a subtree shared by two parents is listed under
        // both, the second time marked throughout.
        dumpLevel(job->dependencies(), depth + 1, seen);
    }
}

} // namespace

DependentJobPtr JobQueue::insert(Set& queue, DependentJob* job)
{
    DependentJobPtr adopted(job);
    // Dropping the new wrapper when an equal job is queued destroys the new job.
    return *queue.insert(adopted).first;
}

DependentJobPtr JobQueue::findEqual(const Set& queue, const DependentJob& job)
{
    auto it = queue.find(job);
    return it == queue.end() ? DependentJobPtr() : *it;
}

void JobQueue::dump(const JobSet& jobs)
{
    JobSet seen;
    dumpLevel(jobs, 0, seen);
    ORU_LOG(2, "%* unique jobs") % static_cast<unsigned long long>(seen.size());
}

} // namespace oru::thread
