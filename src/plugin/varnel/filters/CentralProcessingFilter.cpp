/*
 * Builds a GPU and a CPU version of the same filter and hands both to the base class, which
 * switches between them.
 */
#include "plugin/varnel/filters/CentralProcessingFilter.h"

#include "plugin/varnel/filters/CentralProcessingFilterCPU.h"
#include "plugin/varnel/filters/CentralProcessingFilterGPU.h"

namespace oru::varnel {

namespace {

// The GPU twin is made first, then the CPU twin.
std::pair<filtering::FilterReference, filtering::FilterReference> makeTwins(bool cacheTiles)
{
    filtering::FilterReference gpu = (new CentralProcessingFilterGPU(cacheTiles))->sharedFromThis();
    filtering::FilterReference cpu = (new CentralProcessingFilterCPU(cacheTiles))->sharedFromThis();
    return {gpu, cpu};
}

} // namespace

CentralProcessingFilter::CentralProcessingFilter(bool cacheTiles) : CentralProcessingFilter(makeTwins(cacheTiles)) {}

// The pair holds the GPU twin first, but the base class takes the CPU twin first, so second goes
// before first.
CentralProcessingFilter::CentralProcessingFilter(
    const std::pair<filtering::FilterReference, filtering::FilterReference>& twins)
    : filtering::GPUAutoSwitchFilter(twins.second, twins.first, false)
{
}

CentralProcessingFilter::~CentralProcessingFilter() = default;

} // namespace oru::varnel
