#pragma once
// The CPU twin of the central processing filter: a combined filter around one CentralCpuFilter,
// forwarding the ten inputs, the parameters and the control-point parameters, and keeping the
// inner filter's "handleCount" equal to its own number of control points.

#include "filtering/CombinedFilter.h"

namespace oru::varnel {

class CentralProcessingFilterCPU : public filtering::CombinedFilter
{
public:
    explicit CentralProcessingFilterCPU(bool cacheTiles);
    ~CentralProcessingFilterCPU() override;

    uintptr_t onHandleAdded(uint64_t id) override;
    void onHandleRemoved(uint64_t id, uintptr_t word) override;

    const filtering::FilterReference& centralFilter() const { return _central; }

private:
    filtering::FilterReference _central;
};

} // namespace oru::varnel
