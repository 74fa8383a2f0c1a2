#include "filters/Gradfix.h"

#include "assert/Assert.h"
#include "imaging/PixelFormatConvert.h"
#include "filters/EightLanes.h"
#include "filters/ThreadScratch.h"
#include "filters/SixteenLanes.h"
#include "math/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace oru::filtering {

int32_t gradfixMargin(float deltaT, float numberOfTimesteps) {
  return std::max(5, static_cast<int32_t>(deltaT * numberOfTimesteps));
}

math::Recti gradfixInputRect(float deltaT, float numberOfTimesteps, math::Vec2i size, math::Recti dst) {
  const int32_t m = gradfixMargin(deltaT, numberOfTimesteps);
  return math::Recti(math::Vec2i(std::max(0, dst.mins.x - m), std::max(0, dst.mins.y - m)),
                     math::Vec2i(std::min(size.x, dst.maxs.x + m), std::min(size.y, dst.maxs.y + m)));
}

namespace {

// The sweeps are written once for a lane type V: float, or eight floats where the processor has AVX2.
// Each lane gets the scalar operations in the scalar order, so both give the same values.
#define ORU_GRADFIX_INLINE [[gnu::always_inline]] inline

template <class V>
ORU_GRADFIX_INLINE V load(const float* p) {
  if constexpr (std::is_same_v<V, float>) {
    return *p;
  } else {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
}
template <class V>
ORU_GRADFIX_INLINE void store(float* p, V v) {
  if constexpr (std::is_same_v<V, float>)
    *p = v;
  else
    std::memcpy(p, &v, sizeof v);
}
template <class V>
ORU_GRADFIX_INLINE V splat(float v) {
  if constexpr (std::is_same_v<V, float>)
    return v;
  else
    return V{} + v;
}
template <class V>
ORU_GRADFIX_INLINE V absOf(V v) {
  if constexpr (std::is_same_v<V, float>)
    return std::fabs(v);
  else
    return reinterpret_cast<V>(reinterpret_cast<lanes::U8>(v) & 0x7FFFFFFFu);
}
// std::min, NaN handling included.
template <class V>
ORU_GRADFIX_INLINE V minOf(V a, V b) {
  return b < a ? b : a;
}
template <class V>
ORU_GRADFIX_INLINE V powOf(V a, float b) {
  if constexpr (std::is_same_v<V, float>)
    return math::fastPow(a, b);
  else
    return lanes::fastPow(a, splat<V>(b));
}

// The target gradient with the mode fixed, so that the sweeps inline it.
template <int32_t Mode, class V>
ORU_GRADFIX_INLINE V targetGradient(const GradfixSettings& s, V a, V b) {
  if constexpr (Mode == 0) {
    const auto keep = (absOf(b) >= absOf(a)) & (a * b >= 0.0f);
    return keep ? b : b + 1.5f * (a - b);
  } else if constexpr (Mode == 1) {
    return (1.0f + s.sharpenStrength) * a;
  } else if constexpr (Mode == 2) {
    const V x = absOf(a) + 0.0025f;
    const V q = x / s.equalizeKappa;
    return q >= 1.0f ? a : powOf(q, s.equalizeGamma) * (s.equalizeKappa / x) * a;
  } else if constexpr (Mode == 3) {
    const V m = absOf(a);
    const V hi = minOf(m * s.c, splat<V>(s.d));
    const V lo = minOf(minOf(m * s.a, splat<V>(s.b)), hi);
    const V sign = a >= 0.0f ? splat<V>(1.0f) : splat<V>(-1.0f);
    const V mb = absOf(b);
    return sign * (mb < lo ? lo : minOf(mb, hi));
  } else {
    return splat<V>(0.0f);
  }
}

}  // namespace

float gradfixTargetGradient(const GradfixSettings& s, float a, float b) {
  switch (s.modifierMode) {
    case 0: return targetGradient<0>(s, a, b);
    case 1: return targetGradient<1>(s, a, b);
    case 2: return targetGradient<2>(s, a, b);
    case 3: return targetGradient<3>(s, a, b);
    default: return targetGradient<-1>(s, a, b);
  }
}

float gradfixCoupling(const GradfixSettings& s) {
  const float originalWidth = s.originalWidth;
  const bool valid = !(std::fabs(originalWidth) < 1.1920929e-7f) && originalWidth == originalWidth;
  ORU_ASSERT(valid);
  if (!valid) return 0.0f;
  const float r = static_cast<float>(s.resultWidth) / originalWidth;
  return r * r * s.deltaT;
}

namespace {

// The pivots of the line systems depend on the coupling and the line's length alone: row i takes
// `factor[i]` times row i - 1 and is divided by `pivot[i]`.
struct LinePivots {
  std::vector<float> factor, pivot;
  LinePivots(float o, int32_t len) : factor(size_t(len)), pivot(size_t(len)) {
    for (int32_t i = 0; i < len; ++i) pivot[size_t(i)] = (i == 0 || i == len - 1) ? 1.0f + o : 1.0f + 2.0f * o;
    for (int32_t i = 1; i < len; ++i) {
      factor[size_t(i)] = -o / pivot[size_t(i - 1)];
      pivot[size_t(i)] = pivot[size_t(i)] + factor[size_t(i)] * o;
    }
  }
};

template <class V>
ORU_GRADFIX_INLINE V clampUnit(V x) {  // NaN -> 0
  return x >= 0.0f ? (x <= 1.0f ? x : splat<V>(1.0f)) : splat<V>(0.0f);
}

// Runs step<V>(x) over x = 0 .. w - 1 in groups of V's width, the rest one at a time.
template <class V, class Step>
ORU_GRADFIX_INLINE void across(size_t w, const Step& step) {
  size_t x = 0;
  if constexpr (!std::is_same_v<V, float>)
    for (constexpr size_t n = sizeof(V) / sizeof(float); x + n <= w; x += n) step.template operator()<V>(x);
  for (; x < w; ++x) step.template operator()<float>(x);
}

// Where the target gradient depends on the luminance alone (mode 2) the first time step keeps it and
// the later ones read it: `at` is where the kept targets lie (a block's or a row's), null where
// nothing is kept.
struct KeptRow {
  float* at = nullptr;
  bool read = false;
};

// The per-column steps of a sweep, each run across a row of columns.
template <int32_t Mode>
struct FirstRowStep {
  const GradfixSettings& s;
  float o;
  float* u0;
  const float *u1, *l0, *l1;
  float* cur;
  KeptRow kept = {};
  template <class W>
  ORU_GRADFIX_INLINE void operator()(size_t x) const {
    const W g = Mode == 2 && kept.read
                    ? load<W>(kept.at + x)
                    : targetGradient<Mode>(s, load<W>(l1 + x) - load<W>(l0 + x), load<W>(u1 + x) - load<W>(u0 + x));
    if (Mode == 2 && kept.at && !kept.read) store(kept.at + x, g);
    store(u0 + x, load<W>(u0 + x) + o * (0.0f - g));
    store(cur + x, g);
  }
};

template <int32_t Mode>
struct MiddleRowStep {
  const GradfixSettings& s;
  float o, f;
  float* ui;
  const float *uBefore, *uAfter, *li, *lAfter, *prev;
  float* cur;
  KeptRow kept = {};
  template <class W>
  ORU_GRADFIX_INLINE void operator()(size_t x) const {
    const W uix = load<W>(ui + x);
    const W g = Mode == 2 && kept.read
                    ? load<W>(kept.at + x)
                    : targetGradient<Mode>(s, load<W>(lAfter + x) - load<W>(li + x), load<W>(uAfter + x) - uix);
    if (Mode == 2 && kept.at && !kept.read) store(kept.at + x, g);
    const W r = uix + o * (load<W>(prev + x) - g);
    store(ui + x, r - f * load<W>(uBefore + x));
    store(cur + x, g);
  }
};

struct LastRowStep {
  float o, f;
  float* ui;
  const float *uBefore, *prev;
  template <class W>
  ORU_GRADFIX_INLINE void operator()(size_t x) const {
    const W r = load<W>(ui + x) + o * (load<W>(prev + x) - 0.0f);
    store(ui + x, r - f * load<W>(uBefore + x));
  }
};

// Back substitution on the unclamped values; the clamped ones are stored.
struct BackStep {
  float o, d;
  float* ui;
  float* next;
  bool lastRow;
  template <class W>
  ORU_GRADFIX_INLINE void operator()(size_t x) const {
    const W v = lastRow ? load<W>(ui + x) / d : (load<W>(ui + x) + o * load<W>(next + x)) / d;
    store(next + x, v);
    store(ui + x, clampUnit(v));
  }
};

// One implicit step along the columns of a row-major block (`lines` columns of `len` samples), every
// column at once so that the arithmetic runs across the row. Each column gets exactly the operations
// a line-by-line sweep gives it. `prev`, `cur` and `next` hold `lines` samples each.
template <int32_t Mode, class V>
ORU_GRADFIX_INLINE void sweepColumnsOf(const GradfixSettings& s, float o, const LinePivots& p, const float* l, float* u,
                                       int32_t lines, int32_t len, float* prev, float* cur, float* next,
                                       KeptRow kept) {
  // A single pixel has no neighbour to exchange with.
  if (len < 2) return;
  const size_t w = size_t(lines);
  // Forward: the right-hand side of each row (from the target gradients on both sides of it, taken
  // before the row is overwritten) and the elimination of the row before.
  auto keptRow = [&](int32_t i) { return kept.at ? KeptRow{kept.at + size_t(i) * w, kept.read} : KeptRow{}; };
  across<V>(w, FirstRowStep<Mode>{s, o, u, u + w, l, l + w, cur, keptRow(0)});
  for (int32_t i = 1; i < len; ++i) {
    std::swap(prev, cur);
    float* ui = u + size_t(i) * w;
    const float f = p.factor[size_t(i)];
    if (i + 1 < len) {
      const float* li = l + size_t(i) * w;
      across<V>(w, MiddleRowStep<Mode>{s, o, f, ui, ui - w, ui + w, li, li + w, prev, cur, keptRow(i)});
    } else {
      across<V>(w, LastRowStep{o, f, ui, ui - w, prev});
    }
  }
  for (int32_t i = len - 1; i >= 0; --i)
    across<V>(w, BackStep{o, p.pivot[size_t(i)], u + size_t(i) * w, next, i == len - 1});
}

template <int32_t Mode>
[[gnu::target("avx2")]] void sweepColumnsAvx2(const GradfixSettings& s, float o, const LinePivots& p, const float* l,
                                              float* u, int32_t lines, int32_t len, float* prev, float* cur,
                                              float* next, KeptRow kept) {
  sweepColumnsOf<Mode, lanes::F8>(s, o, p, l, u, lines, len, prev, cur, next, kept);
}

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The sweeps in sixteen columns at a time where the processor has AVX-512 (the modes the conversion
// uses), written with intrinsics: each column gets the operations of the steps above in their order,
// so the same values; the columns left over go the eight-lane and the plain way.
namespace sixteen {

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 load(const float* p) { return _mm512_loadu_ps(p); }
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 splat(float v) { return _mm512_set1_ps(v); }

template <int32_t Mode>
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 targetGradient(const GradfixSettings& s, __m512 a,
                                                                                      __m512 b) {
  if constexpr (Mode == 0) {
    const __mmask16 keep = _mm512_cmp_ps_mask(lanes::absSixteen(b), lanes::absSixteen(a), _CMP_GE_OQ) &
                           _mm512_cmp_ps_mask(_mm512_mul_ps(a, b), _mm512_setzero_ps(), _CMP_GE_OQ);
    return _mm512_mask_blend_ps(keep, _mm512_add_ps(b, _mm512_mul_ps(splat(1.5f), _mm512_sub_ps(a, b))), b);
  } else if constexpr (Mode == 1) {
    return _mm512_mul_ps(splat(1.0f + s.sharpenStrength), a);
  } else {
    static_assert(Mode == 2);
    const __m512 x = _mm512_add_ps(lanes::absSixteen(a), splat(0.0025f));
    const __m512 q = _mm512_div_ps(x, splat(s.equalizeKappa));
    const __m512 equalised = _mm512_mul_ps(
        _mm512_mul_ps(lanes::powSixteen(q, splat(s.equalizeGamma)), _mm512_div_ps(splat(s.equalizeKappa), x)), a);
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(q, splat(1.0f), _CMP_GE_OQ), equalised, a);
  }
}

// The kept targets of a block for the groups of sixteen: row i's at i * lines.
using KeptGradients = KeptRow;

// The target of the column pair starting at row i, read back or worked out (and kept).
template <int32_t Mode>
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 keptTarget(const GradfixSettings& s,
                                                                                 KeptGradients kept, size_t lines,
                                                                                 size_t i, size_t x, __m512 a,
                                                                                 __m512 b) {
  float* k = kept.at ? kept.at + i * lines + x : nullptr;
  if (k && kept.read) return _mm512_loadu_ps(k);
  const __m512 g = targetGradient<Mode>(s, a, b);
  if (k) _mm512_storeu_ps(k, g);
  return g;
}

template <int32_t Mode>
[[gnu::target(ORU_LANES16_TARGET)]] void sweepColumns(const GradfixSettings& s, float o, const LinePivots& p,
                                                      const float* l, float* u, int32_t lines, int32_t len,
                                                      float* prev, float* cur, float* next, KeptGradients kept) {
  if (len < 2) return;
  const size_t w = size_t(lines), w16 = w & ~size_t(15);
  const __m512 ov = splat(o), zero = _mm512_setzero_ps(), one = splat(1.0f);
  // The columns past the last group of sixteen, as the eight-lane sweep runs them.
  auto rest = [&](auto step) { across<lanes::F8>(w - w16, step); };
  for (size_t x = 0; x < w16; x += 16) {
    const __m512 g = keptTarget<Mode>(s, kept, w, 0, x, _mm512_sub_ps(load(l + w + x), load(l + x)),
                                      _mm512_sub_ps(load(u + w + x), load(u + x)));
    _mm512_storeu_ps(u + x, _mm512_add_ps(load(u + x), _mm512_mul_ps(ov, _mm512_sub_ps(zero, g))));
    _mm512_storeu_ps(cur + x, g);
  }
  // The rest keeps and reads its targets as the groups do, so that read targets need no luminance.
  auto keptRest = [&](int32_t i) {
    return kept.at ? KeptRow{kept.at + size_t(i) * w + w16, kept.read} : KeptRow{};
  };
  rest(FirstRowStep<Mode>{s, o, u + w16, u + w + w16, l + w16, l + w + w16, cur + w16, keptRest(0)});
  for (int32_t i = 1; i < len; ++i) {
    std::swap(prev, cur);
    float* ui = u + size_t(i) * w;
    const float f = p.factor[size_t(i)];
    const __m512 fv = splat(f);
    if (i + 1 < len) {
      const float* li = l + size_t(i) * w;
      for (size_t x = 0; x < w16; x += 16) {
        const __m512 uix = load(ui + x);
        const __m512 g = keptTarget<Mode>(s, kept, w, size_t(i), x, _mm512_sub_ps(load(li + w + x), load(li + x)),
                                          _mm512_sub_ps(load(ui + w + x), uix));
        const __m512 r = _mm512_add_ps(uix, _mm512_mul_ps(ov, _mm512_sub_ps(load(prev + x), g)));
        _mm512_storeu_ps(ui + x, _mm512_sub_ps(r, _mm512_mul_ps(fv, load(ui - w + x))));
        _mm512_storeu_ps(cur + x, g);
      }
      rest(MiddleRowStep<Mode>{s, o, f, ui + w16, ui - w + w16, ui + w + w16, li + w16, li + w + w16, prev + w16,
                               cur + w16, keptRest(i)});
    } else {
      for (size_t x = 0; x < w16; x += 16) {
        const __m512 r = _mm512_add_ps(load(ui + x), _mm512_mul_ps(ov, _mm512_sub_ps(load(prev + x), zero)));
        _mm512_storeu_ps(ui + x, _mm512_sub_ps(r, _mm512_mul_ps(fv, load(ui - w + x))));
      }
      rest(LastRowStep{o, f, ui + w16, ui - w + w16, prev + w16});
    }
  }
  for (int32_t i = len - 1; i >= 0; --i) {
    float* ui = u + size_t(i) * w;
    const __m512 d = splat(p.pivot[size_t(i)]);
    const bool lastRow = i == len - 1;
    for (size_t x = 0; x < w16; x += 16) {
      const __m512 v = lastRow ? _mm512_div_ps(load(ui + x), d)
                               : _mm512_div_ps(_mm512_add_ps(load(ui + x), _mm512_mul_ps(ov, load(next + x))), d);
      _mm512_storeu_ps(next + x, v);
      // clampUnit: NaN to 0
      const __m512 upper = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, one, _CMP_LE_OQ), one, v);
      _mm512_storeu_ps(ui + x, _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, zero, _CMP_GE_OQ), upper));
    }
    rest(BackStep{o, p.pivot[size_t(i)], ui + w16, next + w16, lastRow});
  }
}

}  // namespace sixteen

#pragma GCC diagnostic pop

template <int32_t Mode>
void sweepColumns(const GradfixSettings& s, float o, const LinePivots& p, const float* l, float* u, int32_t lines,
                  int32_t len, float* prev, float* cur, float* next, sixteen::KeptGradients kept = {}) {
  if constexpr (Mode >= 0 && Mode <= 2)
    if (lanes::sixteenLanes())
      return sixteen::sweepColumns<Mode>(s, o, p, l, u, lines, len, prev, cur, next, kept);
  if (lanes::eightLanes())
    sweepColumnsAvx2<Mode>(s, o, p, l, u, lines, len, prev, cur, next, kept);
  else
    sweepColumnsOf<Mode, float>(s, o, p, l, u, lines, len, prev, cur, next, kept);
}

// Eight rows of eight floats into eight columns.
[[gnu::target("avx2")]] inline void transpose8x8(const float* in, size_t inStride, float* out, size_t outStride) {
  __m256 r[8], t[8];
  for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(in + size_t(k) * inStride);
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
    t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    r[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
    r[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
    r[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
    r[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int k = 0; k < 4; ++k) {
    _mm256_storeu_ps(out + size_t(k) * outStride, _mm256_permute2f128_ps(r[k], r[k + 4], 0x20));
    _mm256_storeu_ps(out + size_t(k + 4) * outStride, _mm256_permute2f128_ps(r[k], r[k + 4], 0x31));
  }
}

// The transposes were a fifth of the solver's time element by element; whole 8 x 8 blocks move in
// registers, the ragged edge element by element.
[[gnu::target("avx2")]] void transposeAvx2(const float* in, float* out, int32_t n, int32_t m) {
  const int32_t n8 = n & ~7, m8 = m & ~7;
  for (int32_t y0 = 0; y0 < m8; y0 += 8)
    for (int32_t x0 = 0; x0 < n8; x0 += 8)
      transpose8x8(in + size_t(y0) * size_t(n) + size_t(x0), size_t(n), out + size_t(x0) * size_t(m) + size_t(y0),
                   size_t(m));
  for (int32_t y = 0; y < m; ++y)
    for (int32_t x = y < m8 ? n8 : 0; x < n; ++x) out[size_t(x) * size_t(m) + size_t(y)] = in[size_t(y) * size_t(n) + size_t(x)];
}

// The shuffles' pass-through operands are undefined on purpose; GCC 12 warns about them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen rows of sixteen floats into sixteen columns: pairs, then quadruples within each 128-bit
// lane, then the lanes across registers.
[[gnu::target(ORU_LANES16_TARGET)]] inline void transpose16x16(const float* in, size_t inStride, float* out,
                                                              size_t outStride) {
  __m512 r[16], t[16];
  for (int k = 0; k < 16; ++k) r[k] = _mm512_loadu_ps(in + size_t(k) * inStride);
  for (int k = 0; k < 16; k += 2) {
    t[k] = _mm512_unpacklo_ps(r[k], r[k + 1]);
    t[k + 1] = _mm512_unpackhi_ps(r[k], r[k + 1]);
  }
  // r[k + j], lane L: column 4 L + j of rows k .. k + 3.
  for (int k = 0; k < 16; k += 4) {
    r[k] = _mm512_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
    r[k + 1] = _mm512_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
    r[k + 2] = _mm512_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
    r[k + 3] = _mm512_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int j = 0; j < 4; ++j) {
    const __m512 even0 = _mm512_shuffle_f32x4(r[j], r[4 + j], 0x88), odd0 = _mm512_shuffle_f32x4(r[j], r[4 + j], 0xDD);
    const __m512 even1 = _mm512_shuffle_f32x4(r[8 + j], r[12 + j], 0x88),
                 odd1 = _mm512_shuffle_f32x4(r[8 + j], r[12 + j], 0xDD);
    _mm512_storeu_ps(out + size_t(j) * outStride, _mm512_shuffle_f32x4(even0, even1, 0x88));
    _mm512_storeu_ps(out + size_t(8 + j) * outStride, _mm512_shuffle_f32x4(even0, even1, 0xDD));
    _mm512_storeu_ps(out + size_t(4 + j) * outStride, _mm512_shuffle_f32x4(odd0, odd1, 0x88));
    _mm512_storeu_ps(out + size_t(12 + j) * outStride, _mm512_shuffle_f32x4(odd0, odd1, 0xDD));
  }
}

// Whole 16 x 16 blocks, then 8 x 8 blocks where a strip of eight is left, the ragged edge element by element.
[[gnu::target(ORU_LANES16_TARGET)]] void transposeAvx512(const float* in, float* out, int32_t n, int32_t m) {
  const int32_t n16 = n & ~15, m16 = m & ~15, n8 = n & ~7, m8 = m & ~7;
  auto at = [&](int32_t x, int32_t y) { return in + size_t(y) * size_t(n) + size_t(x); };
  auto to = [&](int32_t x, int32_t y) { return out + size_t(x) * size_t(m) + size_t(y); };
  for (int32_t y0 = 0; y0 < m16; y0 += 16)
    for (int32_t x0 = 0; x0 < n16; x0 += 16) transpose16x16(at(x0, y0), size_t(n), to(x0, y0), size_t(m));
  for (int32_t y0 = 0; y0 < m16; y0 += 8)
    for (int32_t x0 = n16; x0 < n8; x0 += 8) transpose8x8(at(x0, y0), size_t(n), to(x0, y0), size_t(m));
  for (int32_t y0 = m16; y0 < m8; y0 += 8)
    for (int32_t x0 = 0; x0 < n8; x0 += 8) transpose8x8(at(x0, y0), size_t(n), to(x0, y0), size_t(m));
  for (int32_t y = 0; y < m; ++y)
    for (int32_t x = y < m8 ? n8 : 0; x < n; ++x) *to(x, y) = *at(x, y);
}

#pragma GCC diagnostic pop

void transpose(const float* in, float* out, int32_t n, int32_t m) {
  if (lanes::sixteenLanes()) return transposeAvx512(in, out, n, m);
  if (lanes::eightLanes()) return transposeAvx2(in, out, n, m);
  constexpr int32_t B = 32;
  for (int32_t y0 = 0; y0 < m; y0 += B)
    for (int32_t x0 = 0; x0 < n; x0 += B)
      for (int32_t y = y0; y < std::min(y0 + B, m); ++y)
        for (int32_t x = x0; x < std::min(x0 + B, n); ++x) out[size_t(x) * size_t(m) + size_t(y)] = in[size_t(y) * size_t(n) + size_t(x)];
}

// Rows swept together: each is its own system, so a strip of them, transposed, is a block of
// columns. Strips start at multiples of sixteen, so every row meets the lanes it met when the
// whole block was transposed at once.
constexpr int32_t kStripRows = 64;

template <int32_t Mode>
void solve(const GradfixSettings& s, float o, const float* l, float* u, int32_t n, int32_t m) {
  // The row sweeps run as column sweeps over transposed strips of rows: two strips per worker
  // instead of two transposed copies of the whole block.
  const size_t strip = size_t(n) * size_t(std::min(m, kStripRows)), line = size_t(std::max(n, m));
  // Work buffers borrowed from the thread, each sample written before it is read.
  const Scratch<float> lT(ScratchSlot::Solver0, strip), uT(ScratchSlot::Solver1, strip),
      rows(ScratchSlot::Solver2, 3 * line);
  const LinePivots alongRows(o, n), alongColumns(o, m);
  float* a = rows.data();
  float* b = a + line;
  float* c = b + line;
  // Mode 2's targets depend on the luminance alone: the same in every time step, so the first keeps
  // them and the others read them.
  const bool keep = Mode == 2 && s.timesteps > 1;
  // Both in one borrow.
  const Scratch<float> kept(ScratchSlot::Solver3, keep ? 2 * size_t(n) * size_t(m) : 0);
  float* const alongRowsKept = kept.data();
  float* const alongColumnsKept = alongRowsKept + (keep ? size_t(n) * size_t(m) : 0);
  for (int32_t t = 0; t < s.timesteps; ++t) {
    const bool read = keep && t > 0;
    for (int32_t y = 0; y < m; y += kStripRows) {
      const int32_t h = std::min(kStripRows, m - y);
      const size_t first = size_t(y) * size_t(n);
      // Read targets need no luminance.
      if (!read) transpose(l + first, lT.data(), n, h);
      transpose(u + first, uT.data(), n, h);
      sweepColumns<Mode>(s, o, alongRows, lT.data(), uT.data(), h, n, a, b, c,
                         {keep ? alongRowsKept + first : nullptr, read});
      transpose(uT.data(), u + first, h, n);
    }
    sweepColumns<Mode>(s, o, alongColumns, l, u, n, m, a, b, c, {keep ? alongColumnsKept : nullptr, read});
  }
}

}  // namespace

void gradfixSolve(const GradfixSettings& s, const float* l, float* u, int32_t n, int32_t m) {
  const float o = gradfixCoupling(s);
  if (!(o > 0.0f) || s.timesteps <= 0 || n <= 0 || m <= 0) return;
  switch (s.modifierMode) {
    case 0: return solve<0>(s, o, l, u, n, m);
    case 1: return solve<1>(s, o, l, u, n, m);
    case 2: return solve<2>(s, o, l, u, n, m);
    case 3: return solve<3>(s, o, l, u, n, m);
    default: return solve<-1>(s, o, l, u, n, m);
  }
}

void gradfixRelight(float level, const float* rgb, float strength, float out[4]) {
  const float R = std::clamp(level, 0.0f, 1.0f);
  const float S = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
  const float U = std::min((0.29f - (R - 0.5f) * (R - 0.5f)) / (0.29f - (S - 0.5f) * (S - 0.5f)), 5.0f);
  for (int i = 0; i < 3; ++i) {
    const float c = std::clamp(R + (rgb[i] - S) * U, 0.0f, 1.0f);
    out[i] = (1.0f - strength) * rgb[i] + strength * c;
  }
  out[3] = 1.0f;
}

namespace {

// The luminance of `count` pixels of one layout; the same operations wherever it is called.
template <class Sample, int32_t Channels>
[[gnu::always_inline]] inline void luminanceOf(const Sample* px, int32_t count, float* out) {
  for (int32_t x = 0; x < count; ++x) {
    const Sample* p = px + int64_t(x) * Channels;
    float r, g, b;
    if constexpr (std::is_same_v<Sample, uint8_t>) {
      r = float(p[0]) / 255.0f, g = float(p[1]) / 255.0f, b = float(p[2]) / 255.0f;
    } else if constexpr (std::is_same_v<Sample, float>) {
      r = p[0], g = p[1], b = p[2];
    } else if constexpr (Channels == 3) {
      r = imaging::convert::toFloat(p[0]), g = imaging::convert::toFloat(p[1]), b = imaging::convert::toFloat(p[2]);
    } else {
      r = float(p[0]) / 65535.0f, g = float(p[1]) / 65535.0f, b = float(p[2]) / 65535.0f;
    }
    out[x] = 0.299f * r + 0.587f * g + 0.114f * b;
  }
}

[[gnu::always_inline]] inline void luminanceRowOf(GradfixInput layout, const void* px, int32_t count, float* out) {
  switch (layout) {
    case GradfixInput::Rgb8: return luminanceOf<uint8_t, 3>(static_cast<const uint8_t*>(px), count, out);
    case GradfixInput::Rgb16: return luminanceOf<uint16_t, 3>(static_cast<const uint16_t*>(px), count, out);
    case GradfixInput::Rgba16: return luminanceOf<uint16_t, 4>(static_cast<const uint16_t*>(px), count, out);
    default: return luminanceOf<float, 4>(static_cast<const float*>(px), count, out);
  }
}

[[gnu::target("avx2")]] void luminanceRowAvx2(GradfixInput layout, const void* px, int32_t count, float* out) {
  luminanceRowOf(layout, px, count, out);
}

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// 16-bit RGB, the photograph's usual layout, sixteen pixels at a time (GCC's own vectorising of the
// loop above does not sort packed samples into lanes): the same operations in every lane.
[[gnu::target(ORU_LANES16_TARGET)]] void luminanceRgb16Sixteen(const uint16_t* px, int32_t count, float* out) {
  const __m512 scale = _mm512_set1_ps(imaging::convert::kInv65535);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    __m512 r, g, b;
    lanes::rgb16Sixteen(px + int64_t(x) * 3, scale, r, g, b);
    _mm512_storeu_ps(out + x, lanes::lumaSixteen(r, g, b));
  }
  luminanceOf<uint16_t, 3>(px + int64_t(x) * 3, count - x, out + x);
}

#pragma GCC diagnostic pop

// The same eight pixels at a time where the processor has AVX2.
[[gnu::target("avx2")]] void luminanceRgb16Eight(const uint16_t* px, int32_t count, float* out) {
  const float scale = imaging::convert::kInv65535;
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    lanes::F8 r, g, b;
    lanes::rgb16Eight(px + int64_t(x) * 3, r, g, b);
    lanes::store(out + x, (0.299f * (r * scale) + 0.587f * (g * scale)) + 0.114f * (b * scale));
  }
  luminanceOf<uint16_t, 3>(px + int64_t(x) * 3, count - x, out + x);
}

void luminanceRow(GradfixInput layout, const void* px, int32_t count, float* out) {
  if (layout == GradfixInput::Rgb16 && lanes::sixteenLanes())
    return luminanceRgb16Sixteen(static_cast<const uint16_t*>(px), count, out);
  if (layout == GradfixInput::Rgb16 && lanes::eightLanes())
    return luminanceRgb16Eight(static_cast<const uint16_t*>(px), count, out);
  if (lanes::eightLanes()) return luminanceRowAvx2(layout, px, count, out);
  luminanceRowOf(layout, px, count, out);
}

size_t sampleSize(GradfixInput layout) {
  switch (layout) {
    case GradfixInput::Rgb8: return 1;
    case GradfixInput::Rgb16:
    case GradfixInput::Rgba16: return 2;
    default: return 4;
  }
}

}  // namespace

void gradfixLuminance(GradfixInput layout, const void* pixels, int32_t count, float* out) {
  luminanceRow(layout, pixels, count, out);
}

namespace {

[[gnu::always_inline]] inline void levelsOf(const uint16_t* levels, int32_t count, float* out) {
  for (int32_t x = 0; x < count; ++x) out[x] = float(levels[x]) * 1.5259022e-05f;
}

[[gnu::target("avx2")]] void levelsAvx2(const uint16_t* levels, int32_t count, float* out) {
  levelsOf(levels, count, out);
}

}  // namespace

void gradfixLevels(const uint16_t* levels, int32_t count, float* out) {
  if (lanes::eightLanes()) return levelsAvx2(levels, count, out);
  levelsOf(levels, count, out);
}

namespace {

// The 16-bit result of one row: std::floor(std::clamp(v, 0, 1) * 65535 + 0.5) per sample. Eight at a
// time where the processor has AVX2: the operand of the floor is never negative, so the truncating
// conversion is the floor, and a NaN converts to the integer indefinite value in both, whose low 16
// bits are 0. The eight are stored by an unsigned saturating pack, which keeps 0 .. 65535 and takes
// the indefinite value to 0 as well; the count done is returned.
[[gnu::target("avx2")]] int32_t levelsToUnsigned16Eight(const float* v, int32_t count, uint16_t* out) {
  using lanes::F8;
  using lanes::I8;
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const F8 a = lanes::load(v + x);
    const F8 c = a < 0.0f ? lanes::splat(0.0f) : (1.0f < a ? lanes::splat(1.0f) : a);
    const __m256i q = reinterpret_cast<__m256i>(__builtin_convertvector(c * 65535.0f + 0.5f, I8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1)));
  }
  return x;
}

template <bool Wide>
[[gnu::always_inline]] inline void levelsToUnsigned16(const float* v, int32_t count, uint16_t* out) {
  int32_t x = 0;
  if constexpr (Wide) x = levelsToUnsigned16Eight(v, count, out);
  for (; x < count; ++x) out[x] = uint16_t(std::floor(std::clamp(v[x], 0.0f, 1.0f) * 65535.0f + 0.5f));
}

// The tile's loops written once; compiled a second time for AVX2, where the converting loops run
// wider with the same operations per pixel.
template <bool Wide>
[[gnu::always_inline]] inline bool computeTile(const GradfixSettings& s, int32_t channelMode, float strength,
                                               const GradfixWorkArea& area, math::Recti dstRect, void* dst,
                                               int64_t dstStride) {
  if (channelMode != 0 && channelMode != 1) {
    ORU_ASSERT(false);
    return false;
  }
  const int32_t n = area.rect.width(), m = area.rect.height();
  if (n <= 0 || m <= 0) return false;
  // Work buffers borrowed from the thread: every sample is written before it is read, and a fresh
  // pair per tile costs page faults and zeroing on every tile.
  // The job may have read the processed levels itself (channel mode 1 alone).
  const bool levelsGiven = area.processedLevels && channelMode == 1;
  const Scratch<float> lBuffer(ScratchSlot::Kernel0, area.inputLuminance ? 0 : size_t(n) * size_t(m)),
      uBuffer(ScratchSlot::Kernel1, levelsGiven ? 0 : size_t(n) * size_t(m));
  float* const u = levelsGiven ? area.processedLevels : uBuffer.data();
  // The input's luminance, unless the job read it straight from its tiles.
  const float* l = area.inputLuminance;
  if (!l) {
    for (int32_t y = 0; y < m; ++y)
      luminanceRow(area.inputLayout,
                   static_cast<const char*>(area.input) + y * area.inputStride * int64_t(sampleSize(area.inputLayout)),
                   n, lBuffer.data() + size_t(y) * size_t(n));
    l = lBuffer.data();
  }
  for (int32_t y = 0; y < m && !levelsGiven; ++y) {
    float* uRow = u + size_t(y) * size_t(n);
    if (channelMode == 1) {
      gradfixLevels(static_cast<const uint16_t*>(area.processed) + y * area.processedStride, n, uRow);
    } else {
      const float* p = static_cast<const float*>(area.processed) + y * area.processedStride;
      for (int32_t x = 0; x < n; ++x) uRow[x] = 0.299f * p[x * 4] + 0.587f * p[x * 4 + 1] + 0.114f * p[x * 4 + 2];
    }
  }
  gradfixSolve(s, l, u, n, m);
  const math::Recti out = dstRect & area.rect;
  for (int32_t y = out.mins.y; y < out.maxs.y; ++y) {
    const int32_t wy = y - area.rect.mins.y;
    const int64_t row = int64_t(y - dstRect.mins.y) * dstStride;
    if (channelMode == 1) {
      // The level rows were the largest part of a tile's time outside the sweeps, one sample at a time.
      levelsToUnsigned16<Wide>(u + size_t(wy) * size_t(n) + size_t(out.mins.x - area.rect.mins.x), out.width(),
                               static_cast<uint16_t*>(dst) + row + (out.mins.x - dstRect.mins.x));
      continue;
    }
    for (int32_t x = out.mins.x; x < out.maxs.x; ++x) {
      const int32_t wx = x - area.rect.mins.x;
      const float v = u[size_t(wy) * size_t(n) + size_t(wx)];
      const float* p = static_cast<const float*>(area.processed) + wy * area.processedStride + int64_t(wx) * 4;
      gradfixRelight(v, p, strength, static_cast<float*>(dst) + row + int64_t(x - dstRect.mins.x) * 4);
    }
  }
  return true;
}

[[gnu::target("avx2")]] bool computeTileAvx2(const GradfixSettings& s, int32_t channelMode, float strength,
                                             const GradfixWorkArea& area, math::Recti dstRect, void* dst,
                                             int64_t dstStride) {
  return computeTile<true>(s, channelMode, strength, area, dstRect, dst, dstStride);
}

}  // namespace

bool gradfixComputeTile(const GradfixSettings& s, int32_t channelMode, float strength, const GradfixWorkArea& area,
                        math::Recti dstRect, void* dst, int64_t dstStride) {
  if (lanes::eightLanes()) return computeTileAvx2(s, channelMode, strength, area, dstRect, dst, dstStride);
  return computeTile<false>(s, channelMode, strength, area, dstRect, dst, dstStride);
}

}  // namespace oru::filtering
