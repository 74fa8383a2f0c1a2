#pragma once

// A unit of work that knows the jobs it waits for. Tile jobs derive from it; the executor runs a set
// of them in dependency order and is the only writer of their status.

#include "text/FastString.h"
#include "time/Stopwatch.h"
#include "util/BlockPool.h"
#include "util/SharedPtr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>

namespace oru::thread {

class DependentJob;
using DependentJobPtr = util::SharedPtr<DependentJob>;

// Orders jobs by object address: the executor's job sets and every dependency set.
struct JobAddressLess
{
    bool operator()(const DependentJobPtr& a, const DependentJobPtr& b) const noexcept
    {
        return std::less<const DependentJob*>()(a.get(), b.get());
    }
};

using JobSet = std::set<DependentJobPtr, JobAddressLess, util::PoolAllocator<DependentJobPtr>>;

class DependentJob : public util::PoolAllocated
{
public:
    // Where the job must run, as answered by precondition.
    enum ExecutionMode : int32_t
    {
        NoRun = 1, // nothing to compute; done at once
        Gpu = 2,   // on the GL thread
        Cpu = 3,   // on the thread pool, or inline when trivial
    };

    DependentJob();
    // Copies flags, mode, id, name, tag and status; the copy waits for nothing and has its own
    // stopped stopwatch.
    DependentJob(const DependentJob& other);
    DependentJob& operator=(const DependentJob&) = delete;
    virtual ~DependentJob();

    // A strict total order among jobs of all types (negative, zero, positive).
    virtual int32_t compare(const DependentJob& other) const = 0;
    virtual DependentJob* clone() const = 0;
    // ExecutionMode; may throw.
    virtual int32_t precondition() = 0;
    virtual uint64_t resultMemorySize() const;
    virtual text::FastString description() const = 0;
    virtual bool performComputation() = 0;

    // Keeps the part after the last ':' ("oru::imaging::TileCacheJob" -> "TileCacheJob").
    void setName(const text::FastString& name);
    const text::FastString& name() const { return _name; }
    void setTag(const text::FastString& tag) { _tag = tag; }
    const text::FastString& tag() const { return _tag; }

    JobSet& dependencies() { return _dependencies; }
    const JobSet& dependencies() const { return _dependencies; }
    void addDependency(const DependentJobPtr& job) { _dependencies.insert(job); }
    void clearDependencies() { _dependencies.clear(); }

    bool gpuFlag() const { return _gpu; }
    void setGpuFlag(bool on) { _gpu = on; }
    bool secondFlag() const { return _secondFlag; }
    void setSecondFlag(bool on) { _secondFlag = on; }
    bool isTrivial() const { return _trivial; }
    void setTrivial(bool on) { _trivial = on; }

    int32_t executionMode() const { return _executionMode; }
    void setExecutionMode(int32_t mode) { _executionMode = mode; }

    int32_t id() const { return _id; }
    time::Stopwatch& stopwatch() { return _stopwatch; }

    // Task status values: 0 not handed out, 2 dispatched, 5 finished.
    int32_t status() const { return _status.load(std::memory_order_acquire); }
    // Returns the previous status.
    int32_t setStatus(int32_t status) { return _status.exchange(status, std::memory_order_acq_rel); }

    // A walk over a graph marks the jobs it reaches with its own number instead of keeping a set of
    // them: a large request's graph has tens of thousands of jobs, walked more than once before the
    // first one runs. A number is never handed out twice.
    static uint64_t newWalk();
    // True the first time the walk reaches the job.
    bool reach(uint64_t walk) { return _walk.exchange(walk, std::memory_order_relaxed) != walk; }

private:
    JobSet _dependencies;
    bool _gpu = false;
    bool _secondFlag = true;
    bool _trivial = false;
    int32_t _executionMode = 0;
    int32_t _id;
    time::Stopwatch _stopwatch;
    text::FastString _name;
    text::FastString _tag;
    std::atomic<int32_t> _status{0};
    std::atomic<uint64_t> _walk{0};
};

} // namespace oru::thread
