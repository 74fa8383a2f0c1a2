// The scaling kernels for std::uint16_t samples, one file per sample type so they compile in parallel.

#include "imaging/ImageScalingOps.h"

namespace oru::imaging {

ORU_IMAGING_SCALING_KERNELS_OF(, std::uint16_t)

} // namespace oru::imaging
