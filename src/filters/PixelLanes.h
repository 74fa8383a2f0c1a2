#pragma once
// Eight pixels moved between interleaved float samples and planes of R, G and B in AVX2 registers,
// for kernels that compute eight pixels side by side. Callers check for AVX2 before calling.

#include <immintrin.h>

namespace oru::filtering::lanes {

typedef float F8 __attribute__((vector_size(32)));

// Eight interleaved pixels of C (3 or 4) floats as planes of their first three samples, and planes as
// eight interleaved RGB or RGBA pixels: data movement only, the values pass unchanged.
template <int C>
[[gnu::target("avx2"), gnu::always_inline]] inline void splitPixels8(const float* in, F8& r, F8& g, F8& b) {
  if constexpr (C == 3) {
    // Each plane's samples sit at distinct places of the three loads: blend, then put in order.
    const __m256 v0 = _mm256_loadu_ps(in), v1 = _mm256_loadu_ps(in + 8), v2 = _mm256_loadu_ps(in + 16);
    const __m256 xr = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24);
    const __m256 xg = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x24), v2, 0x49);
    const __m256 xb = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x49), v2, 0x92);
    r = reinterpret_cast<F8>(_mm256_permutevar8x32_ps(xr, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5)));
    g = reinterpret_cast<F8>(_mm256_permutevar8x32_ps(xg, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6)));
    b = reinterpret_cast<F8>(_mm256_permutevar8x32_ps(xb, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7)));
  } else {
    const __m256 a0 = _mm256_loadu_ps(in), a1 = _mm256_loadu_ps(in + 8), a2 = _mm256_loadu_ps(in + 16),
                 a3 = _mm256_loadu_ps(in + 24);
    const __m256 b0 = _mm256_permute2f128_ps(a0, a2, 0x20), b1 = _mm256_permute2f128_ps(a0, a2, 0x31),
                 b2 = _mm256_permute2f128_ps(a1, a3, 0x20), b3 = _mm256_permute2f128_ps(a1, a3, 0x31);
    const __m256 t0 = _mm256_unpacklo_ps(b0, b1), t1 = _mm256_unpackhi_ps(b0, b1), t2 = _mm256_unpacklo_ps(b2, b3),
                 t3 = _mm256_unpackhi_ps(b2, b3);
    r = reinterpret_cast<F8>(_mm256_shuffle_ps(t0, t2, 0x44));
    g = reinterpret_cast<F8>(_mm256_shuffle_ps(t0, t2, 0xEE));
    b = reinterpret_cast<F8>(_mm256_shuffle_ps(t1, t3, 0x44));
  }
}

[[gnu::target("avx2"), gnu::always_inline]] inline void joinRgba8(float* out, F8 r, F8 g, F8 b, F8 a) {
  const __m256 R = reinterpret_cast<__m256>(r), G = reinterpret_cast<__m256>(g), B = reinterpret_cast<__m256>(b),
               A = reinterpret_cast<__m256>(a);
  const __m256 t0 = _mm256_unpacklo_ps(R, G), t1 = _mm256_unpackhi_ps(R, G), t2 = _mm256_unpacklo_ps(B, A),
               t3 = _mm256_unpackhi_ps(B, A);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE),
               u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  _mm256_storeu_ps(out, _mm256_permute2f128_ps(u0, u1, 0x20));
  _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(u2, u3, 0x20));
  _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(u0, u1, 0x31));
  _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(u2, u3, 0x31));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void joinRgb8(float* out, F8 r, F8 g, F8 b)
{
  // Each plane is put in the order of the places its samples take in the three stores, then blended.
  const __m256 R = _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(r), _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  const __m256 G = _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(g), _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
  const __m256 B = _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(b), _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
  _mm256_storeu_ps(out, _mm256_blend_ps(_mm256_blend_ps(R, G, 0x92), B, 0x24));
  _mm256_storeu_ps(out + 8, _mm256_blend_ps(_mm256_blend_ps(R, G, 0x24), B, 0x49));
  _mm256_storeu_ps(out + 16, _mm256_blend_ps(_mm256_blend_ps(R, G, 0x49), B, 0x92));
}

}  // namespace oru::filtering::lanes
