#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Single-precision approximations used by the image kernels instead of logf, expf and powf. Their
// results are part of the pictures, so the constants and the order of evaluation are fixed: a kernel
// that needs the same curve as another must call these, never a library function.
namespace oru::math {

constexpr int kExp2MantissaTableSize = 4096;

namespace detail {
extern uint32_t gExp2MantissaTable[kExp2MantissaTableSize];

// x = m * 2^(e+1) with m in [1, 2) (sign kept in m); p(m) is about log2(m) + 1.
inline float log2Polynomial(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const float m = std::bit_cast<float>((b & 0x807FFFFFu) + 0x3F800000u);
  const float e = static_cast<float>(static_cast<int>((b >> 23) & 0xFFu) - 128);
  const float p = (((0.66381276f - m * 0.08329503f) * m - 2.1817007f) * m + 4.147838f) * m - 1.5466553f;
  return p + e;
}
}  // namespace detail

// Fills the shared table: entry i holds the mantissa field of powf(2, (i + 0.5) / 4096). It runs
// during static initialisation of the library; calling it again rewrites the same values.
void buildExp2MantissaTable();

// The shared 4096-entry table (read-only after start-up).
inline const uint32_t* exp2MantissaTable() { return detail::gExp2MantissaTable; }

// Approximate log2(x); log2(1) comes out as a tiny negative number. No special cases.
inline float fastLog2(float x) { return detail::log2Polynomial(x); }

// Approximate natural logarithm. 0, negatives, infinities and NaN give whatever the bit arithmetic gives.
inline float fastLog(float x) { return detail::log2Polynomial(x) * 0.6931472f; }

// Approximate 2^z; 0 below -127 and for NaN. Arguments of 128 and above are not supported.
inline float fastExp2(float z) {
  if (!(z >= -127.0f)) return 0.0f;
  const int32_t d = static_cast<int32_t>(z * 8388608.0f + 1065353216.0f);
  const uint32_t u = static_cast<uint32_t>(d);
  return std::bit_cast<float>((u & 0xFF800000u) | detail::gExp2MantissaTable[(u >> 11) & 0xFFFu]);
}

// Approximate a^b for a >= 0. A base of 0 (or NaN) gives 1 for an exponent of 0 (or NaN), else 0.
inline float fastPow(float a, float b) {
  if (a == 0.0f || std::isnan(a)) return (b == 0.0f || std::isnan(b)) ? 1.0f : 0.0f;
  return fastExp2(detail::log2Polynomial(a) * b);
}

// Bell-shaped tone weights in [0, 1].
inline float shadowWeight(float v) { return fastExp2((v * v) * -17.31234f); }
inline float highlightWeight(float v) { return fastExp2(((v - 1.0f) * (v - 1.0f)) * -17.31234f); }
inline float midtoneWeight(float v, float k) { return fastExp2((((v - 0.5f) * (v - 0.5f)) * k) * 1.442695f); }
// Hues in degrees; the distance is taken around the hue circle.
inline float hueWeight(float h1, float h2) {
  const float hi = h1 > h2 ? h1 : h2;
  const float lo = h1 > h2 ? h2 : h1;
  const float a = (360.0f - hi) + lo;
  const float b = hi - lo;
  const float d = a < b ? a : b;
  return fastExp2((d * d) * -0.001167229f);
}

// Position hash of a pixel, split so that row loops compute the row part once.
inline uint32_t rowHash(int y) {
  const uint32_t h = static_cast<uint32_t>(y) * 1025u;
  return h ^ (h >> 6);
}
inline uint32_t pixelHashInRow(uint32_t rowHashValue, int x) {
  uint32_t h = (rowHashValue + static_cast<uint32_t>(x)) * 1025u;
  h ^= h >> 6;
  h *= 9u;
  h ^= h >> 11;
  return h * 32769u;
}
// The same pixel of the same image always gets the same hash, whatever the tiling.
inline uint32_t pixelHash(int x, int y) { return pixelHashInRow(rowHash(y), x); }

// Sum of three uniform 10-bit values drawn from a hash: 0 to 3069.
inline uint32_t ditherSum(uint32_t h) {
  const uint32_t g1 = h * 1664525u + 1013904223u;
  const uint32_t g2 = g1 * 1664525u + 1013904223u;
  return (h & 1023u) + (g1 & 1023u) + (g2 & 1023u);
}
// Zero-centred dither noise in [-0.0066665, +0.0066665].
inline float ditherNoise(uint32_t h) { return static_cast<float>(ditherSum(h)) * 4.344412e-06f - 0.0066665f; }

}  // namespace oru::math
