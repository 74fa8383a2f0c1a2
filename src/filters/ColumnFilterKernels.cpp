/*
 * Does the per-row arithmetic of the column filters on RGBA float rows. columnBlurRow is the main
 * entry: it handles the box itself, tries paddedBlurRow with its precomputed weights for the
 * padded Gaussian, and otherwise runs a direct loop over the taps. The table path and the direct
 * loop must give identical bits, so a change to the weight formula, the tap range or the summing
 * order of one has to be made in the other. The remaining functions scale a row by its position in
 * the column and divide one row by another.
 */
#include "filters/ColumnFilterKernels.h"

#include "math/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ORU_HAVE_RCP 1
#endif

namespace oru::filtering {

// Approximates 1 / a from a coarse estimate and one Newton step. The argument must not be zero:
// the estimate is then infinite and the refinement turns it into NaN.
float reciprocalEstimate(float a) {
#ifdef ORU_HAVE_RCP
  const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
#else
  // Same precision class as the x86 estimate (12 bits): the refinement below does the rest.
  const float r = static_cast<float>(1.0 / static_cast<double>(a));
#endif
  // The step roughly squares the relative error: for a = 4 and an estimate of 0.2501 it gives
  // 0.5002 - 0.25020004 = 0.24999996.
  return 2.0f * r - (r * r) * a;
}

namespace {

// The constant is -log2(e), so this is e^-q. Callers pass q = t * t / sigma2 without a factor of
// one half, so at a distance of two sigma the weight is e^-4, about 0.018.
inline float gaussWeight(float q) { return math::fastExp2(-1.442695f * q); }

// Start of the column holding x. floor rounds down for negative x too: x = -1 with w = 64 gives
// -64.
inline float floorDivF(int32_t x, float w) { return std::floor(static_cast<float>(x) / w) * w; }

// The centre lies midway between the first and last pixel, while half is half the full width, so
// the limits fall between pixels. With W = 64 and start 0, centre is 31.5 and half is 32: pixels 0
// to 63 are inside, -1 and 64 are not.
struct Column {
  float start, centre, half;
  bool contains(int32_t u) const { return std::fabs(static_cast<float>(u) - centre) < half; }
  bool leftOf(int32_t u) const { return static_cast<float>(u) - centre <= -half; }
};

inline void writeResult(float* out, const float e[4], float s) {
  const float r = reciprocalEstimate(s);
  out[0] = e[0] * r;
  out[1] = e[1] * r;
  out[2] = e[2] * r;
  out[3] = 1.0f;
}

// The padded Gaussian with whole-numbered columns: a tap's weight depends on its offset and the
// level's place in its column alone, so the weights and their sums are worked out once per level
// and reused for every column, each in the order the direct loop takes them (bit for bit the same);
// only the taps inside the column are visited. Gives false where that does not hold.
bool paddedBlurRow(bool left, float W, float sigma2, float reach, int32_t d0, const float* src, int32_t srcX0,
                   int32_t srcX1, float* dst, int32_t x0, int32_t x1) {
  // W of at least 2 keeps the later division by W - 1 away from zero. The negated comparisons also
  // turn away NaN.
  if (!(W >= 2.0f && W <= 4096.0f) || W != std::floor(W) || !(reach < 65536.0f)) return false;
  constexpr int32_t kExact = 1 << 23;  // positions and column starts exact in float
  if (x0 <= -kExact || x1 >= kExact || srcX0 <= -kExact || srcX1 >= kExact) return false;
  const int32_t wi = static_cast<int32_t>(W);
  // The column start is taken as the direct loop takes it; far from the origin the float quotient
  // can round into the next column, and such a row keeps the direct loop.
  for (int32_t x = x0; x < x1; ++x) {
    const int32_t level = x - static_cast<int32_t>(floorDivF(x, W));
    if (level < 0 || level >= wi) return false;
  }
  int32_t dEnd = d0;
  while (static_cast<float>(dEnd) < reach) ++dEnd;
  const int32_t taps = dEnd - d0;
  struct Table {
    float W = 0.0f, sigma2 = 0.0f, reach = 0.0f;
    std::vector<float> weights, sums;
  };
  // Each thread keeps its own table, so no lock is needed, and rebuilds it when width or sigma
  // changes. d0 is not part of the key because it follows from reach.
  thread_local Table table;
  if (table.W != W || table.sigma2 != sigma2 || table.reach != reach || table.sums.size() != size_t(wi)) {
    table.W = W, table.sigma2 = sigma2, table.reach = reach;
    table.weights.assign(size_t(wi) * size_t(std::max(taps, 0)), 0.0f);
    table.sums.assign(size_t(wi), 0.0f);
    for (int32_t level = 0; level < wi; ++level) {
      const float v = static_cast<float>(level) / (W - 1.0f);
      float S = 0.0f;
      for (int32_t d = d0; d < dEnd; ++d) {
        // The Gaussian's centre shifts with the level: the first pixel of a column (v = 0) has its
        // peak at d = -1, the last (v = 1) at d = 0.
        const float t = static_cast<float>(d) + 1.0f - v;
        const float w = gaussWeight(t * t / sigma2);
        table.weights[size_t(level) * size_t(taps) + size_t(d - d0)] = w;
        S += w;
      }
      table.sums[size_t(level)] = S;
    }
  }
  for (int32_t x = x0; x < x1; ++x) {
    const float s = floorDivF(x, W);
    const int32_t start = static_cast<int32_t>(s);
    const int32_t level = x - start;
    const float v = (static_cast<float>(x) - s) / (W - 1.0f);
    const float* w = table.weights.data() + size_t(level) * size_t(taps);
    float e[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Only taps in the column and in the source range are visited, but the stored sum covers them
    // all. For W = 64, sigma = 20 and x = 70, offsets run from -40 to 39 and taps 64 to 109 are
    // visited: 46 of 80.
    const int32_t uFirst = std::max({start, x + d0, srcX0}), uLast = std::min({start + wi, x + dEnd, srcX1});
    for (int32_t u = uFirst; u < uLast; ++u) {
      const int32_t d = u - x;
      // For the left variant, pixels to the right (d >= 1) get 0, the pixel itself gets v, and
      // pixels to the left get 1. The divisor keeps the unscaled weights, so this lowers the
      // result rather than renormalising it.
      const float f = left ? std::clamp(v - static_cast<float>(d), 0.0f, 1.0f) : 1.0f;
      const float wf = w[d - d0] * f;
      const float* p = src + static_cast<std::ptrdiff_t>(u - srcX0) * 4;
      for (int k = 0; k < 4; ++k) e[k] += wf * p[k];
    }
    writeResult(dst + static_cast<std::ptrdiff_t>(x - x0) * 4, e, table.sums[size_t(level)]);
  }
  return true;
}

}  // namespace

// Rounds x0 down and x1 up to multiples of the whole column width; negating twice turns the floor
// into a ceiling. With a width of 64, the range 70 to 130 becomes 64 to 192. The width is at least
// 1, which avoids a division by zero.
void columnBlurInputSpan(float histogramWidth, int32_t x0, int32_t x1, int32_t& srcX0, int32_t& srcX1) {
  const int32_t wi = std::max(1, static_cast<int32_t>(histogramWidth));
  auto floorDiv = [](int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  srcX0 = floorDiv(x0, wi) * wi;
  srcX1 = -floorDiv(-x1, wi) * wi;
}

// src begins at pixel srcX0 and dst at pixel x0. An unknown mode returns false with dst untouched.
bool columnBlurRow(int32_t mode, bool left, float W, float sigma, const float* src, int32_t srcX0, int32_t srcX1,
                   float* dst, int32_t x0, int32_t x1) {
  if (mode < 0 || mode > 2) return false;
  auto pixel = [&](int32_t u) { return src + static_cast<std::ptrdiff_t>(u - srcX0) * 4; };
  auto readable = [&](int32_t u) { return u >= srcX0 && u < srcX1; };

  if (mode == static_cast<int32_t>(ColumnBlurMode::Box)) {
    const int32_t wi = std::max(1, static_cast<int32_t>(W));
    const int32_t r = static_cast<int32_t>(sigma);
    for (int32_t x = x0; x < x1; ++x) {
      float* out = dst + static_cast<std::ptrdiff_t>(x - x0) * 4;
      const int32_t c = x / wi;
      const int32_t lo = std::max(c * wi, x - r);
      const int32_t hi = std::min(c * wi + wi - 1, x + r);
      float e[3] = {0.0f, 0.0f, 0.0f};
      // An empty window, as from a negative radius, gives opaque black.
      if (hi < lo) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        continue;
      }
      for (int32_t u = lo; u <= hi; ++u) {
        if ((left && u > x) || !readable(u)) continue;
        const float* p = pixel(u);
        e[0] += p[0];
        e[1] += p[1];
        e[2] += p[2];
      }
      // The divisor counts the whole window inside the column, including taps skipped above. With
      // W = 64, x = 30 and radius 10 the window is 20 to 40: the left variant sums 11 pixels but
      // still divides by 21.
      const float n = static_cast<float>(hi - lo + 1);
      out[0] = e[0] / n;
      out[1] = e[1] / n;
      out[2] = e[2] / n;
      out[3] = 1.0f;
    }
    return true;
  }

  const float sigma2 = sigma * sigma;
  const float reach = 2.0f * sigma;
  const int32_t d0 = static_cast<int32_t>(std::floor(0.5f - reach));
  // paddedBlurRow makes all its refusals before its first write, so the direct loop can start on
  // an untouched row.
  if (mode == static_cast<int32_t>(ColumnBlurMode::GaussianPadded) &&
      paddedBlurRow(left, W, sigma2, reach, d0, src, srcX0, srcX1, dst, x0, x1))
    return true;
  for (int32_t x = x0; x < x1; ++x) {
    const float s = floorDivF(x, W);
    const Column col{s, s + (W - 1.0f) / 2.0f, W / 2.0f};
    const float v = (static_cast<float>(x) - s) / (W - 1.0f);
    int32_t u = x + d0;
    int32_t d = d0;
    float S = 0.0f;
    float e[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (mode == static_cast<int32_t>(ColumnBlurMode::GaussianPadded)) {
      // Taps left of the column count in the weight sum as zero padding.
      for (; col.leftOf(u); ++u, ++d) {
        const float t = static_cast<float>(d) + 1.0f - v;
        S += gaussWeight(t * t / sigma2);
      }
      for (; static_cast<float>(d) < reach; ++u, ++d) {
        const float t = static_cast<float>(d) + 1.0f - v;
        const float w = gaussWeight(t * t / sigma2);
        if (col.contains(u) && readable(u)) {
          const float f = left ? std::clamp(v - static_cast<float>(d), 0.0f, 1.0f) : 1.0f;
          const float wf = w * f;
          const float* p = pixel(u);
          for (int k = 0; k < 4; ++k) e[k] += wf * p[k];
        }
        // Taps beyond the column's right end add to the sum as well, so the result fades towards
        // both edges of a column.
        S += w;
      }
    } else {
      for (; col.leftOf(u); ++u, ++d) {
      }
      // Here the Gaussian is centred on the pixel itself, and the extra 0.5 makes the range
      // symmetric: sigma = 20 gives -40 to 40. Only visited taps enter the sum, so without the
      // left factor a constant row keeps its value apart from rounding.
      for (; static_cast<float>(d) < reach + 0.5f; ++u, ++d) {
        if (!col.contains(u) || !readable(u)) continue;
        const float df = static_cast<float>(d);
        const float w = gaussWeight(df * df / sigma2);
        const float f = left ? std::clamp(v - df, 0.0f, 1.0f) : 1.0f;
        const float wf = w * f;
        const float* p = pixel(u);
        for (int k = 0; k < 4; ++k) e[k] += wf * p[k];
        S += w;
      }
    }
    writeResult(dst + static_cast<std::ptrdiff_t>(x - x0) * 4, e, S);
  }
  return true;
}

void columnIdentityScaleRow(float columnWidth, const float* src, float* dst, int32_t x0, int32_t x1) {
  const float inv = 1.0f / columnWidth;
  for (int32_t x = x0; x < x1; ++x) {
    const float c = (static_cast<float>(x) + 0.5f) * inv;
    // The pixel centre's fractional position in its column: for a width of 64, k rises from 0.5 /
    // 64 at the first pixel to 63.5 / 64 at the last, then starts again.
    const float k = c - std::floor(c);
    const float* p = src + static_cast<std::ptrdiff_t>(x - x0) * 4;
    float* o = dst + static_cast<std::ptrdiff_t>(x - x0) * 4;
    o[0] = p[0] * k;
    o[1] = p[1] * k;
    o[2] = p[2] * k;
    o[3] = 1.0f;
  }
}

void divideRow(const float* n, const float* d, float* dst, int32_t count) {
  for (int32_t i = 0; i < count * 4; ++i) {
    // The small offset makes 0 / 0 come out as 0. All four channels are divided, so an alpha of 1
    // over 1 ends just below 1.
    const float q = n[i] / (d[i] + 0.00001f);
    // Limits the quotient to 0 to 1; NaN fails both comparisons and becomes 0.
    dst[i] = q >= 1.0f ? 1.0f : (q >= 0.0f ? q : 0.0f);
  }
}

}  // namespace oru::filtering
