#include "thread/DependentJob.h"

namespace oru::thread {

namespace {
// Atomic, although ids are only labels within one dispatcher and one graph: two request builders
// on different threads would otherwise now and then hand out the same id.
std::atomic<int32_t> s_lastJobId{0};
} // namespace

uint64_t DependentJob::newWalk()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

DependentJob::DependentJob()
    : _id(s_lastJobId.fetch_add(1, std::memory_order_relaxed) + 1), _name("<notset>", text::FastString::Borrow),
      _tag("nd", text::FastString::Borrow)
{
}

DependentJob::DependentJob(const DependentJob& other)
    : _gpu(other._gpu), _secondFlag(other._secondFlag), _trivial(other._trivial),
      _executionMode(other._executionMode), _id(other._id), _name(other._name), _tag(other._tag),
      _status(other.status())
{
}

DependentJob::~DependentJob() = default;

uint64_t DependentJob::resultMemorySize() const
{
    return 0;
}

void DependentJob::setName(const text::FastString& name)
{
    const char* begin = name.data();
    const char* end = begin + name.size();
    const char* start = begin;
    for (const char* p = begin; p != end; ++p) {
        if (*p == ':')
            start = p + 1;
    }
    // A name without a scope is shared, not copied: every job of a request is named.
    _name = start == begin ? name : text::FastString(start, size_t(end - start));
}

} // namespace oru::thread
