/*
 * Creates the CPU and GPU twins with the same tile caching flag and hands both to the switching
 * base class.
 */
#include "filters/SSBOptimizedFilter.h"

#include "filters/SSBOptimizedFilterCPU.h"
#include "filters/SSBOptimizedFilterGPU.h"

namespace oru::filtering {

SSBOptimizedFilter::SSBOptimizedFilter(bool cacheTiles)
    : GPUAutoSwitchFilter((new SSBOptimizedFilterCPU(cacheTiles))->sharedFromThis(),
                          (new SSBOptimizedFilterGPU(cacheTiles, imaging::PfRGBA16F))->sharedFromThis(), false)
{
}

} // namespace oru::filtering
