#pragma once
// The box the filter graph view draws for one image source: its class (every class of a proxy
// chain), image and tile size, pixel format, which tiles the tile cache holds, and the jobs the
// job system holds for it. It also carries the graph links the view lays out and draws.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>

namespace oru::imaging {
class ImageSource;
}
namespace oru::thread {
class DependentJob;
}

namespace oru::guiext {

class FilterGraphNode : public gui::Widget
{
public:
    using Ptr = util::SharedPtr<FilterGraphNode>;
    using WeakRef = util::WeakPtr<FilterGraphNode>;
    using JobRef = util::WeakPtr<thread::DependentJob>;

    // Weak references ordered by their count block: stable while anyone holds the reference.
    struct WeakLess
    {
        template <class T>
        bool operator()(const util::WeakPtr<T>& a, const util::WeakPtr<T>& b) const noexcept
        {
            return std::less<const void*>()(a.count(), b.count());
        }
    };
    using JobSet = std::set<JobRef, WeakLess>;
    using ConsumerSet = std::set<WeakRef, WeakLess>;
    using InputSet = std::set<Ptr>;

    // Bar categories of the marked jobs.
    enum JobCategory : int
    {
        JobUnscheduled = 0,
        JobGLWaiting = 1,
        JobPoolWaiting = 2,
        JobGLDispatched = 3,
        JobPoolDispatched = 4,
        JobInline = 5,
        JobFinished = 6,
        JobGone = 7,
        JobCategoryCount = 8,
    };
    struct JobSummary
    {
        std::array<std::uint64_t, JobCategoryCount> counts{};
        std::uint64_t resultMemory = 0;
        bool valid = true; // false when a job has an execution kind the bar does not know
    };

    // Wraps the box and sets its self reference.
    static Ptr create(const util::SharedPtr<imaging::ImageSource>& source);
    explicit FilterGraphNode(const util::SharedPtr<imaging::ImageSource>& source);
    ~FilterGraphNode() override;

    gui::GuiVec2 sizeHint() override;
    void paint(gui::Canvas& canvas) override;

    void addConsumer(const Ptr& consumer);
    void addJob(const JobRef& job);
    void clearJobs();
    text::FastString label() const;
    JobSummary summarizeJobs() const;

    const util::SharedPtr<imaging::ImageSource>& source() const { return _source; }
    const JobSet& jobs() const { return _jobs; }
    const ConsumerSet& consumers() const { return _consumers; }
    const InputSet& inputs() const { return _inputs; }
    std::uint64_t level() const { return _level; }

    // The class name without the filtering namespace and the trailing "::ImageSource", plus the
    // shader's name for a GLSL filter's source.
    static text::FastString shortClassName(const imaging::ImageSource& source);
    // The source a proxy embeds; null for anything else.
    static util::SharedPtr<imaging::ImageSource> embeddedSource(const imaging::ImageSource& source);

private:
    WeakRef _self;
    util::SharedPtr<imaging::ImageSource> _source;
    JobSet _jobs;
    ConsumerSet _consumers;
    InputSet _inputs;
    std::uint64_t _level = 0;
};

} // namespace oru::guiext
