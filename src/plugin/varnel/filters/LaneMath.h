#pragma once

// Pixels side by side in GCC vector types. Every operation is the one the scalar code does
// (math/FastMath.h), in the same order, so each lane rounds exactly as the scalar pixel does.

#include <cstdint>

#include "math/FastMath.h"

namespace oru::varnel::lanes {

// Four lanes everywhere; eight where the processor has AVX2 and sixteen where it has AVX-512 (the
// same code in wider registers). The helpers are templates inlined into the loop that uses them, so
// they are compiled for its registers: sixteen lanes only inside AVX-512 functions.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));
typedef uint32_t U16 __attribute__((vector_size(64)));

template <class F>
struct Lanes;
template <>
struct Lanes<F4> {
  using I = I4;
  using U = U4;
  static constexpr int N = 4;
};
template <>
struct Lanes<F8> {
  using I = I8;
  using U = U8;
  static constexpr int N = 8;
};
template <>
struct Lanes<F16> {
  using I = I16;
  using U = U16;
  static constexpr int N = 16;
};
template <class F>
using IOf = typename Lanes<F>::I;
template <class F>
using UOf = typename Lanes<F>::U;

// The helpers are always inlined, so each is compiled for the registers of the loop that uses it.
#define ORU_LANES template <class F> [[gnu::always_inline]] inline

ORU_LANES F splat(float v) {
  F r;
  for (int i = 0; i < Lanes<F>::N; ++i) r[i] = v;
  return r;
}
ORU_LANES IOf<F> laneIndex(int first) {
  IOf<F> r;
  for (int i = 0; i < Lanes<F>::N; ++i) r[i] = first + i;
  return r;
}
// Every lane's mask set.
ORU_LANES bool all(IOf<F> m) {
  int32_t r = -1;
  for (int i = 0; i < Lanes<F>::N; ++i) r &= m[i];
  return r != 0;
}
// Sixteen lanes: halved twice before the lanes are read, since a reduction lane by lane over all sixteen
// made the compiler work out the comparisons feeding it lane by lane too.
template <>
[[gnu::always_inline]] inline bool all<F16>(I16 m) {
  const I8 h = __builtin_shufflevector(m, m, 0, 1, 2, 3, 4, 5, 6, 7) &
               __builtin_shufflevector(m, m, 8, 9, 10, 11, 12, 13, 14, 15);
  const I4 q = __builtin_shufflevector(h, h, 0, 1, 2, 3) & __builtin_shufflevector(h, h, 4, 5, 6, 7);
  return (q[0] & q[1] & q[2] & q[3]) != 0;
}
// std::max and std::min, NaN handling included.
ORU_LANES F maxOf(F a, F b) { return a < b ? b : a; }
ORU_LANES F minOf(F a, F b) { return b < a ? b : a; }
ORU_LANES F absOf(F v) { return reinterpret_cast<F>(reinterpret_cast<UOf<F>>(v) & 0x7FFFFFFFu); }

ORU_LANES F clamp01(F v) { return v >= 1.0f ? splat<F>(1.0f) : (v >= 0.0f ? v : splat<F>(0.0f)); }
ORU_LANES F clampK(F v) { return v >= 0.003921568f ? minOf(v, splat<F>(0.99607843f)) : splat<F>(0.003921568f); }
ORU_LANES F clampL(F v) { return v >= 2e-05f ? minOf(v, splat<F>(1.0f)) : splat<F>(2e-05f); }
ORU_LANES F clamp2(F v) { return v >= 0.0f ? minOf(v, splat<F>(2.0f)) : splat<F>(0.0f); }
ORU_LANES F clamp8(F v) { return v >= 0.125f ? minOf(v, splat<F>(8.0f)) : splat<F>(0.125f); }

// Table reads, one per lane. Eight lanes run only in AVX2 code, where one gather replaces eight
// extract, load and insert sequences.
[[gnu::always_inline]] inline U4 lookup(const uint32_t* table, I4 index) {
  U4 r;
  for (int i = 0; i < 4; ++i) r[i] = table[index[i]];
  return r;
}
[[gnu::always_inline]] inline F4 lookup(const float* table, I4 index) {
  F4 r;
  for (int i = 0; i < 4; ++i) r[i] = table[index[i]];
  return r;
}
#if defined(__x86_64__)
// The helpers serve the four-lane loop of plain SSE2 code too, so they carry no AVX2 target of their
// own, and the gather intrinsics would not inline into them: the instruction is written out instead.
[[gnu::always_inline]] inline U8 lookup(const uint32_t* table, I8 index) {
  U8 r;
  I8 mask = {-1, -1, -1, -1, -1, -1, -1, -1};
  asm("vpgatherdd %[mask], (%[base], %[index], 4), %[r]"
      : [r] "=&x"(r), [mask] "+&x"(mask)
      : [base] "r"(table), [index] "x"(index)
      : "memory");
  return r;
}
[[gnu::always_inline]] inline F8 lookup(const float* table, I8 index) {
  return reinterpret_cast<F8>(lookup(reinterpret_cast<const uint32_t*>(table), index));
}
// Sixteen lanes run only in AVX-512 code; written out for the same reason.
[[gnu::always_inline]] inline U16 lookup(const uint32_t* table, I16 index) {
  U16 r;
  uint16_t mask;
  asm("kxnorw %[mask], %[mask], %[mask]\n\t"
      "vpgatherdd (%[base], %[index], 4), %[r]%{%[mask]%}"
      : [r] "=&v"(r), [mask] "=&Yk"(mask)
      : [base] "r"(table), [index] "v"(index)
      : "memory");
  return r;
}
[[gnu::always_inline]] inline F16 lookup(const float* table, I16 index) {
  return reinterpret_cast<F16>(lookup(reinterpret_cast<const uint32_t*>(table), index));
}
#else
[[gnu::always_inline]] inline U8 lookup(const uint32_t* table, I8 index) {
  U8 r;
  for (int i = 0; i < 8; ++i) r[i] = table[index[i]];
  return r;
}
[[gnu::always_inline]] inline F8 lookup(const float* table, I8 index) {
  F8 r;
  for (int i = 0; i < 8; ++i) r[i] = table[index[i]];
  return r;
}
#endif

ORU_LANES F log2Polynomial(F x) {
  const UOf<F> b = reinterpret_cast<UOf<F>>(x);
  const F m = reinterpret_cast<F>((b & 0x807FFFFFu) + 0x3F800000u);
  const F e = __builtin_convertvector(reinterpret_cast<IOf<F>>((b >> 23) & 0xFFu) - 128, F);
  const F p = (((0.66381276f - m * 0.08329503f) * m - 2.1817007f) * m + 4.147838f) * m - 1.5466553f;
  return p + e;
}

ORU_LANES F fastLog(F x) { return log2Polynomial(x) * 0.6931472f; }

ORU_LANES F fastExp2(F z) {
  const IOf<F> ok = z >= -127.0f;
  const UOf<F> u = reinterpret_cast<UOf<F>>(__builtin_convertvector(z * 8388608.0f + 1065353216.0f, IOf<F>));
  const IOf<F> index = reinterpret_cast<IOf<F>>((u >> 11) & 0xFFFu);
  const UOf<F> mantissa = lookup(math::exp2MantissaTable(), index);
  return ok ? reinterpret_cast<F>((u & 0xFF800000u) | mantissa) : splat<F>(0.0f);
}

// Zero or NaN, by the bits: the magnitude less one, unsigned, wraps for zero and lies above infinity's
// for NaN. Two float comparisons joined by | are what GCC 12 works out lane by lane in sixteen lanes.
ORU_LANES IOf<F> zeroOrNaN(F v) {
  const UOf<F> magnitude = reinterpret_cast<UOf<F>>(v) & 0x7FFFFFFFu;
  return reinterpret_cast<IOf<F>>(magnitude - 1u >= 0x7F800000u);
}

ORU_LANES F fastPow(F a, F b) {
  const F normal = fastExp2(log2Polynomial(a) * b);
  const F special = zeroOrNaN(b) ? splat<F>(1.0f) : splat<F>(0.0f);
  return zeroOrNaN(a) ? special : normal;
}

#undef ORU_LANES

}  // namespace oru::varnel::lanes
