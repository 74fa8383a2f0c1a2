/*
 * Order and equality come from the key alone, so two jobs with one key count as the same to code
 * that goes by compare(). performComputation() counts the run and notes the thread first, then
 * calls the optional body and then throws if asked, so a failed run still leaves its record.
 */
#pragma once

// A dependent job for tests: ordered by a key, with a chosen execution mode, that records when and
// where it ran.

#include "thread/DependentJob.h"
#include "sync/ThreadId.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

namespace oru::test {

class FakeJob : public thread::DependentJob
{
public:
    explicit FakeJob(int key, int32_t mode = Cpu, const char* label = "job")
        : _key(key), _mode(mode), _label(label)
    {
    }
    ~FakeJob() override
    {
        // The results go out through pointers because the job is gone when the test looks, so both
        // targets must outlive the job.
        if (destroyed)
            *destroyed = true;
        if (destroyedOn)
            *destroyedOn = sync::currentThreadId();
    }

    int32_t compare(const thread::DependentJob& other) const override
    {
        // The cast is unchecked: a job compared with this one must be a FakeJob too.
        const int otherKey = static_cast<const FakeJob&>(other)._key;
        return _key < otherKey ? -1 : (_key > otherKey ? 1 : 0);
    }
    thread::DependentJob* clone() const override { return new FakeJob(*this); }
    int32_t precondition() override
    {
        if (throwFromPrecondition)
            throw std::runtime_error("no mode");
        return _mode;
    }
    text::FastString description() const override { return text::FastString(_label.c_str()); }
    bool performComputation() override
    {
        runs.fetch_add(1);
        runnerThread = sync::currentThreadId();
        if (body)
            body(*this);
        if (throwFromComputation)
            throw std::runtime_error("computation failed");
        return true;
    }

    int key() const { return _key; }

    std::function<void(FakeJob&)> body;
    bool throwFromPrecondition = false;
    bool throwFromComputation = false;
    std::atomic<int> runs{0};
    std::atomic<uint32_t> runnerThread{0};
    bool* destroyed = nullptr;
    uint32_t* destroyedOn = nullptr;

private:
    // Takes over the base, key, mode and label only. The body, throw flags, run count and
    // destruction pointers start at their defaults, so the end of a clone is not reported as the
    // end of its source.
    FakeJob(const FakeJob& other)
        : thread::DependentJob(other), _key(other._key), _mode(other._mode), _label(other._label)
    {
    }

    int _key;
    int32_t _mode;
    std::string _label;
};

using FakeJobPtr = util::SharedPtr<FakeJob>;

inline FakeJobPtr makeJob(int key, int32_t mode = thread::DependentJob::Cpu, const char* label = "job")
{
    return FakeJobPtr(new FakeJob(key, mode, label));
}

inline void dependsOn(const FakeJobPtr& job, const FakeJobPtr& dependency)
{
    job->addDependency(dependency);
}

} // namespace oru::test
