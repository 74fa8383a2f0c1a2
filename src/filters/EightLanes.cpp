#include "filters/EightLanes.h"

#include "math/IntrinsicsSupport.h"

namespace oru::filtering::lanes {

bool eightLanes() {
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  return hasAvx2 && math::intrinsicsSupport().kernelLevel() == math::SimdLevel::Avx;
}

}  // namespace oru::filtering::lanes
