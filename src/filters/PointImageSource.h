#pragma once
// The image source of CPU filters whose destination pixel needs only the same pixel of each source.

#include "assert/Assert.h"
#include "filtering/CPUFilter.h"

namespace oru::filtering {

template <class TaskType> class PointImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override
    {
        return FilterTask::Ptr(new TaskType(this, static_cast<const GenericCPUFilter::TaskInfo&>(info)));
    }
    math::Recti sourceRect(const FilterData&, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override
    {
        if (i < 0 || size_t(i) >= sourceSizes.size()) {
            ORU_ASSERT(false);
            return math::Recti();
        }
        return dst;
    }
};

} // namespace oru::filtering
