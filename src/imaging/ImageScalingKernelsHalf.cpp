// The scaling kernels for Half samples, one file per sample type so they compile in parallel.

#include "imaging/ImageScalingOps.h"

namespace oru::imaging {

ORU_IMAGING_SCALING_KERNELS_OF(, Half)

} // namespace oru::imaging
