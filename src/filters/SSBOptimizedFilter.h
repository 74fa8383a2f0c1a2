#pragma once
// The edge-preserving smoothing as the conversion graph uses it: the GLSL twin when GPU filtering
// is on and available, else the CPU twin.

#include "filtering/GPUAutoSwitchFilter.h"

namespace oru::filtering {

class SSBOptimizedFilter : public GPUAutoSwitchFilter
{
public:
    explicit SSBOptimizedFilter(bool cacheTiles);
};

} // namespace oru::filtering
