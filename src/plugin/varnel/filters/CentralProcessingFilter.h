#pragma once
// The central processing node of the conversion graph: runs its GPU twin when GPU filtering is on
// and the device passes the capability test, its CPU twin otherwise. Both twins present the same
// ten sources, 63 parameters and eleven control-point parameters.

#include "filtering/GPUAutoSwitchFilter.h"

#include <utility>

namespace oru::varnel {

class CentralProcessingFilter : public filtering::GPUAutoSwitchFilter
{
public:
    explicit CentralProcessingFilter(bool cacheTiles);
    ~CentralProcessingFilter() override;

private:
    // (GPU twin, CPU twin), made in that order.
    explicit CentralProcessingFilter(const std::pair<filtering::FilterReference, filtering::FilterReference>& twins);
};

} // namespace oru::varnel
