#pragma once
// The twins of an automatic CPU/GPU switch, made GPU twin first, then CPU twin, with the same flag.

#include "filtering/Filter.h"

namespace oru::varnel {

struct SwitchTwins {
    filtering::FilterReference cpu, gpu;
};

template <class Gpu, class Cpu> SwitchTwins makeSwitchTwins(bool cacheTiles) {
    SwitchTwins twins;
    twins.gpu = (new Gpu(cacheTiles))->sharedFromThis();
    twins.cpu = (new Cpu(cacheTiles))->sharedFromThis();
    return twins;
}

} // namespace oru::varnel
