#pragma once
// A filter that runs as its CPU twin or its GPU twin. Both twins are wired to the same inputs and
// get every parameter change; the one in use is the inner graph's output. Which one follows a
// process-wide switch from the user's settings, an optional switch per filter and a one-time test
// of the renderer's capabilities.

#include "filtering/CombinedFilter.h"

namespace oru::filtering {

class GPUAutoSwitchFilter : public CombinedFilter
{
public:
    GPUAutoSwitchFilter(const FilterReference& cpu, const FilterReference& gpu, bool cacheTiles);
    ~GPUAutoSwitchFilter() override;

    // Moves every live switch filter; switching on is refused while the capability test fails.
    static void setGlobalGPUFiltering(bool on);
    static bool isGlobalGPUFilteringOn();
    void setLocalGPUFiltering(bool on);
    // Tests the renderer once; without a renderer the test stays pending.
    static bool isGPUFilteringAvailable();
    static void setRequiresOpenGL3(bool required);
    static void resetGPUFilteringAvailability();
    // Restores the process-wide switches to their start values; for tests.
    static void resetSwitchesForTesting();

    // Makes the GPU twin (true) or the CPU twin the output.
    void switchTo(bool gpu);
    bool usesGPU() const;
    const FilterReference& cpuFilter() const { return _cpu; }
    const FilterReference& gpuFilter() const { return _gpu; }

private:
    FilterReference _cpu;
    FilterReference _gpu;
};

} // namespace oru::filtering
