#pragma once

// Eight floats side by side in GCC vector types, for kernels that have an AVX2 variant. Each helper
// does the scalar operation of the same name in every lane, in the same order, so a lane rounds
// exactly as the scalar pixel does. The helpers are always inlined into the AVX2 function that uses
// them; include this header only from a kernel's source file, which is compiled with -Wno-psabi
// (the eight-lane values never cross a call).

#include "filters/ChannelShuffles.h"
#include "math/FastMath.h"
#include "math/IntrinsicsSupport.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace oru::filtering::lanes {

typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));

// Always inlined and compiled for the registers of the function that uses them; only `gather` and
// `any` need to be called from an AVX2 function directly.
#define ORU_LANES [[gnu::always_inline]] inline

// Whether the eight-lane kernels may run: the processor has AVX2 and no lower level is forced.
bool eightLanes();

ORU_LANES F8 splat(float v) { return F8{v, v, v, v, v, v, v, v}; }

ORU_LANES F8 load(const float* p) {
  F8 r;
  std::memcpy(&r, p, sizeof r);
  return r;
}

ORU_LANES void store(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }

ORU_LANES F8 absOf(F8 v) { return reinterpret_cast<F8>(reinterpret_cast<U8>(v) & 0x7FFFFFFFu); }

// std::min and std::max, NaN handling included.
ORU_LANES F8 minOf(F8 a, F8 b) { return b < a ? b : a; }
ORU_LANES F8 maxOf(F8 a, F8 b) { return a < b ? b : a; }

// Whether any lane of a comparison's mask is set (one movemask, not a reduction lane by lane); like
// `gather`, only for AVX2 functions.
[[gnu::target("avx2"), gnu::always_inline]] inline bool any(I8 m) {
  return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) != 0;
}

[[gnu::target("avx2"), gnu::always_inline]] inline F8 gather(const float* base, I8 index) {
  if (math::kSlowGathers) {
    F8 r;
    for (int i = 0; i < 8; ++i) r[i] = base[index[i]];
    return r;
  }
  return reinterpret_cast<F8>(_mm256_i32gather_ps(base, reinterpret_cast<__m256i>(index), 4));
}

// Eight interleaved RGB 16-bit pixels (48 contiguous bytes) as three float lanes, unscaled (every
// 16-bit value converts to float exactly); like `gather`, only for AVX2 functions.
[[gnu::target("avx2"), gnu::always_inline]] inline void rgb16Eight(const uint16_t* p, F8& r, F8& g, F8& b) {
  __m128i words[3];
  word16Channels<3>(p, words);
  F8* out[3] = {&r, &g, &b};
  for (int c = 0; c < 3; ++c) *out[c] = reinterpret_cast<F8>(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(words[c])));
}

ORU_LANES F8 log2Polynomial(F8 x) {
  const U8 b = reinterpret_cast<U8>(x);
  const F8 m = reinterpret_cast<F8>((b & 0x807FFFFFu) + 0x3F800000u);
  const F8 e = __builtin_convertvector(reinterpret_cast<I8>((b >> 23) & 0xFFu) - 128, F8);
  const F8 p = (((0.66381276f - m * 0.08329503f) * m - 2.1817007f) * m + 4.147838f) * m - 1.5466553f;
  return p + e;
}

ORU_LANES F8 fastExp2(F8 z) {
  const I8 ok = z >= -127.0f;
  const U8 u = reinterpret_cast<U8>(__builtin_convertvector(z * 8388608.0f + 1065353216.0f, I8));
  const I8 index = reinterpret_cast<I8>((u >> 11) & 0xFFFu);
  const uint32_t* table = math::exp2MantissaTable();
  U8 mantissa;
  for (int i = 0; i < 8; ++i) mantissa[i] = table[index[i]];
  return ok ? reinterpret_cast<F8>((u & 0xFF800000u) | mantissa) : splat(0.0f);
}

ORU_LANES F8 fastPow(F8 a, F8 b) {
  const F8 normal = fastExp2(log2Polynomial(a) * b);
  const F8 special = (b == 0.0f) | (b != b) ? splat(1.0f) : splat(0.0f);
  return (a == 0.0f) | (a != a) ? special : normal;
}

}  // namespace oru::filtering::lanes
