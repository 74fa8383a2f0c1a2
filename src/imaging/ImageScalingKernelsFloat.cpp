// The scaling kernels for float samples, one file per sample type so they compile in parallel.

#include "imaging/ImageScalingOps.h"

namespace oru::imaging {

ORU_IMAGING_SCALING_KERNELS_OF(, float)

} // namespace oru::imaging
