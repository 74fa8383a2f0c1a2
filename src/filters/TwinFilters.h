#pragma once
// The twins of a GPU/CPU switch, made GPU twin first from the same arguments.

#include "filtering/Filter.h"

namespace oru::filtering {

struct TwinFilters
{
    FilterReference cpu, gpu;
};

template <class Gpu, class Cpu, class... Args> TwinFilters makeTwinFilters(const Args&... args)
{
    TwinFilters twins;
    twins.gpu = (new Gpu(args...))->sharedFromThis();
    twins.cpu = (new Cpu(args...))->sharedFromThis();
    return twins;
}

} // namespace oru::filtering
