// The tile transfer at any scale of the original photograph: the scalar pixel, and the eight- and
// sixteen-lane paths that give its values to the bit.

#include "filters/TileTransfer.h"

#include "filters/EightLanes.h"
#include "filters/SixteenLanes.h"
#include "filters/TileTransferPixel.h"
#include "math/FastMath.h"
#include "math/IntrinsicsSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace oru::filtering {

using detail::channelValue;
using detail::curveOf;
using detail::luminance;

namespace {

template <class T, int C>
inline void readRgb(const void* row, int32_t i, float& r, float& g, float& b) {
  const T* p = static_cast<const T*>(row) + int64_t(i) * C;
  if constexpr (sizeof(T) == 1) {
    r = float(p[0]) / 255.0f, g = float(p[1]) / 255.0f, b = float(p[2]) / 255.0f;
  } else if constexpr (sizeof(T) == 2) {
    const float k = 1.0f / 65535.0f;
    r = float(p[0]) * k, g = float(p[1]) * k, b = float(p[2]) * k;
  } else {
    r = p[0], g = p[1], b = p[2];
  }
}

// What the columns of the rectangle need of the tile grid: their first and last tile and the squared
// distances to the centres of the tiles col0 + k. Integer divisions per pixel were the kernel's largest
// cost. Kept as separate arrays so that eight neighbouring columns load as one vector.
struct ColumnPlaces {
  std::vector<int32_t> col0, col1;
  std::vector<float> ax2[3];
};

// One row of the rectangle: the tile rows it blends and their curves per grid column.
struct RowPlace {
  const void* in = nullptr;
  int32_t row0 = 0, row1 = -1;
  float ay2[3] = {};
  const float* const* curves = nullptr;  // (row - row0) * gridColumns + (col - colMin)
  int32_t gridColumns = 0, colMin = 0;
};

struct PixelSettings {
  int32_t hw = 64;
  int32_t channel = 1;
  bool structure = false;
  float structureStrength = 4.0f;
  int32_t outputMode = 1;
};

template <class T, int C>
inline void transferPixel(const PixelSettings& ps, const ColumnPlaces& cols, const RowPlace& row, int32_t i,
                          void* outRow) {
  const int32_t hw = ps.hw;
  float r = 0.0f, gg = 0.0f, b = 0.0f, j;
  if constexpr (C == 1) {
    j = std::clamp(static_cast<const float*>(row.in)[i], 0.0f, 1.0f);
  } else {
    readRgb<T, C>(row.in, i, r, gg, b);
    j = channelValue(ps.channel, r, gg, b);
  }
  const float v = float(hw - 1) * j;
  // Channel 4 can exceed 1 for inputs above 1; the reads stay on the curve.
  const int32_t lo = std::clamp(int32_t(std::floor(v)), 0, hw - 1);
  const int32_t hi = std::clamp(int32_t(std::ceil(v)), 0, hw - 1);
  const float wl = float(hi) - v;
  float sw = 0.0f, sum = 0.0f;
  const int32_t col0 = cols.col0[size_t(i)], col1 = cols.col1[size_t(i)];
  for (int32_t tr = row.row0; tr <= row.row1; ++tr) {
    const float dy = row.ay2[tr - row.row0];
    const float* const* rowCurves = row.curves + size_t(tr - row.row0) * size_t(row.gridColumns);
    for (int32_t col = col0; col <= col1; ++col) {
      const float d = cols.ax2[col - col0][size_t(i)] + dy;
      if (!(d < 2.25f)) continue;
      const float* c = rowCurves[col - row.colMin];
      if (!c) continue;
      const float wt = ((0.65641505f - 0.10530279f * d) * d - 1.3882829f) * d + 1.0f;
      sw += wt;
      sum += wt * (c[hi] * (1.0f - wl) + c[lo] * wl);
    }
  }
  // No tile at all (no original size yet, or curves missing): the level passes unchanged.
  const float t = sw > 0.0f ? sum / sw : j;
  float out = t;
  if (ps.structure && sw > 0.0f) {
    const float e1 = math::fastExp2(-118.300995f * (t * t));
    const float e2 = math::fastExp2(-118.300995f * ((t - 1.0f) * (t - 1.0f)));
    const float p = (2.0f - e1 - e2) * 0.5f * ps.structureStrength;
    out = j >= t ? (1.0f - math::fastPow(1.0f - (j - t) / (1.0f - t), p)) * (1.0f - t) + t
                 : math::fastPow(j / t, p) * t;
  }
  if (C == 1 || ps.outputMode == 1) {
    const float e = std::clamp(out * 65535.0f + 0.5f, 0.0f, 65535.0f);
    static_cast<uint16_t*>(outRow)[i] = uint16_t(e);
  } else {
    float* o = static_cast<float*>(outRow) + int64_t(i) * 4;
    if (j > 0.999f) {
      o[0] = r * out / j, o[1] = gg * out / j, o[2] = b * out / j;
    } else if (j >= 0.001f) {
      const float lnJ = std::log(j);
      const float c[3] = {r, gg, b};
      for (int k = 0; k < 3; ++k)
        o[k] = std::clamp(0.7f * c[k] * out / j + 0.3f * std::pow(out, std::log(c[k]) / lnJ), 0.0f, 1.0f);
    } else {
      o[0] = o[1] = o[2] = out;
    }
    o[3] = 1.0f;
  }
}

// Eight pixels side by side: every lane does the scalar pixel's operations in the same order, so the
// results are the same bit for bit. Only the one-channel output runs here.
namespace eight {

using namespace filtering::lanes;

// c[lo] and c[hi] of eight lanes, where hi is lo or lo + 1, by one 64-bit gather of the pair
// c[base], c[base + 1] per lane (half the elements of two 32-bit gathers), or by eight 64-bit loads
// where gathers are slow. base stops at hw - 2 so that the pair never passes the curve's last entry.
// Needs hw >= 2.
[[gnu::target("avx2"), gnu::always_inline]] inline void pairAt(const float* c, I8 base, I8 loIsFirst,
                                                               I8 hiIsFirst, F8& atLo, F8& atHi) {
  const __m256i b = reinterpret_cast<__m256i>(base);
  const auto* p = reinterpret_cast<const long long*>(c);
  __m256 a, z;
  if (math::kSlowGathers) {
    // Each pair loaded straight into its half of a register: built from integers, the pairs went
    // through the stack on their way in.
    auto two = [&](int k) __attribute__((always_inline)) {
      const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + base[k])));
      return _mm_castpd_ps(_mm_loadh_pd(low, reinterpret_cast<const double*>(c + base[k + 1])));
    };
    a = _mm256_insertf128_ps(_mm256_castps128_ps256(two(0)), two(2), 1);
    z = _mm256_insertf128_ps(_mm256_castps128_ps256(two(4)), two(6), 1);
  } else {
    a = _mm256_castsi256_ps(_mm256_i32gather_epi64(p, _mm256_castsi256_si128(b), 4));
    z = _mm256_castsi256_ps(_mm256_i32gather_epi64(p, _mm256_extracti128_si256(b, 1), 4));
  }
  // a: pairs of lanes 0-3, z: of lanes 4-7; the first and second of each pair to lanes 0-7.
  const F8 first = reinterpret_cast<F8>(_mm256_castpd_ps(
      _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, z, 0x88)), 0xD8)));
  const F8 second = reinterpret_cast<F8>(_mm256_castpd_ps(
      _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, z, 0xDD)), 0xD8)));
  atLo = loIsFirst ? first : second;
  atHi = hiIsFirst ? first : second;
}

// R, G and B of eight packed RGB pixels (24 samples at p), widened to 32 bits, sorted in registers:
// filled lane by lane through memory, each vector was stored in pieces and read back whole, which
// the processor cannot forward and which cost a fifth of the kernel.
template <int FromB, int FromC>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pickThree(__m256i a, __m256i b, __m256i c, __m256i ia,
                                                                     __m256i ib, __m256i ic) {
  const __m256i ab = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, ia), _mm256_permutevar8x32_epi32(b, ib), FromB);
  return _mm256_blend_epi32(ab, _mm256_permutevar8x32_epi32(c, ic), FromC);
}

template <class T>
[[gnu::target("avx2"), gnu::always_inline]] inline void splitRgbEight(const T* p, I8& r, I8& g, I8& b) {
  __m256i v0, v1, v2;  // samples 0-7, 8-15 and 16-23
  if constexpr (sizeof(T) == 1) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    v0 = _mm256_cvtepu8_epi32(a);
    v1 = _mm256_cvtepu8_epi32(_mm_srli_si128(a, 8));
    v2 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)));
  } else {
    v0 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    v1 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    v2 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
  }
  // Channel k of pixel j is sample 3j + k: the first lanes come from v0, the middle from v1, the
  // last from v2.
  const __m256i rr = pickThree<0x38, 0xC0>(v0, v1, v2, _mm256_setr_epi32(0, 3, 6, 0, 0, 0, 0, 0),
                                           _mm256_setr_epi32(0, 0, 0, 1, 4, 7, 0, 0),
                                           _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 2, 5));
  const __m256i gg = pickThree<0x18, 0xE0>(v0, v1, v2, _mm256_setr_epi32(1, 4, 7, 0, 0, 0, 0, 0),
                                           _mm256_setr_epi32(0, 0, 0, 2, 5, 0, 0, 0),
                                           _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 3, 6));
  const __m256i bb = pickThree<0x1C, 0xE0>(v0, v1, v2, _mm256_setr_epi32(2, 5, 0, 0, 0, 0, 0, 0),
                                           _mm256_setr_epi32(0, 0, 0, 3, 6, 0, 0, 0),
                                           _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 4, 7));
  r = reinterpret_cast<I8>(rr), g = reinterpret_cast<I8>(gg), b = reinterpret_cast<I8>(bb);
}

// The selected channel of pixels i .. i+7, as channelValue gives it; the luminance of 8- and 16-bit
// RGB in lanes, the other cases pixel by pixel.
template <class T, int C>
[[gnu::target("avx2"), gnu::always_inline]] inline F8 channelEight(const PixelSettings& ps, const void* in,
                                                                   int32_t i) {
  if constexpr (C == 1) {
    const F8 l = load(static_cast<const float*>(in) + i);
    return l < 0.0f ? splat(0.0f) : (1.0f < l ? splat(1.0f) : l);
  }
  if constexpr (sizeof(T) <= 2 && C == 3) {
    if (ps.channel == 1) {
      const T* p = static_cast<const T*>(in) + int64_t(i) * C;
      I8 ri, gi, bi;
      splitRgbEight(p, ri, gi, bi);
      F8 r = __builtin_convertvector(ri, F8), g = __builtin_convertvector(gi, F8), b = __builtin_convertvector(bi, F8);
      if constexpr (sizeof(T) == 1) {
        r = r / 255.0f, g = g / 255.0f, b = b / 255.0f;
      } else {
        const float k = 1.0f / 65535.0f;
        r = r * k, g = g * k, b = b * k;
      }
      const F8 l = 0.299f * r + 0.587f * g + 0.114f * b;
      // std::clamp(l, 0, 1): integer inputs give no NaN.
      return l < 0.0f ? splat(0.0f) : (1.0f < l ? splat(1.0f) : l);
    }
  }
  alignas(32) float js[8];
  for (int k = 0; k < 8; ++k) {
    float r, g, b;
    readRgb<T, C>(in, i + k, r, g, b);
    js[k] = channelValue(ps.channel, r, g, b);
  }
  return load(js);
}

// The blended level t = sum / sw of eight lanes (their own level j where no tile weighs in), shaped
// when the structure asks for it, into 16 bits at outRow + i: the scalar pixel's operations.
[[gnu::target("avx2"), gnu::always_inline]] inline void finishEight(const PixelSettings& ps, F8 j, F8 sw, F8 sum,
                                                                   int32_t i, uint16_t* outRow) {
  const I8 blended = sw > 0.0f;
  const F8 t = blended ? sum / sw : j;
  F8 out = t;
  if (ps.structure && any(blended)) {
    const F8 e1 = fastExp2(-118.300995f * (t * t));
    const F8 e2 = fastExp2(-118.300995f * ((t - 1.0f) * (t - 1.0f)));
    const F8 p = (2.0f - e1 - e2) * 0.5f * ps.structureStrength;
    const F8 above = (1.0f - fastPow(1.0f - (j - t) / (1.0f - t), p)) * (1.0f - t) + t;
    const F8 below = fastPow(j / t, p) * t;
    out = blended ? (j >= t ? above : below) : t;
  }
  // std::clamp's order of comparisons, then the truncating conversion.
  const F8 e = out * 65535.0f + 0.5f;
  const F8 clamped = e < 0.0f ? splat(0.0f) : (65535.0f < e ? splat(65535.0f) : e);
  const I8 q = __builtin_convertvector(clamped, I8);
  for (int k = 0; k < 8; ++k) outRow[i + k] = uint16_t(q[k]);
}

// c[lo] and c[hi] of eight lanes for every curve of a row group, where hi is lo or lo + 1.
// Gathered: the pair c[base], c[base + 1] per lane by one 64-bit gather (base stops at hw - 2 so the
// pair never passes the curve's end); a one-entry curve by one plain gather.
struct GatheredEntries {
  I8 lo, base, loIsFirst, hiIsFirst;
  bool pairs;

  [[gnu::target("avx2"), gnu::always_inline]] GatheredEntries(int32_t hw, I8 l, I8 h) : lo(l), pairs(hw >= 2) {
    const I8 last = I8{} + (hw - 2);
    base = l < last ? l : last;
    loIsFirst = l == base, hiIsFirst = h == base;
  }

  [[gnu::target("avx2"), gnu::always_inline]] void at(const float* c, F8& atLo, F8& atHi) const {
    if (pairs)
      pairAt(c, base, loIsFirst, hiIsFirst, atLo, atHi);
    else
      atLo = atHi = gather(c, lo);
  }
};

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// From registers, for curves of at most 64 entries: the curve is loaded whole (entries past its end
// read as 0 and are never picked) and every lane picks its entry by two-table permutes, which cost a
// fraction of a gather.
struct RegisterEntries {
  __m512i lo, hi;
  __mmask16 part[4];

  [[gnu::target("avx2,avx512f,avx512vl"), gnu::always_inline]] RegisterEntries(int32_t hw, I8 l, I8 h)
      : lo(_mm512_castsi256_si512(reinterpret_cast<__m256i>(l))),
        hi(_mm512_castsi256_si512(reinterpret_cast<__m256i>(h))) {
    for (int k = 0; k < 4; ++k) {
      const int32_t n = std::clamp(hw - 16 * k, 0, 16);
      part[k] = __mmask16((1u << n) - 1);
    }
  }

  [[gnu::target("avx2,avx512f,avx512vl"), gnu::always_inline]] void at(const float* c, F8& atLo, F8& atHi) const {
    const __m512 q0 = _mm512_maskz_loadu_ps(part[0], c), q1 = _mm512_maskz_loadu_ps(part[1], c + 16);
    const __m512 q2 = _mm512_maskz_loadu_ps(part[2], c + 32), q3 = _mm512_maskz_loadu_ps(part[3], c + 48);
    const __m512i upper = _mm512_set1_epi32(32);
    const __m512 l = _mm512_mask_blend_ps(_mm512_test_epi32_mask(lo, upper), _mm512_permutex2var_ps(q0, lo, q1),
                                          _mm512_permutex2var_ps(q2, lo, q3));
    const __m512 h = _mm512_mask_blend_ps(_mm512_test_epi32_mask(hi, upper), _mm512_permutex2var_ps(q0, hi, q1),
                                          _mm512_permutex2var_ps(q2, hi, q3));
    atLo = reinterpret_cast<F8>(_mm512_castps512_ps256(l));
    atHi = reinterpret_cast<F8>(_mm512_castps512_ps256(h));
  }
};

// Whether the processor has the AVX-512 subset RegisterEntries needs.
bool registerEntries() {
  return math::vectorPathAllows(math::VectorPath::Avx512);
}

// The pixel loop, once per way of reading the curves (the AVX-512 one needs a function of that target).
#define ORU_EIGHT_NAME transferEight
#define ORU_EIGHT_TARGET "avx2"
#define ORU_EIGHT_ENTRIES GatheredEntries
#include "filters/TileTransferEight.inc"
#define ORU_EIGHT_NAME transferEightFromRegisters
#define ORU_EIGHT_TARGET "avx2,avx512f,avx512vl"
#define ORU_EIGHT_ENTRIES RegisterEntries
#include "filters/TileTransferEight.inc"

#pragma GCC diagnostic pop

// The curves of the tile rows a band of image rows blends, laid out for groups whose eight pixels
// share their columns (all but one group in a tile's width): entry e of grid column c holds, for
// that tile row, the curves of columns c, c + 1 and c + 2 at e and at e + 1. A lane's pair of entries
// for all three columns is then one load, and eight lanes' loads turn into the columns' vectors by a
// transpose in registers, where the pairs of each term were eight loads and four shuffles.
class BandCurves {
 public:
  // Whether the band's table is filled: curves of at least two entries, all of them finite (the
  // sign of a zero aside, the pair's weights give their values only for finite entries).
  bool ready() const { return _ready; }

  // Fills the table for the rows of `row` unless it holds them already.
  void fill(const RowPlace& row, int32_t hw) {
    if (_filled && row.row0 == _row0 && row.row1 == _row1 && row.colMin == _colMin && hw == _hw) return;
    _filled = true, _row0 = row.row0, _row1 = row.row1, _colMin = row.colMin, _hw = hw;
    _columns = row.gridColumns;
    _ready = hw >= 2 && _row1 >= _row0 && _columns > 0;
    if (!_ready) return;
    const int32_t rows = _row1 - _row0 + 1, entries = hw - 1;
    // Eight floats a slot, each slot on its own 32 bytes (vector's storage is aligned to 16 only).
    _storage.resize(size_t(rows) * size_t(_columns) * size_t(entries) * 8 + 8);
    _slots = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(_storage.data()) + 31) & ~uintptr_t(31));
    _present.assign(size_t(rows) * size_t(_columns), 0);
    bool finite = true;
    for (int32_t r = 0; r < rows; ++r) {
      const float* const* curves = row.curves + size_t(r) * size_t(_columns);
      for (int32_t c = 0; c < _columns; ++c) {
        _present[size_t(r) * size_t(_columns) + size_t(c)] = curves[c] != nullptr;
        if (curves[c])
          for (int32_t e = 0; e < hw; ++e) finite = finite && std::isfinite(curves[c][e]);
        float* slot = _slots + (size_t(r) * size_t(_columns) + size_t(c)) * size_t(entries) * 8;
        for (int32_t e = 0; e < entries; ++e, slot += 8) {
          std::fill(slot, slot + 8, 0.0f);
          for (int32_t k = 0; k < 3 && c + k < _columns; ++k)
            if (const float* curve = curves[c + k]) slot[k] = curve[e], slot[4 + k] = curve[e + 1];
        }
      }
    }
    _ready = finite;
  }

  // The slots of tile row `r` (counted from the band's first) and grid column `c` (from colMin).
  const float* slots(int32_t r, int32_t c) const {
    return _slots + (size_t(r) * size_t(_columns) + size_t(c)) * size_t(_hw - 1) * 8;
  }
  bool present(int32_t r, int32_t c) const { return _present[size_t(r) * size_t(_columns) + size_t(c)] != 0; }

 private:
  std::vector<float> _storage;
  float* _slots = nullptr;
  std::vector<uint8_t> _present;
  int32_t _row0 = 0, _row1 = -1, _colMin = 0, _hw = 0, _columns = 0;
  bool _filled = false, _ready = false;
};

// The terms of the band's tile rows for eight lanes whose tile columns are col0 .. col0 + Columns - 1,
// added to sw and sum in the scalar pixel's order (rows, then columns). The pair's weights pick each
// lane's entries as the scalar pixel's lo and hi do: second * (1 - wl) + first * wl, and all of
// first where hi is the first.
template <int Columns>
[[gnu::target("avx2"), gnu::always_inline]] inline void bandTerms(const ColumnPlaces& cols, const RowPlace& row,
                                                                  const BandCurves& band, int32_t i, int32_t c0,
                                                                  const int32_t* offset, F8 wSecond, F8 wFirst,
                                                                  F8& sw, F8& sum) {
  F8 ax2[Columns];
  for (int k = 0; k < Columns; ++k) ax2[k] = load(cols.ax2[k].data() + i);
  for (int32_t tr = row.row0; tr <= row.row1; ++tr) {
    const int32_t r = tr - row.row0;
    const float dy = row.ay2[r];
    F8 d[Columns];
    int nearMask[Columns];
    int anyNear = 0;
    for (int k = 0; k < Columns; ++k) {
      d[k] = ax2[k] + dy;
      nearMask[k] = band.present(r, c0 + k) ? _mm256_movemask_ps(reinterpret_cast<__m256>(d[k] < 2.25f)) : 0;
      anyNear |= nearMask[k];
    }
    if (!anyNear) continue;
    // Each lane's slot, then lane-wise: the first and second entries of the columns.
    const float* p = band.slots(r, c0);
    __m256 q[8];
    for (int k = 0; k < 8; ++k) q[k] = _mm256_load_ps(p + offset[k]);
    const __m256 t0 = _mm256_unpacklo_ps(q[0], q[1]), t2 = _mm256_unpacklo_ps(q[2], q[3]);
    const __m256 t4 = _mm256_unpacklo_ps(q[4], q[5]), t6 = _mm256_unpacklo_ps(q[6], q[7]);
    __m256 s[3], u[3];
    s[0] = _mm256_shuffle_ps(t0, t2, 0x44), u[0] = _mm256_shuffle_ps(t4, t6, 0x44);
    if constexpr (Columns > 1) s[1] = _mm256_shuffle_ps(t0, t2, 0xEE), u[1] = _mm256_shuffle_ps(t4, t6, 0xEE);
    if constexpr (Columns > 2) {
      const __m256 t1 = _mm256_unpackhi_ps(q[0], q[1]), t3 = _mm256_unpackhi_ps(q[2], q[3]);
      const __m256 t5 = _mm256_unpackhi_ps(q[4], q[5]), t7 = _mm256_unpackhi_ps(q[6], q[7]);
      s[2] = _mm256_shuffle_ps(t1, t3, 0x44), u[2] = _mm256_shuffle_ps(t5, t7, 0x44);
    }
    for (int k = 0; k < Columns; ++k) {
      if (!nearMask[k]) continue;
      const I8 near = d[k] < 2.25f;
      const F8 first = reinterpret_cast<F8>(_mm256_permute2f128_ps(s[k], u[k], 0x20));
      const F8 second = reinterpret_cast<F8>(_mm256_permute2f128_ps(s[k], u[k], 0x31));
      const F8 wt = ((0.65641505f - 0.10530279f * d[k]) * d[k] - 1.3882829f) * d[k] + 1.0f;
      const F8 value = second * wSecond + first * wFirst;
      sw = near ? sw + wt : sw;
      sum = near ? sum + wt * value : sum;
    }
  }
}

// Pixels i .. i+7 of one row from the band's table; false (and nothing written) where the group
// straddles a column boundary or a level lies off the curve, which the other ways handle.
template <class T, int C>
[[gnu::target("avx2")]] bool transferEightFromBand(const PixelSettings& ps, const ColumnPlaces& cols,
                                                  const RowPlace& row, const BandCurves& band, int32_t i,
                                                  uint16_t* outRow) {
  const int32_t col0 = cols.col0[size_t(i)], colEnd = cols.col1[size_t(i) + 7];
  if (cols.col0[size_t(i) + 7] != col0 || cols.col1[size_t(i)] != colEnd) return false;
  const int32_t hw = ps.hw;
  const F8 j = channelEight<T, C>(ps, row.in, i);
  const F8 v = float(hw - 1) * j;
  if (any(~((v >= 0.0f) & (v <= float(hw - 1))))) return false;
  const I8 lo = __builtin_convertvector(v, I8);
  const I8 hi = lo - (__builtin_convertvector(lo, F8) < v);  // ceil for v >= 0
  const F8 wl = __builtin_convertvector(hi, F8) - v;
  const I8 last = I8{} + (hw - 2);
  const I8 base = lo < last ? lo : last;
  const I8 hiIsFirst = hi == base;
  const F8 wSecond = hiIsFirst ? splat(0.0f) : 1.0f - wl;
  const F8 wFirst = hiIsFirst ? splat(1.0f) : wl;
  alignas(32) int32_t offset[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offset), reinterpret_cast<__m256i>(base * 8));
  const int32_t c0 = col0 - row.colMin;
  F8 sw = splat(0.0f), sum = splat(0.0f);
  switch (colEnd - col0) {
    case 2: bandTerms<3>(cols, row, band, i, c0, offset, wSecond, wFirst, sw, sum); break;
    case 1: bandTerms<2>(cols, row, band, i, c0, offset, wSecond, wFirst, sw, sum); break;
    default: bandTerms<1>(cols, row, band, i, c0, offset, wSecond, wFirst, sw, sum); break;
  }
  finishEight(ps, j, sw, sum, i, outRow);
  return true;
}

// Sixteen pixels at a time where the processor has AVX-512: the curve entries were read by
// sixteen-lane permutes of which eight lanes were used, and every other operation is as cheap for
// sixteen lanes. Written with intrinsics in the scalar pixel's order of operations, so each lane
// gives the eight-lane group's value to the bit.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

bool sixteenLanes() { return registerEntries() && lanes::sixteenLanes(); }

// The blend of a group's sums, its structure and its 16-bit result, stored at `to`.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline void finishSixteen(const PixelSettings& ps, __m512 j,
                                                                                   __m512 sw, __m512 sum,
                                                                                   uint16_t* to) {
  const __mmask16 blended = _mm512_cmp_ps_mask(sw, _mm512_setzero_ps(), _CMP_GT_OQ);
  const __m512 t = _mm512_mask_blend_ps(blended, j, _mm512_div_ps(sum, sw));
  __m512 out = t;
  if (ps.structure && blended) {
    const __m512 k = _mm512_set1_ps(-118.300995f), one = _mm512_set1_ps(1.0f);
    const __m512 tBelow = _mm512_sub_ps(t, one);
    const __m512 e1 = lanes::exp2Sixteen(_mm512_mul_ps(k, _mm512_mul_ps(t, t)));
    const __m512 e2 = lanes::exp2Sixteen(_mm512_mul_ps(k, _mm512_mul_ps(tBelow, tBelow)));
    const __m512 p = _mm512_mul_ps(
        _mm512_mul_ps(_mm512_sub_ps(_mm512_sub_ps(_mm512_set1_ps(2.0f), e1), e2), _mm512_set1_ps(0.5f)),
        _mm512_set1_ps(ps.structureStrength));
    const __m512 rest = _mm512_sub_ps(one, t);
    // (1 - ((1 - (j - t) / (1 - t)) ^ p)) (1 - t) + t, and (j / t) ^ p t
    const __m512 above = _mm512_add_ps(
        _mm512_mul_ps(
            _mm512_sub_ps(one, lanes::powSixteen(_mm512_sub_ps(one, _mm512_div_ps(_mm512_sub_ps(j, t), rest)), p)), rest),
        t);
    const __m512 below = _mm512_mul_ps(lanes::powSixteen(_mm512_div_ps(j, t), p), t);
    out = _mm512_mask_blend_ps(blended, t,
                               _mm512_mask_blend_ps(_mm512_cmp_ps_mask(j, t, _CMP_GE_OQ), below, above));
  }
  // std::clamp's order of comparisons, then the truncating conversion.
  const __m512 e = _mm512_add_ps(_mm512_mul_ps(out, _mm512_set1_ps(65535.0f)), _mm512_set1_ps(0.5f));
  const __m512 most = _mm512_set1_ps(65535.0f);
  const __m512 upper = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(most, e, _CMP_LT_OQ), e, most);
  const __m512 clamped = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(e, _mm512_setzero_ps(), _CMP_LT_OQ), upper,
                                              _mm512_setzero_ps());
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(clamped)));
}

template <class T, int C>
[[gnu::target(ORU_LANES16_TARGET)]] bool transferSixteen(const PixelSettings& ps, const ColumnPlaces& cols,
                                                          const RowPlace& row, int32_t i, uint16_t* outRow) {
  const int32_t col0 = cols.col0[size_t(i)], colEnd = cols.col1[size_t(i) + 15];
  const bool straddles = cols.col0[size_t(i) + 15] != col0 || cols.col1[size_t(i)] != colEnd;
  __m512i shift = _mm512_setzero_si512(), span = _mm512_setzero_si512();
  if (straddles) {
    if (cols.col0[size_t(i) + 15] > col0 + 1) return false;
    const __m512i first = _mm512_loadu_si512(cols.col0.data() + i), last = _mm512_loadu_si512(cols.col1.data() + i);
    shift = _mm512_sub_epi32(first, _mm512_set1_epi32(col0));
    span = _mm512_sub_epi32(last, first);
  }
  const int32_t hw = ps.hw;
  const __m512 j = _mm512_insertf32x8(
      _mm512_castps256_ps512(reinterpret_cast<__m256>(eight::channelEight<T, C>(ps, row.in, i))),
      reinterpret_cast<__m256>(eight::channelEight<T, C>(ps, row.in, i + 8)), 1);
  const __m512 top = _mm512_set1_ps(float(hw - 1));
  const __m512 v = _mm512_mul_ps(top, j);
  // NaN and levels past the curve's end go the scalar way.
  if (__mmask16(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GE_OQ) & _mm512_cmp_ps_mask(v, top, _CMP_LE_OQ)) !=
      __mmask16(0xFFFF))
    return false;
  const __m512i lo = _mm512_cvttps_epi32(v);
  // ceil for v >= 0
  const __m512i hi = _mm512_mask_add_epi32(lo, _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(lo), v, _CMP_LT_OQ), lo,
                                           _mm512_set1_epi32(1));
  const __m512 wl = _mm512_sub_ps(_mm512_cvtepi32_ps(hi), v);
  const __m512 oneMinusWl = _mm512_sub_ps(_mm512_set1_ps(1.0f), wl);
  __mmask16 part[4];
  for (int k = 0; k < 4; ++k) {
    const int32_t n = std::clamp(hw - 16 * k, 0, 16);
    part[k] = __mmask16((1u << n) - 1);
  }
  const __mmask16 loUpper = _mm512_test_epi32_mask(lo, _mm512_set1_epi32(32));
  const __mmask16 hiUpper = _mm512_test_epi32_mask(hi, _mm512_set1_epi32(32));
  __m512 sw = _mm512_setzero_ps(), sum = _mm512_setzero_ps();
  const __m512 limit = _mm512_set1_ps(2.25f);
  for (int32_t tr = row.row0; tr <= row.row1; ++tr) {
    const __m512 dy = _mm512_set1_ps(row.ay2[tr - row.row0]);
    const float* const* rowCurves = row.curves + size_t(tr - row.row0) * size_t(row.gridColumns);
    for (int32_t col = col0; col <= colEnd; ++col) {
      __m512 d;
      __mmask16 near;
      if (!straddles) {
        d = _mm512_add_ps(_mm512_loadu_ps(cols.ax2[col - col0].data() + i), dy);
        near = _mm512_cmp_ps_mask(d, limit, _CMP_LT_OQ);
      } else {
        const int32_t c = col - col0;
        const __m512i place = _mm512_sub_epi32(_mm512_set1_epi32(c), shift);
        // Places -1 and 3 are outside every lane's range; the loads stay inside the three rows.
        const __m512 here = _mm512_loadu_ps(cols.ax2[std::min(c, 2)].data() + i);
        const __m512 before = _mm512_loadu_ps(cols.ax2[std::max(c - 1, 0)].data() + i);
        d = _mm512_add_ps(_mm512_mask_blend_ps(_mm512_test_epi32_mask(shift, shift), here, before), dy);
        near = _mm512_cmp_ps_mask(d, limit, _CMP_LT_OQ) &
               _mm512_cmpge_epi32_mask(place, _mm512_setzero_si512()) & _mm512_cmple_epi32_mask(place, span);
      }
      if (!near) continue;
      const float* c = rowCurves[col - row.colMin];
      if (!c) continue;
      // ((0.65641505 - 0.10530279 d) d - 1.3882829) d + 1
      const __m512 wt = _mm512_add_ps(
          _mm512_mul_ps(
              _mm512_sub_ps(_mm512_mul_ps(_mm512_sub_ps(_mm512_set1_ps(0.65641505f),
                                                        _mm512_mul_ps(_mm512_set1_ps(0.10530279f), d)),
                                          d),
                            _mm512_set1_ps(1.3882829f)),
              d),
          _mm512_set1_ps(1.0f));
      const __m512 q0 = _mm512_maskz_loadu_ps(part[0], c), q1 = _mm512_maskz_loadu_ps(part[1], c + 16);
      const __m512 q2 = _mm512_maskz_loadu_ps(part[2], c + 32), q3 = _mm512_maskz_loadu_ps(part[3], c + 48);
      const __m512 atLo = _mm512_mask_blend_ps(loUpper, _mm512_permutex2var_ps(q0, lo, q1),
                                               _mm512_permutex2var_ps(q2, lo, q3));
      const __m512 atHi = _mm512_mask_blend_ps(hiUpper, _mm512_permutex2var_ps(q0, hi, q1),
                                               _mm512_permutex2var_ps(q2, hi, q3));
      const __m512 value = _mm512_add_ps(_mm512_mul_ps(atHi, oneMinusWl), _mm512_mul_ps(atLo, wl));
      sw = _mm512_mask_add_ps(sw, near, sw, wt);
      sum = _mm512_mask_add_ps(sum, near, sum, _mm512_mul_ps(wt, value));
    }
  }
  finishSixteen(ps, j, sw, sum, outRow + i);
  return true;
}

// Two groups of sixteen (pixels i .. i + 31) whose pixels all blend the same tile columns, side by side:
// each group's sums are a chain of dependent adds, and two chains keep the adder busy where one left
// it waiting. Each lane gets transferSixteen's operations in its order, so the same values; false (and
// nothing written) where the groups differ in their columns or a level lies off the curve.
template <class T, int C>
[[gnu::target(ORU_LANES16_TARGET)]] bool transferThirtyTwo(const PixelSettings& ps, const ColumnPlaces& cols,
                                                           const RowPlace& row, int32_t i, uint16_t* outRow) {
  const int32_t col0 = cols.col0[size_t(i)], colEnd = cols.col1[size_t(i) + 31];
  if (cols.col0[size_t(i) + 31] != col0 || cols.col1[size_t(i)] != colEnd) return false;
  const int32_t hw = ps.hw;
  const __m512 top = _mm512_set1_ps(float(hw - 1));
  __m512 j[2], wl[2], oneMinusWl[2];
  __m512i lo[2], hi[2];
  __mmask16 loUpper[2], hiUpper[2];
  for (int g = 0; g < 2; ++g) {
    const int32_t at = i + 16 * g;
    j[g] = _mm512_insertf32x8(
        _mm512_castps256_ps512(reinterpret_cast<__m256>(eight::channelEight<T, C>(ps, row.in, at))),
        reinterpret_cast<__m256>(eight::channelEight<T, C>(ps, row.in, at + 8)), 1);
    const __m512 v = _mm512_mul_ps(top, j[g]);
    if (__mmask16(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GE_OQ) & _mm512_cmp_ps_mask(v, top, _CMP_LE_OQ)) !=
        __mmask16(0xFFFF))
      return false;
    lo[g] = _mm512_cvttps_epi32(v);
    hi[g] = _mm512_mask_add_epi32(lo[g], _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(lo[g]), v, _CMP_LT_OQ), lo[g],
                                  _mm512_set1_epi32(1));
    wl[g] = _mm512_sub_ps(_mm512_cvtepi32_ps(hi[g]), v);
    oneMinusWl[g] = _mm512_sub_ps(_mm512_set1_ps(1.0f), wl[g]);
    loUpper[g] = _mm512_test_epi32_mask(lo[g], _mm512_set1_epi32(32));
    hiUpper[g] = _mm512_test_epi32_mask(hi[g], _mm512_set1_epi32(32));
  }
  __mmask16 part[4];
  for (int k = 0; k < 4; ++k) {
    const int32_t n = std::clamp(hw - 16 * k, 0, 16);
    part[k] = __mmask16((1u << n) - 1);
  }
  __m512 sw[2] = {_mm512_setzero_ps(), _mm512_setzero_ps()}, sum[2] = {_mm512_setzero_ps(), _mm512_setzero_ps()};
  const __m512 limit = _mm512_set1_ps(2.25f);
  for (int32_t tr = row.row0; tr <= row.row1; ++tr) {
    const __m512 dy = _mm512_set1_ps(row.ay2[tr - row.row0]);
    const float* const* rowCurves = row.curves + size_t(tr - row.row0) * size_t(row.gridColumns);
    for (int32_t col = col0; col <= colEnd; ++col) {
      __m512 d[2];
      __mmask16 near[2];
      for (int g = 0; g < 2; ++g) {
        d[g] = _mm512_add_ps(_mm512_loadu_ps(cols.ax2[col - col0].data() + i + 16 * g), dy);
        near[g] = _mm512_cmp_ps_mask(d[g], limit, _CMP_LT_OQ);
      }
      if (!(near[0] | near[1])) continue;
      const float* c = rowCurves[col - row.colMin];
      if (!c) continue;
      const __m512 q0 = _mm512_maskz_loadu_ps(part[0], c), q1 = _mm512_maskz_loadu_ps(part[1], c + 16);
      const __m512 q2 = _mm512_maskz_loadu_ps(part[2], c + 32), q3 = _mm512_maskz_loadu_ps(part[3], c + 48);
      for (int g = 0; g < 2; ++g) {
        // ((0.65641505 - 0.10530279 d) d - 1.3882829) d + 1
        const __m512 wt = _mm512_add_ps(
            _mm512_mul_ps(
                _mm512_sub_ps(_mm512_mul_ps(_mm512_sub_ps(_mm512_set1_ps(0.65641505f),
                                                          _mm512_mul_ps(_mm512_set1_ps(0.10530279f), d[g])),
                                            d[g]),
                              _mm512_set1_ps(1.3882829f)),
                d[g]),
            _mm512_set1_ps(1.0f));
        const __m512 atLo = _mm512_mask_blend_ps(loUpper[g], _mm512_permutex2var_ps(q0, lo[g], q1),
                                                 _mm512_permutex2var_ps(q2, lo[g], q3));
        const __m512 atHi = _mm512_mask_blend_ps(hiUpper[g], _mm512_permutex2var_ps(q0, hi[g], q1),
                                                 _mm512_permutex2var_ps(q2, hi[g], q3));
        const __m512 value = _mm512_add_ps(_mm512_mul_ps(atHi, oneMinusWl[g]), _mm512_mul_ps(atLo, wl[g]));
        sw[g] = _mm512_mask_add_ps(sw[g], near[g], sw[g], wt);
        sum[g] = _mm512_mask_add_ps(sum[g], near[g], sum[g], _mm512_mul_ps(wt, value));
      }
    }
  }
  for (int g = 0; g < 2; ++g) finishSixteen(ps, j[g], sw[g], sum[g], outRow + i + 16 * g);
  return true;
}

#pragma GCC diagnostic pop

}  // namespace eight

template <class T, int C>
void fullResolutionRows(const FullResolutionSettings& s, const void* src, int64_t srcStride, math::Recti dstRect,
                        const TransferRegion& transfer, void* dst, int64_t dstStride) {
  const FullTileGrid g = fullTileGrid(s);
  PixelSettings ps;
  ps.hw = std::max(s.histogramWidth, 1);
  ps.channel = s.selectedChannel;
  ps.structure = (s.options & 2) != 0;
  ps.structureStrength = s.structureStrength;
  ps.outputMode = C == 1 ? 1 : s.outputMode;
  const int64_t w = std::max(s.imageSize.x, 1), h = std::max(s.imageSize.y, 1);
  const float invTW = 1.0f / float(g.tileW), invTH = 1.0f / float(g.tileH);
  const int32_t width = dstRect.width();
  if (width <= 0 || dstRect.height() <= 0) return;
  ColumnPlaces cols;
  cols.col0.resize(size_t(width));
  cols.col1.resize(size_t(width));
  for (auto& a : cols.ax2) a.resize(size_t(width));
  int32_t colMin = INT32_MAX, colMax = INT32_MIN;
  for (int32_t x = dstRect.mins.x; x < dstRect.maxs.x; ++x) {
    const size_t i = size_t(x - dstRect.mins.x);
    const int64_t X = int64_t(x) * s.originalWidth / w;
    const int32_t N = int32_t(X / g.tileW);
    const float xt = float(X) * invTW;
    const float tx = float(N) + (xt - std::floor(xt));
    const int32_t col0 = std::min(std::max(N - 1, 0), g.lastX), col1 = std::min(std::max(N + 1, 0), g.lastX);
    cols.col0[i] = col0, cols.col1[i] = col1;
    for (int32_t k = 0; k < 3; ++k) {
      const float ax = tx - 0.5f - float(col0 + k);
      cols.ax2[k][i] = ax * ax;
    }
    colMin = std::min(colMin, col0), colMax = std::max(colMax, col1);
  }
  const int32_t gridColumns = std::max(colMax - colMin + 1, 0);
  std::vector<const float*> curves(size_t(gridColumns) * 3);
  RowPlace row;
  row.curves = curves.data();
  row.gridColumns = gridColumns;
  row.colMin = colMin;
  const bool wide = ps.outputMode == 1 && lanes::eightLanes();
  auto eightAt = ps.hw <= 64 && eight::registerEntries() ? eight::transferEightFromRegisters<T, C>
                                                         : eight::transferEight<T, C>;
  const bool sixteen = wide && ps.hw <= 64 && eight::sixteenLanes();
  // Where entries are not read from registers, they come from the band's table.
  const bool fromBand = wide && !(ps.hw <= 64 && eight::registerEntries());
  eight::BandCurves band;
  for (int32_t y = dstRect.mins.y; y < dstRect.maxs.y; ++y) {
    row.in = static_cast<const T*>(src) + int64_t(y - dstRect.mins.y) * srcStride;
    const int64_t Y = int64_t(y) * s.originalHeight / h;
    const int32_t O = int32_t(Y / g.tileH);
    const float yt = float(Y) * invTH;
    const float ty = float(O) + (yt - std::floor(yt));
    // An empty grid (lastY -1) gives an empty range.
    row.row0 = std::min(std::max(O - 1, 0), g.lastY), row.row1 = std::min(std::max(O + 1, 0), g.lastY);
    for (int32_t tr = row.row0; tr <= row.row1; ++tr) {
      const float ay = ty - 0.5f - float(tr);
      row.ay2[tr - row.row0] = ay * ay;
      for (int32_t col = colMin; col <= colMax; ++col)
        curves[size_t(tr - row.row0) * size_t(gridColumns) + size_t(col - colMin)] = curveOf(transfer, col, tr, ps.hw);
    }
    void* outRow = ps.outputMode == 1
                       ? static_cast<void*>(static_cast<uint16_t*>(dst) + int64_t(y - dstRect.mins.y) * dstStride)
                       : static_cast<void*>(static_cast<float*>(dst) + int64_t(y - dstRect.mins.y) * dstStride);
    int32_t i = 0;
    if (sixteen) {
      while (i + 16 <= width) {
        if (i + 32 <= width && eight::transferThirtyTwo<T, C>(ps, cols, row, i, static_cast<uint16_t*>(outRow))) {
          i += 32;
          continue;
        }
        if (!eight::transferSixteen<T, C>(ps, cols, row, i, static_cast<uint16_t*>(outRow)))
          for (int32_t h = i; h < i + 16; h += 8)
            if (!eightAt(ps, cols, row, h, static_cast<uint16_t*>(outRow)))
              for (int32_t k = h; k < h + 8; ++k) transferPixel<T, C>(ps, cols, row, k, outRow);
        i += 16;
      }
      // The rest as one more group ending at the row's end: a lane's value is its own pixel's, so
      // the pixels done twice get the same value again, and none goes the slow way.
      if (i < width && width >= 16 &&
          eight::transferSixteen<T, C>(ps, cols, row, width - 16, static_cast<uint16_t*>(outRow)))
        i = width;
    }
    if (fromBand) band.fill(row, ps.hw);
    if (wide)
      for (; i + 8 <= width; i += 8)
        if (!(fromBand && band.ready() &&
              eight::transferEightFromBand<T, C>(ps, cols, row, band, i, static_cast<uint16_t*>(outRow))) &&
            !eightAt(ps, cols, row, i, static_cast<uint16_t*>(outRow)))
          for (int32_t k = i; k < i + 8; ++k) transferPixel<T, C>(ps, cols, row, k, outRow);
    for (; i < width; ++i) transferPixel<T, C>(ps, cols, row, i, outRow);
  }
}

}  // namespace

void tileTransferFullResolutionRect(const FullResolutionSettings& s, FullResolutionInput layout, const void* src,
                                    int64_t srcStride, math::Recti dstRect, const TransferRegion& transfer, void* dst,
                                    int64_t dstStride) {
  switch (layout) {
    case FullResolutionInput::Rgb8:
      fullResolutionRows<uint8_t, 3>(s, src, srcStride, dstRect, transfer, dst, dstStride);
      break;
    case FullResolutionInput::Rgb16:
      fullResolutionRows<uint16_t, 3>(s, src, srcStride, dstRect, transfer, dst, dstStride);
      break;
    case FullResolutionInput::Rgba32F:
      fullResolutionRows<float, 4>(s, src, srcStride, dstRect, transfer, dst, dstStride);
      break;
    case FullResolutionInput::Luminance:
      fullResolutionRows<float, 1>(s, src, srcStride, dstRect, transfer, dst, dstStride);
      break;
  }
}

}  // namespace oru::filtering
