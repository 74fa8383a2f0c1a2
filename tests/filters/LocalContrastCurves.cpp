/*
 * Turns rows of tile histograms into curves by chaining the column kernels, with a trip through
 * half precision after each kernel whose result another one reads. Both functions divide by the
 * same plain blur of the row; they differ in the numerator and in what follows the division. Rows
 * do not depend on one another, so the scratch buffers are reused from row to row.
 */
#include "filters/LocalContrastCurves.h"

#include "filters/ColumnFilterKernels.h"
#include "imaging/Half.h"

#include <algorithm>

namespace oru::filtering {

namespace {

// What a PfRGBA16F result gives back through its float view.
void throughHalf(float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) v[i] = imaging::halfToFloat(imaging::floatToHalf(v[i]));
}

}  // namespace

void localContrastCurves(const float* h, int32_t width, int32_t rows, float w, float sigma, float* curves) {
  const size_t n = size_t(width) * 4;
  std::vector<float> b1(n), s(n), b2(n);
  for (int32_t y = 0; y < rows; ++y) {
    const float* row = h + size_t(y) * n;
    columnBlurRow(0, false, w, sigma, row, 0, width, b1.data(), 0, width);
    columnIdentityScaleRow(w, row, s.data(), 0, width);
    throughHalf(b1.data(), n);
    // The second blur has to read the rounded values; blurring the exact ones would drop one
    // rounding step from the reference.
    throughHalf(s.data(), n);
    columnBlurRow(0, false, w, sigma, s.data(), 0, width, b2.data(), 0, width);
    throughHalf(b2.data(), n);
    float* out = curves + size_t(y) * n;
    divideRow(b2.data(), b1.data(), out, width);
    throughHalf(out, n);
  }
}

void sinterCurves(const float* h, int32_t width, int32_t rows, float w, float sigma, const LemmingSettings& lemming,
                  uint8_t* curves) {
  const size_t n = size_t(width) * 4;
  std::vector<float> b(n), lb(n), d(n);
  std::vector<uint8_t> d8(n);
  for (int32_t y = 0; y < rows; ++y) {
    const float* row = h + size_t(y) * n;
    columnBlurRow(0, false, w, sigma, row, 0, width, b.data(), 0, width);
    columnBlurRow(0, true, w, sigma, row, 0, width, lb.data(), 0, width);
    throughHalf(b.data(), n);
    throughHalf(lb.data(), n);
    divideRow(lb.data(), b.data(), d.data(), width);
    throughHalf(d.data(), n);
    // The clamp keeps the cast in range, and adding 0.5 turns its truncation into rounding: 0.25
    // gives 63.75 + 0.5 = 64.25, stored as 64.
    for (size_t i = 0; i < n; ++i) d8[i] = uint8_t(std::clamp(d[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    lemmingRect(lemming, d8.data(), int64_t(n), math::Recti(math::Vec2i(width, 1)), curves + size_t(y) * n,
                int64_t(n), math::Recti(math::Vec2i(width, 1)));
  }
}

}  // namespace oru::filtering
