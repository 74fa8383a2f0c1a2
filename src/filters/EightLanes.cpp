#include "filters/EightLanes.h"
#include "filters/SixteenLanes.h"

#include "math/IntrinsicsSupport.h"

namespace oru::filtering::lanes {

bool eightLanes() {
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  return hasAvx2 && math::intrinsicsSupport().kernelLevel() == math::SimdLevel::Avx;
}

namespace {
int gLaneLimit = 16;
}  // namespace

bool sixteenLanes() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  return has && gLaneLimit >= 16 && eightLanes();
}

void limitLaneGroups(int lanes) { gLaneLimit = lanes; }

}  // namespace oru::filtering::lanes
