/*
 * Answers whether kernels may run eight or sixteen lanes wide; limitLaneGroups with a value below
 * 16 turns off only the sixteen-lane answer.
 */
#include "filters/EightLanes.h"
#include "filters/SixteenLanes.h"

#include "math/IntrinsicsSupport.h"

namespace oru::filtering::lanes {

bool eightLanes() {
  return math::vectorPathAllows(math::VectorPath::Avx2);
}

namespace {
int gLaneLimit = 16;
}  // namespace

bool sixteenLanes() {
  return gLaneLimit >= 16 && math::vectorPathAllows(math::VectorPath::Avx512);
}

void limitLaneGroups(int lanes) { gLaneLimit = lanes; }

}  // namespace oru::filtering::lanes
