#include "math/FastMath.h"

namespace oru::math {

namespace detail {
uint32_t gExp2MantissaTable[kExp2MantissaTableSize];
}

void buildExp2MantissaTable() {
  // Bin centres of [0, 1), accumulated in single precision exactly as the curves were tuned.
  float e = 0.0001220703125f;
  for (int i = 0; i < kExp2MantissaTableSize; ++i) {
    float v = (powf(2.0f, e) - 1.0f) * 8388608.0f;
    if (v >= 8388608.0f) v = 8388607.0f;
    detail::gExp2MantissaTable[i] = static_cast<uint32_t>(v);
    e += 0.000244140625f;
  }
}

namespace {
// Built before main so that every worker thread only ever reads it.
const bool kTableBuilt = (buildExp2MantissaTable(), true);
}  // namespace

}  // namespace oru::math
