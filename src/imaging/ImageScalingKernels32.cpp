// The scaling kernels for std::uint32_t samples, one file per sample type so they compile in parallel.

#include "imaging/ImageScalingOps.h"

namespace oru::imaging {

ORU_IMAGING_SCALING_KERNELS_OF(, std::uint32_t)

} // namespace oru::imaging
