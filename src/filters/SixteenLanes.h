#pragma once

// Sixteen floats side by side in AVX-512 registers, for kernels that have a sixteen-lane variant:
// the eight-lane helpers of EightLanes.h that such kernels need, written with intrinsics (GCC's
// generic vectors of sixteen lanes come apart lane by lane in helpers compiled without AVX-512).
// Each does the scalar operations in the same order, so a lane rounds as the scalar pixel does.
// Only for functions compiled for ORU_LANES16_TARGET, after sixteenLanes() said yes.

#include "math/FastMath.h"

#include <immintrin.h>

#include <cstdint>

#define ORU_LANES16_TARGET "avx2,avx512f,avx512vl,avx512dq,avx512bw"

namespace oru::filtering::lanes {

// Whether the processor has the AVX-512 subsets of ORU_LANES16_TARGET, the eight-lane kernels may
// run and no narrower group is asked for.
bool sixteenLanes();
// The widest lane group the kernels with sixteen-lane variants may use (16 or 8). Every width gives
// the same result; tests compare them.
void limitLaneGroups(int lanes);

// Word indices that pick channel c of sixteen packed RGB pixels out of two registers of samples.
struct Rgb16Picks {
  alignas(64) uint16_t at[3][32];
  constexpr Rgb16Picks() : at{} {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 32; ++k) at[c][k] = uint16_t(k < 16 ? 3 * k + c : 0);
  }
};
inline constexpr Rgb16Picks kRgb16Picks{};

// R, G and B of sixteen packed 16-bit RGB pixels (48 samples at p, no more read), as floats times
// `scale`: picked out of the samples by word permutes.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline void rgb16Sixteen(const uint16_t* p, __m512 scale,
                                                                               __m512& r, __m512& g, __m512& b) {
  const __m512i lo = _mm512_loadu_si512(p), hi = _mm512_maskz_loadu_epi16(0xFFFF, p + 32);
  __m512* out[3] = {&r, &g, &b};
  for (int c = 0; c < 3; ++c) {
    const __m256i words =
        _mm512_castsi512_si256(_mm512_permutex2var_epi16(lo, _mm512_load_si512(kRgb16Picks.at[c]), hi));
    *out[c] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(words)), scale);
  }
}

// The luma 0.299 R + 0.587 G + 0.114 B, summed in that order.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 lumaSixteen(__m512 r, __m512 g, __m512 b) {
  return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(0.299f), r), _mm512_mul_ps(_mm512_set1_ps(0.587f), g)),
                       _mm512_mul_ps(_mm512_set1_ps(0.114f), b));
}

// absOf: the sign bit cleared.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 absSixteen(__m512 v) {
  return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7FFFFFFF)));
}

// fastExp2, log2Polynomial and fastPow (the mantissa table read by one gather).
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 exp2Sixteen(__m512 z) {
  const __mmask16 ok = _mm512_cmp_ps_mask(z, _mm512_set1_ps(-127.0f), _CMP_GE_OQ);
  const __m512i u = _mm512_cvttps_epi32(
      _mm512_add_ps(_mm512_mul_ps(z, _mm512_set1_ps(8388608.0f)), _mm512_set1_ps(1065353216.0f)));
  const __m512i index = _mm512_and_si512(_mm512_srli_epi32(u, 11), _mm512_set1_epi32(0xFFF));
  const __m512i mantissa = _mm512_i32gather_epi32(index, math::exp2MantissaTable(), 4);
  const __m512i bits = _mm512_or_si512(_mm512_and_si512(u, _mm512_set1_epi32(int32_t(0xFF800000u))), mantissa);
  return _mm512_maskz_mov_ps(ok, _mm512_castsi512_ps(bits));
}

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 log2Sixteen(__m512 x) {
  const __m512i b = _mm512_castps_si512(x);
  const __m512 m = _mm512_castsi512_ps(
      _mm512_add_epi32(_mm512_and_si512(b, _mm512_set1_epi32(int32_t(0x807FFFFFu))), _mm512_set1_epi32(0x3F800000)));
  const __m512 e = _mm512_cvtepi32_ps(
      _mm512_sub_epi32(_mm512_and_si512(_mm512_srli_epi32(b, 23), _mm512_set1_epi32(0xFF)), _mm512_set1_epi32(128)));
  // (((0.66381276 - m 0.08329503) m - 2.1817007) m + 4.147838) m - 1.5466553
  __m512 p = _mm512_sub_ps(_mm512_set1_ps(0.66381276f), _mm512_mul_ps(m, _mm512_set1_ps(0.08329503f)));
  p = _mm512_sub_ps(_mm512_mul_ps(p, m), _mm512_set1_ps(2.1817007f));
  p = _mm512_add_ps(_mm512_mul_ps(p, m), _mm512_set1_ps(4.147838f));
  p = _mm512_sub_ps(_mm512_mul_ps(p, m), _mm512_set1_ps(1.5466553f));
  return _mm512_add_ps(p, e);
}

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 powSixteen(__m512 a, __m512 b) {
  const __m512 normal = exp2Sixteen(_mm512_mul_ps(log2Sixteen(a), b));
  const __mmask16 bOne = _mm512_cmp_ps_mask(b, _mm512_setzero_ps(), _CMP_EQ_OQ) | _mm512_cmp_ps_mask(b, b, _CMP_UNORD_Q);
  const __m512 special = _mm512_maskz_mov_ps(bOne, _mm512_set1_ps(1.0f));
  const __mmask16 aSpecial =
      _mm512_cmp_ps_mask(a, _mm512_setzero_ps(), _CMP_EQ_OQ) | _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q);
  return _mm512_mask_blend_ps(aSpecial, normal, special);
}

}  // namespace oru::filtering::lanes
