#include "filters/SSBSmoothing.h"

#include "assert/Assert.h"
#include "filters/EightLanes.h"
#include "filters/SixteenLanes.h"
#include "filters/ThreadScratch.h"
#include "math/IntrinsicsSupport.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define ORU_SSB_SSE2 1
#endif

namespace oru::filtering {

namespace {

constexpr int kTaps = 17;
constexpr int kPassMargin = 28;
// The vector path asks for a wider source than its passes reach; its planes keep only the reach,
// as every pass's output depends only on the samples the pattern reaches.
constexpr int kPlaneMargin = 32;

// Offsets (dx, dy) of the three passes; entry 0 is the centre.
constexpr int8_t kPattern[3][kTaps][2] = {
    {{0, 0}, {-7, 4}, {27, -7}, {-21, -4}, {5, -28}, {-14, 1}, {10, 26}, {16, 10}, {15, 13},
     {11, -7}, {7, 25}, {6, 28}, {-20, 27}, {-28, 24}, {-15, -23}, {-6, 27}, {2, 26}},
    {{0, 0}, {-10, 28}, {-3, -16}, {-18, 2}, {28, -8}, {5, -7}, {-13, -19}, {-7, -6}, {-11, -4},
     {-24, -21}, {0, -16}, {-16, -5}, {7, 16}, {18, 24}, {-5, -26}, {-24, -9}, {22, -21}},
    {{0, 0}, {-13, -11}, {-26, 25}, {-23, 8}, {-7, 12}, {16, -15}, {20, -6}, {20, 28}, {20, -22},
     {-2, 15}, {-7, -6}, {25, 11}, {-17, 13}, {0, 23}, {-3, 21}, {15, 5}, {-22, -18}}};

// Just under 1 / 0.12: a colour distance of 0.12 replaces the sample by the centre.
const float kSimilarity = 8.33333f;

inline math::Recti grow(math::Recti r, int32_t n) {
  return math::Recti(math::Vec2i(r.mins.x - n, r.mins.y - n), math::Vec2i(r.maxs.x + n, r.maxs.y + n));
}

inline float clampUnit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

inline void toYCbCr(float r, float g, float b, float out[3]) {
  out[0] = clampUnit((0.299f * r + 0.587f * g) + 0.114f * b);
  out[1] = clampUnit((-0.169f * r + -0.331f * g) + 0.5f * b + 0.5f);
  out[2] = clampUnit((0.5f * r + -0.419f * g) + -0.081f * b + 0.5f);
}

inline void readYCbCr(const SsbSource& s, int32_t x, int32_t y, float out[3]) {
  const int64_t row = int64_t(y - s.rect.mins.y) * s.stride;
  const int64_t col = int64_t(x - s.rect.mins.x);
  switch (s.layout) {
    case SsbInput::Rgb8: {
      const uint8_t* p = static_cast<const uint8_t*>(s.data) + row + col * 3;
      const float k = 0.003921569f;
      toYCbCr(float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, out);
      break;
    }
    case SsbInput::Rgb16: {
      const uint16_t* p = static_cast<const uint16_t*>(s.data) + row + col * 3;
      const float k = 1.5259022e-05f;
      toYCbCr(float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, out);
      break;
    }
    case SsbInput::Rgba32F: {
      const float* p = static_cast<const float*>(s.data) + row + col * 4;
      toYCbCr(p[0], p[1], p[2], out);
      break;
    }
  }
}

// Working memory borrowed from the thread (a job's slots 0 and 1): a tile's buffers are fully written
// before they are read, so reusing them saves the zeroing and page faults of fresh allocations for
// every tile.
ScratchSlot slotOf(int slot) { return ScratchSlot(int(ScratchSlot::Job0) + slot); }

size_t samplesOf(math::Recti r) { return size_t(std::max(r.width(), 0)) * size_t(std::max(r.height(), 0)) * 3; }

// A float working image of three channels over `rect` (image coordinates).
struct Work {
  math::Recti rect;
  std::optional<Scratch<float>> own;
  float* px;
  Work(math::Recti r, int slot) : rect(r), own(std::in_place, slotOf(slot), samplesOf(r) + 16), px(own->data()) {}
  // In the memory of another work image that holds at least as many samples.
  Work(math::Recti r, const Work& memory) : rect(r), px(memory.px) { ORU_ASSERT(samplesOf(r) <= samplesOf(memory.rect)); }
  float* at(int32_t x, int32_t y) {
    return px + (size_t(y - rect.mins.y) * size_t(rect.width()) + size_t(x - rect.mins.x)) * 3;
  }
};

// One scalar pass at (x, y), reading `in` with samples clamped to the image.
inline void scalarPixel(int pass, Work& in, math::Vec2i size, int32_t x, int32_t y, float acc[3]) {
  const float* c = in.at(std::clamp(x, 0, size.x - 1), std::clamp(y, 0, size.y - 1));
  acc[0] = c[0], acc[1] = c[1], acc[2] = c[2];
  for (int k = 1; k < kTaps; ++k) {
    const float* s = in.at(std::clamp(x + kPattern[pass][k][0], 0, size.x - 1),
                           std::clamp(y + kPattern[pass][k][1], 0, size.y - 1));
    const float d0 = s[0] - c[0], d1 = s[1] - c[1], d2 = s[2] - c[2];
    const float dist = (std::fabs(d0) + std::fabs(d1)) + std::fabs(d2);
    const float m = std::min(dist * kSimilarity, 1.0f);
    acc[0] += s[0] - m * d0;
    acc[1] += s[1] - m * d1;
    acc[2] += s[2] - m * d2;
  }
  const float inv = 1.0f / 17.0f;
  acc[0] *= inv, acc[1] *= inv, acc[2] *= inv;
}

}  // namespace

void rgbToYCbCr(float r, float g, float b, float out[3]) { toYCbCr(r, g, b, out); }

namespace {
int gLaneLimit = 32;
}  // namespace

void ssbLimitLaneGroup(int lanes) { gLaneLimit = lanes; }

bool ssbUsesSimd(float forceNoSimd) {
#ifdef ORU_SSB_SSE2
  return math::intrinsicsSupport().useSse2() && forceNoSimd != 1.0f;
#else
  return forceNoSimd != 1.0f;
#endif
}

int32_t ssbMargin(bool simd) { return simd ? 3 * kPlaneMargin : 3 * kPassMargin; }

math::Recti ssbInputRect(bool simd, math::Vec2i size, math::Recti dst) {
  const int32_t m = ssbMargin(simd);
  return math::Recti(math::Vec2i(std::max(dst.mins.x - m, 0), std::max(dst.mins.y - m, 0)),
                     math::Vec2i(std::min(dst.maxs.x + m, size.x), std::min(dst.maxs.y + m, size.y)));
}

void ssbComputeScalar(const SsbSource& src, math::Vec2i size, math::Recti dstRect, uint16_t* dst, int64_t dstStride) {
  const math::Recti image(size);
  const math::Recti r1 = grow(dstRect, kPassMargin) & image;
  const math::Recti r2 = grow(r1, kPassMargin) & image;
  const math::Recti r3 = grow(r2, kPassMargin) & image;
  ORU_ASSERT(r3 == src.rect);
  // Whatever the source holds beyond R3 is not needed; what it lacks is read from its edge.
  Work t3(r3, 0);
  for (int32_t y = r3.mins.y; y < r3.maxs.y; ++y)
    for (int32_t x = r3.mins.x; x < r3.maxs.x; ++x)
      readYCbCr(src, std::clamp(x, src.rect.mins.x, src.rect.maxs.x - 1), std::clamp(y, src.rect.mins.y, src.rect.maxs.y - 1),
                t3.at(x, y));
  // The last pass writes into the first pass's buffer, which is no longer read by then.
  Work t2(r2, 1), t1(r1, t3);
  auto pass = [&](int p, Work& in, Work& out) {
    // Away from the image edge no sample needs clamping: fixed offsets into the input.
    std::ptrdiff_t offset[kTaps];
    for (int k = 0; k < kTaps; ++k)
      offset[k] = (std::ptrdiff_t(kPattern[p][k][1]) * in.rect.width() + kPattern[p][k][0]) * 3;
    const float inv = 1.0f / 17.0f;
    for (int32_t y = out.rect.mins.y; y < out.rect.maxs.y; ++y) {
      const bool rowInside = y >= kPassMargin && y + kPassMargin < size.y;
      for (int32_t x = out.rect.mins.x; x < out.rect.maxs.x; ++x) {
        float* o = out.at(x, y);
        if (!rowInside || x < kPassMargin || x + kPassMargin >= size.x) {
          scalarPixel(p, in, size, x, y, o);
          continue;
        }
        const float* c = in.at(x, y);
        float acc[3] = {c[0], c[1], c[2]};
        for (int k = 1; k < kTaps; ++k) {
          const float* sp = c + offset[k];
          const float d0 = sp[0] - c[0], d1 = sp[1] - c[1], d2 = sp[2] - c[2];
          const float dist = (std::fabs(d0) + std::fabs(d1)) + std::fabs(d2);
          const float m = std::min(dist * kSimilarity, 1.0f);
          acc[0] += sp[0] - m * d0;
          acc[1] += sp[1] - m * d1;
          acc[2] += sp[2] - m * d2;
        }
        o[0] = acc[0] * inv, o[1] = acc[1] * inv, o[2] = acc[2] * inv;
      }
    }
  };
  // Clamped samples stay inside each pass's input: every working rectangle covers its margin or the image edge.
  pass(0, t3, t2);
  pass(1, t2, t1);
  for (int32_t y = dstRect.mins.y; y < dstRect.maxs.y; ++y) {
    uint16_t* o = dst + int64_t(y - dstRect.mins.y) * dstStride;
    for (int32_t x = dstRect.mins.x; x < dstRect.maxs.x; ++x, o += 3) {
      float acc[3];
      scalarPixel(2, t1, size, x, y, acc);
      for (int c = 0; c < 3; ++c) o[c] = uint16_t(std::floor(acc[c] * 65535.0f + 0.5f));
    }
  }
}

namespace {

// The vector path works in 16-bit fixed point: a value v in [0, 1] is the word round(v * 65535) - 32768,
// so a saturating subtraction gives the difference of two samples exactly wherever it matters (a
// sample further than 0.12 from the centre is replaced by it whatever the difference). A pass is then
//   out = c + round(sum_k d_k * w_k / 17),  d_k = s_k - c,  w_k = max(0, 1 - 8.33333 * dist_k)
// which is the float mean of the samples pulled towards the centre, c + (1 - m) * d, rearranged. The
// weight is taken as 4 * max(0, 7865 - dist) in 15-bit fraction (7865 of 65535 is 0.12), which leaves
// out a factor of 32768 / (4 * 7865) = 1.0417 that the division by 17 puts back. Each pass rounds to
// the word, so a pass is within a sixty-five-thousandth or so of the float one. Integer arithmetic
// rounds the same in every lane and in any order: the sixteen-lane kernel and the one-pixel model below
// give the same words.
using Word = int16_t;
constexpr int kWordBias = 32768;
constexpr int kCut = 7865;
// round(e * 32768 / (4 * 7865) / 17) as ((((|e| * 64251) >> 16) + 8) >> 4), the sign put back.
constexpr int kScale = 64251;

// One output row of a pass reads 2 * kPassMargin + 1 rows of its input, so the passes run down the
// tile together, kChunkRows rows at a time, and each plane is a ring of its last kRingRows rows.
constexpr int32_t kRingRows = 64;
constexpr int32_t kChunkRows = 8;
// Rows are padded for the widest group (thirty-two words with AVX-512); the AVX2 kernel takes sixteen.
constexpr int32_t kGroup = 32;
constexpr int32_t kGroup16 = 16;
static_assert(kRingRows >= 2 * kPassMargin + kChunkRows && (kRingRows & (kRingRows - 1)) == 0);

// Three word planes whose rows are padded to a multiple of the group, so no group's store leaves its
// row. Row j lives in ring row j % kRingRows. A group at a row's end reads up to kGroup samples past
// it, into the next ring row, or past the last one into the slack after the planes.
struct Planes {
  int32_t width = 0, height = 0, stride = 0;
  Word* data;
  static int32_t strideOf(int32_t w) { return (w + kGroup - 1) & ~(kGroup - 1); }
  static size_t samples(int32_t w) { return size_t(strideOf(w)) * size_t(kRingRows) * 3; }
  Planes(int32_t w, int32_t h, Word* memory) : width(w), height(h), stride(strideOf(w)), data(memory) {}
  Word* row(int c, int32_t j) {
    return data + (size_t(c) * size_t(kRingRows) + size_t(j & (kRingRows - 1))) * size_t(stride);
  }
};

inline Word toWord(float v) { return Word(int(std::nearbyint(v * 65535.0f)) - kWordBias); }

inline int saturate(int v) { return std::clamp(v, -32768, 32767); }

inline int scaleSum(int e) {
  const int q = ((int((uint32_t(std::abs(e)) * uint32_t(kScale)) >> 16)) + 8) >> 4;
  return e < 0 ? -q : q;
}

// One pixel of a pass as the lanes work it out; `rows[c][k]` point at the sample of entry k.
inline void modelPixel(const Word* const rows[3][kTaps], int32_t i, int out[3]) {
  const int c[3] = {rows[0][0][i], rows[1][0][i], rows[2][0][i]};
  int e[3] = {0, 0, 0};
  for (int k = 1; k < kTaps; ++k) {
    int d[3];
    int dist = 0;
    for (int ch = 0; ch < 3; ++ch) {
      d[ch] = saturate(rows[ch][k][i] - c[ch]);
      dist += std::abs(d[ch]);
    }
    const int w = std::max(kCut - dist, 0) << 2;
    for (int ch = 0; ch < 3; ++ch) e[ch] += (d[ch] * w + 16384) >> 15;
  }
  for (int ch = 0; ch < 3; ++ch) out[ch] = saturate(c[ch] + scaleSum(e[ch]));
}

void setRows(Planes& in, int pass, int32_t j, const Word* rows[3][kTaps]) {
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kTaps; ++k)
      rows[c][k] = in.row(c, j + kPassMargin + kPattern[pass][k][1]) + kPassMargin + kPattern[pass][k][0];
}

void modelPass(int pass, Planes& in, Planes& out, int32_t j0, int32_t j1) {
  const Word* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(in, pass, j, rows);
    Word* o[3] = {out.row(0, j), out.row(1, j), out.row(2, j)};
    for (int32_t i = 0; i < out.width; ++i) {
      int v[3];
      modelPixel(rows, i, v);
      for (int c = 0; c < 3; ++c) o[c][i] = Word(v[c]);
    }
  }
}

void modelLastPass(Planes& p2, int32_t w, int32_t j0, int32_t j1, uint16_t* dst, int64_t dstStride) {
  const Word* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(p2, 2, j, rows);
    uint16_t* o = dst + int64_t(j) * dstStride;
    for (int32_t i = 0; i < w; ++i) {
      int v[3];
      modelPixel(rows, i, v);
      for (int c = 0; c < 3; ++c) o[i * 3 + c] = uint16_t(v[c] + kWordBias);
    }
  }
}

template <class T>
const T* sourceRow(const SsbSource& src, int32_t y) {
  if (src.row) return static_cast<const T*>(src.row(src.rowContext, y));
  return static_cast<const T*>(src.data) + int64_t(y - src.rect.mins.y) * src.stride;
}

// A 16-bit RGB pixel's words: the YCbCr of its values scaled to 0..65535 (the 16-bit scale is all but
// exactly 1 / 65535, so the unit's conversion times 65535), rounded, clamped by the saturation.
template <class F> ORU_LANES F y16(F r, F g, F b) { return ((0.299f * r + 0.587f * g) + 0.114f * b) - 32768.0f; }
template <class F> ORU_LANES F cb16(F r, F g, F b) { return ((-0.169f * r + -0.331f * g) + 0.5f * b) - 0.5f; }
template <class F> ORU_LANES F cr16(F r, F g, F b) { return ((0.5f * r + -0.419f * g) + -0.081f * b) - 0.5f; }

inline Word roundToWord(float v) { return Word(std::clamp(std::nearbyint(v), -32768.0f, 32767.0f)); }

inline void words16(const uint16_t* p, Word* const rows[3], int32_t i) {
  const float r = p[0], g = p[1], b = p[2];
  rows[0][i] = roundToWord(y16(r, g, b));
  rows[1][i] = roundToWord(cb16(r, g, b));
  rows[2][i] = roundToWord(cr16(r, g, b));
}

// One source pixel's words at column i of the planes' rows; k scales byte values to the unit.
template <class T, int C>
inline void pixelWords(const T* p, float k, Word* const rows[3], int32_t i) {
  if constexpr (std::is_same_v<T, uint16_t>) {
    words16(p, rows, i);
  } else {
    float ycc[3];
    if constexpr (std::is_same_v<T, float>)
      toYCbCr(p[0], p[1], p[2], ycc);
    else
      toYCbCr(float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, ycc);
    for (int c = 0; c < 3; ++c) rows[c][i] = toWord(ycc[c]);
  }
}

// The working planes' first image: the source in YCbCr, its edge repeated out to the margin.
template <class T, int C>
void fillPlanes(const SsbSource& src, math::Recti dstRect, Planes& p0, float k, int32_t j0, int32_t j1) {
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const T* line = sourceRow<T>(src, y);
    Word* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    for (int32_t i = 0; i < p0.width; ++i) {
      const int32_t x = std::clamp(dstRect.mins.x - 3 * kPassMargin + i, src.rect.mins.x, src.rect.maxs.x - 1);
      pixelWords<T, C>(line + int64_t(x - src.rect.mins.x) * C, k, rows, i);
    }
    // The row padding feeds only lanes that pass 1 drops; keep it defined.
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, Word(0));
  }
}

#ifdef ORU_SSB_SSE2

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i loadWords(const Word* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen pixels of modelPixel.
[[gnu::target("avx2"), gnu::always_inline]] inline void group16(const Word* const rows[3][kTaps], int32_t i,
                                                               __m256i out[3]) {
  const __m256i c[3] = {loadWords(rows[0][0] + i), loadWords(rows[1][0] + i), loadWords(rows[2][0] + i)};
  const __m256i cut = _mm256_set1_epi16(kCut);
  __m256i e[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int k = 1; k < kTaps; ++k) {
    __m256i d[3];
    for (int ch = 0; ch < 3; ++ch) d[ch] = _mm256_subs_epi16(loadWords(rows[ch][k] + i), c[ch]);
    const __m256i dist = _mm256_adds_epu16(_mm256_adds_epu16(_mm256_abs_epi16(d[0]), _mm256_abs_epi16(d[1])),
                                           _mm256_abs_epi16(d[2]));
    const __m256i w = _mm256_slli_epi16(_mm256_subs_epu16(cut, dist), 2);
    for (int ch = 0; ch < 3; ++ch) e[ch] = _mm256_add_epi16(e[ch], _mm256_mulhrs_epi16(d[ch], w));
  }
  const __m256i eight = _mm256_set1_epi16(8), scale = _mm256_set1_epi16(Word(kScale));
  for (int ch = 0; ch < 3; ++ch) {
    const __m256i q =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(_mm256_abs_epi16(e[ch]), scale), eight), 4);
    out[ch] = _mm256_adds_epi16(c[ch], _mm256_sign_epi16(q, e[ch]));
  }
}

// Groups run into the row padding, never past the plane.
[[gnu::target("avx2")]] void pass16(int pass, Planes& in, Planes& out, int32_t j0, int32_t j1) {
  const Word* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(in, pass, j, rows);
    Word* o[3] = {out.row(0, j), out.row(1, j), out.row(2, j)};
    for (int32_t i = 0; i < out.width; i += kGroup16) {
      __m256i v[3];
      group16(rows, i, v);
      for (int c = 0; c < 3; ++c) _mm256_storeu_si256(reinterpret_cast<__m256i*>(o[c] + i), v[c]);
    }
  }
}

// Byte shuffles that interleave eight pixels' Y, Cb and Cr words: byte b of output block o takes byte
// at[o][ch][b] of channel ch's words (or none, 0x80).
struct Interleave {
  alignas(16) uint8_t at[3][3][16];
  constexpr Interleave() : at{} {
    for (int o = 0; o < 3; ++o)
      for (int ch = 0; ch < 3; ++ch)
        for (int b = 0; b < 16; ++b) {
          const int word = o * 8 + b / 2;
          at[o][ch][b] = word % 3 == ch ? uint8_t((word / 3) * 2 + b % 2) : uint8_t(0x80);
        }
  }
};
constexpr Interleave kInterleave{};

[[gnu::target("avx2"), gnu::always_inline]] inline void interleave8(const __m128i v[3], uint16_t* to) {
  for (int o = 0; o < 3; ++o) {
    __m128i block = _mm_setzero_si128();
    for (int ch = 0; ch < 3; ++ch)
      block = _mm_or_si128(block, _mm_shuffle_epi8(v[ch], _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.at[o][ch]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + o * 8), block);
  }
}

// One row of the last pass from column i0, sixteen at a time: the words back to unsigned, interleaved as
// Y, Cb, Cr; lanes past the row's end are not written.
[[gnu::target("avx2"), gnu::always_inline]] inline void lastRow16(const Word* const rows[3][kTaps], int32_t i0, int32_t w,
                                                                 uint16_t* o) {
  const __m256i bias = _mm256_set1_epi16(Word(0x8000));
  for (int32_t i = i0; i < w; i += kGroup16) {
    __m256i v[3];
    group16(rows, i, v);
    for (int c = 0; c < 3; ++c) v[c] = _mm256_xor_si256(v[c], bias);
    if (i + kGroup16 <= w) {
      for (int h = 0; h < 2; ++h) {
        const __m128i half[3] = {h ? _mm256_extracti128_si256(v[0], 1) : _mm256_castsi256_si128(v[0]),
                                 h ? _mm256_extracti128_si256(v[1], 1) : _mm256_castsi256_si128(v[1]),
                                 h ? _mm256_extracti128_si256(v[2], 1) : _mm256_castsi256_si128(v[2])};
        interleave8(half, o + (i + 8 * h) * 3);
      }
      continue;
    }
    alignas(32) uint16_t u[3][kGroup16];
    for (int c = 0; c < 3; ++c) _mm256_store_si256(reinterpret_cast<__m256i*>(u[c]), v[c]);
    for (int32_t l = 0; l < w - i; ++l)
      for (int c = 0; c < 3; ++c) o[(i + l) * 3 + c] = u[c][l];
  }
}

[[gnu::target("avx2")]] void lastPass16(Planes& p2, int32_t w, int32_t j0, int32_t j1, uint16_t* dst,
                                        int64_t dstStride) {
  const Word* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(p2, 2, j, rows);
    lastRow16(rows, 0, w, dst + int64_t(j) * dstStride);
  }
}

// The lane extracts leave their pass-through operand undefined on purpose; GCC 12 warns about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512i loadWords32(const Word* p) {
  return _mm512_loadu_si512(p);
}

// Thirty-two pixels of modelPixel: group16's integer steps on twice the lanes, so the same words.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline void group32(const Word* const rows[3][kTaps],
                                                                           int32_t i, __m512i out[3]) {
  const __m512i c[3] = {loadWords32(rows[0][0] + i), loadWords32(rows[1][0] + i), loadWords32(rows[2][0] + i)};
  const __m512i cut = _mm512_set1_epi16(kCut);
  __m512i e[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
  for (int k = 1; k < kTaps; ++k) {
    __m512i d[3];
    for (int ch = 0; ch < 3; ++ch) d[ch] = _mm512_subs_epi16(loadWords32(rows[ch][k] + i), c[ch]);
    const __m512i dist = _mm512_adds_epu16(_mm512_adds_epu16(_mm512_abs_epi16(d[0]), _mm512_abs_epi16(d[1])),
                                           _mm512_abs_epi16(d[2]));
    const __m512i w = _mm512_slli_epi16(_mm512_subs_epu16(cut, dist), 2);
    for (int ch = 0; ch < 3; ++ch) e[ch] = _mm512_add_epi16(e[ch], _mm512_mulhrs_epi16(d[ch], w));
  }
  const __m512i eight = _mm512_set1_epi16(8), scale = _mm512_set1_epi16(Word(kScale));
  for (int ch = 0; ch < 3; ++ch) {
    const __m512i q =
        _mm512_srli_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(_mm512_abs_epi16(e[ch]), scale), eight), 4);
    // The sign of e put back (0 stays 0), as _mm256_sign_epi16 does.
    const __mmask32 negative = _mm512_movepi16_mask(e[ch]);
    const __mmask32 zero = _mm512_testn_epi16_mask(e[ch], e[ch]);
    const __m512i signedQ = _mm512_maskz_mov_epi16(~zero, _mm512_mask_sub_epi16(q, negative, _mm512_setzero_si512(), q));
    out[ch] = _mm512_adds_epi16(c[ch], signedQ);
  }
}

[[gnu::target(ORU_LANES16_TARGET)]] void pass32(int pass, Planes& in, Planes& out, int32_t j0, int32_t j1) {
  const Word* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(in, pass, j, rows);
    Word* o[3] = {out.row(0, j), out.row(1, j), out.row(2, j)};
    for (int32_t i = 0; i < out.width; i += kGroup) {
      __m512i v[3];
      group32(rows, i, v);
      for (int c = 0; c < 3; ++c) _mm512_storeu_si512(o[c] + i, v[c]);
    }
  }
}

[[gnu::target(ORU_LANES16_TARGET)]] void lastPass32(Planes& p2, int32_t w, int32_t j0, int32_t j1, uint16_t* dst,
                                                    int64_t dstStride) {
  const Word* rows[3][kTaps];
  const __m512i bias = _mm512_set1_epi16(Word(0x8000));
  for (int32_t j = j0; j < j1; ++j) {
    setRows(p2, 2, j, rows);
    uint16_t* o = dst + int64_t(j) * dstStride;
    int32_t i = 0;
    for (; i + kGroup <= w; i += kGroup) {
      __m512i v[3];
      group32(rows, i, v);
      for (int c = 0; c < 3; ++c) v[c] = _mm512_xor_si512(v[c], bias);
      for (int h = 0; h < 4; ++h) {
        const __m128i quarter[3] = {_mm512_extracti32x4_epi32(v[0], 0), _mm512_extracti32x4_epi32(v[1], 0),
                                    _mm512_extracti32x4_epi32(v[2], 0)};
        interleave8(quarter, o + (i + 8 * h) * 3);
        for (int c = 0; c < 3; ++c) v[c] = _mm512_alignr_epi32(v[c], v[c], 4);
      }
    }
    // The row's last words sixteen at a time.
    if (i < w) lastRow16(rows, i, w, o);
  }
}
#pragma GCC diagnostic pop

// Eight floats rounded to words as toWord does (the conversion rounds to nearest, ties to even).
[[gnu::target("avx2"), gnu::always_inline]] inline void storeWords(Word* to, lanes::F8 v) {
  const __m256i n = _mm256_sub_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(reinterpret_cast<__m256>(v), _mm256_set1_ps(65535.0f))),
                                     _mm256_set1_epi32(kWordBias));
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(n, n), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
}

// Sixteen values (two halves of eight) rounded to words as roundToWord does.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeRounded(Word* to, lanes::F8 lo, lanes::F8 hi) {
  const __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(reinterpret_cast<__m256>(lo)),
                                            _mm256_cvtps_epi32(reinterpret_cast<__m256>(hi)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute4x64_epi64(packed, 0xD8));
}

// words16 sixteen pixels at a time.
[[gnu::target("avx2")]] void fillWords16(const SsbSource& src, math::Recti dstRect, Planes& p0, float, int32_t j0,
                                         int32_t j1) {
  using lanes::F8;
  const int32_t x0 = dstRect.mins.x - 3 * kPassMargin, xMin = src.rect.mins.x, xMax = src.rect.maxs.x - 1;
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const uint16_t* line = sourceRow<uint16_t>(src, y);
    Word* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    int32_t i = 0;
    for (; i + kGroup16 <= p0.width; i += kGroup16) {
      F8 r[2], g[2], b[2];
      for (int h = 0; h < 2; ++h) {
        const int32_t x = x0 + i + 8 * h;
        // Inside the source, eight pixels are 48 contiguous bytes: split into planes with byte shuffles.
        if (x >= xMin && x + 7 <= xMax) {
          lanes::rgb16Eight(line + int64_t(x - xMin) * 3, r[h], g[h], b[h]);
        } else {
          for (int l = 0; l < 8; ++l) {
            const uint16_t* p = line + int64_t(std::clamp(x + l, xMin, xMax) - xMin) * 3;
            r[h][l] = float(p[0]), g[h][l] = float(p[1]), b[h][l] = float(p[2]);
          }
        }
      }
      storeRounded(rows[0] + i, y16(r[0], g[0], b[0]), y16(r[1], g[1], b[1]));
      storeRounded(rows[1] + i, cb16(r[0], g[0], b[0]), cb16(r[1], g[1], b[1]));
      storeRounded(rows[2] + i, cr16(r[0], g[0], b[0]), cr16(r[1], g[1], b[1]));
    }
    for (; i < p0.width; ++i) words16(line + int64_t(std::clamp(x0 + i, xMin, xMax) - xMin) * 3, rows, i);
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, Word(0));
  }
}

// As above: the conversions' pass-through operands are undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixteen values rounded to words as roundToWord does: to nearest, ties to even, saturated.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline void storeRounded16(Word* to, __m512 v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(v)));
}

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 mul(float k, __m512 v) {
  return _mm512_mul_ps(_mm512_set1_ps(k), v);
}

// fillWords16 with each group of sixteen pixels in one register; y16, cb16 and cr16 in their order.
[[gnu::target(ORU_LANES16_TARGET)]] void fillWordsSixteen(const SsbSource& src, math::Recti dstRect, Planes& p0, float,
                                                          int32_t j0, int32_t j1) {
  const int32_t x0 = dstRect.mins.x - 3 * kPassMargin, xMin = src.rect.mins.x, xMax = src.rect.maxs.x - 1;
  const __m512 one = _mm512_set1_ps(1.0f);
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const uint16_t* line = sourceRow<uint16_t>(src, y);
    Word* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    int32_t i = 0;
    for (; i + kGroup16 <= p0.width; i += kGroup16) {
      const int32_t x = x0 + i;
      __m512 r, g, b;
      if (x >= xMin && x + 15 <= xMax) {
        lanes::rgb16Sixteen(line + int64_t(x - xMin) * 3, one, r, g, b);
      } else {
        alignas(64) float c[3][16];
        for (int l = 0; l < 16; ++l) {
          const uint16_t* p = line + int64_t(std::clamp(x + l, xMin, xMax) - xMin) * 3;
          c[0][l] = float(p[0]), c[1][l] = float(p[1]), c[2][l] = float(p[2]);
        }
        r = _mm512_load_ps(c[0]), g = _mm512_load_ps(c[1]), b = _mm512_load_ps(c[2]);
      }
      storeRounded16(rows[0] + i, _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(mul(0.299f, r), mul(0.587f, g)), mul(0.114f, b)),
                                                _mm512_set1_ps(32768.0f)));
      storeRounded16(rows[1] + i, _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(mul(-0.169f, r), mul(-0.331f, g)), mul(0.5f, b)),
                                                _mm512_set1_ps(0.5f)));
      storeRounded16(rows[2] + i, _mm512_sub_ps(_mm512_add_ps(_mm512_add_ps(mul(0.5f, r), mul(-0.419f, g)), mul(-0.081f, b)),
                                                _mm512_set1_ps(0.5f)));
    }
    for (; i < p0.width; ++i) words16(line + int64_t(std::clamp(x0 + i, xMin, xMax) - xMin) * 3, rows, i);
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, Word(0));
  }
}

#pragma GCC diagnostic pop

ORU_LANES lanes::F8 clampUnit8(lanes::F8 v) {
  const lanes::F8 zero = lanes::splat(0.0f);
  return v >= 0.0f ? lanes::minOf(v, lanes::splat(1.0f)) : zero;
}

// Byte and float sources eight pixels at a time, the arithmetic in lanes in the scalar order.
template <class T, int C>
[[gnu::target("avx2")]] void fillPlanes8(const SsbSource& src, math::Recti dstRect, Planes& p0, float k, int32_t j0,
                                          int32_t j1) {
  using lanes::F8;
  const int32_t x0 = dstRect.mins.x - 3 * kPassMargin, xMin = src.rect.mins.x, xMax = src.rect.maxs.x - 1;
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const T* line = sourceRow<T>(src, y);
    Word* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    int32_t i = 0;
    for (; i + 8 <= p0.width; i += 8) {
      F8 r, g, b;
      for (int l = 0; l < 8; ++l) {
        const T* p = line + int64_t(std::clamp(x0 + i + l, xMin, xMax) - xMin) * C;
        r[l] = float(p[0]), g[l] = float(p[1]), b[l] = float(p[2]);
      }
      if constexpr (!std::is_same_v<T, float>) r = r * k, g = g * k, b = b * k;
      storeWords(rows[0] + i, clampUnit8((0.299f * r + 0.587f * g) + 0.114f * b));
      storeWords(rows[1] + i, clampUnit8((-0.169f * r + -0.331f * g) + 0.5f * b + 0.5f));
      storeWords(rows[2] + i, clampUnit8((0.5f * r + -0.419f * g) + -0.081f * b + 0.5f));
    }
    for (; i < p0.width; ++i) pixelWords<T, C>(line + int64_t(std::clamp(x0 + i, xMin, xMax) - xMin) * C, k, rows, i);
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, Word(0));
  }
}

#endif

// Sixteen lanes where the processor has AVX2, else the one-pixel model: the same words every way.
bool sixteenLanes() {
#ifdef ORU_SSB_SSE2
  return gLaneLimit >= kGroup16 && lanes::eightLanes();
#else
  return false;
#endif
}

// Thirty-two lanes where the processor has AVX-512 and the sixteen-lane kernels may run.
bool thirtyTwoLanes() {
#ifdef ORU_SSB_SSE2
  return gLaneLimit >= kGroup && lanes::sixteenLanes();
#else
  return false;
#endif
}

using FillRows = void (*)(const SsbSource&, math::Recti, Planes&, float, int32_t, int32_t);
using PassRows = void (*)(int, Planes&, Planes&, int32_t, int32_t);
using LastRows = void (*)(Planes&, int32_t, int32_t, int32_t, uint16_t*, int64_t);

}  // namespace

void ssbComputeSimd(const SsbSource& src, math::Vec2i, math::Recti dstRect, uint16_t* dst, int64_t dstStride) {
  const int32_t w = dstRect.width(), h = dstRect.height();
  if (w <= 0 || h <= 0 || src.rect.empty()) return;
  // The three rings in one borrow, with the slack the last ring row's groups read past it.
  const size_t n0 = Planes::samples(w + 6 * kPassMargin), n1 = Planes::samples(w + 4 * kPassMargin);
  const Scratch<Word> memory(slotOf(0), n0 + n1 + Planes::samples(w + 2 * kPassMargin) + 2 * kGroup);
  Planes p0(w + 6 * kPassMargin, h + 6 * kPassMargin, memory.data()),
      p1(w + 4 * kPassMargin, h + 4 * kPassMargin, memory.data() + n0),
      p2(w + 2 * kPassMargin, h + 2 * kPassMargin, memory.data() + n0 + n1);
  FillRows fill = nullptr;
  PassRows pass = modelPass;
  LastRows last = modelLastPass;
  float k = 1.0f;
  switch (src.layout) {
    case SsbInput::Rgb8: fill = fillPlanes<uint8_t, 3>, k = 0.003921569f; break;
    case SsbInput::Rgb16: fill = fillPlanes<uint16_t, 3>, k = 1.5259022e-05f; break;
    case SsbInput::Rgba32F: fill = fillPlanes<float, 4>; break;
  }
#ifdef ORU_SSB_SSE2
  if (sixteenLanes()) {
    pass = pass16, last = lastPass16;
    switch (src.layout) {
      case SsbInput::Rgb8: fill = fillPlanes8<uint8_t, 3>; break;
      case SsbInput::Rgb16: fill = fillWords16; break;
      case SsbInput::Rgba32F: fill = fillPlanes8<float, 4>; break;
    }
    if (thirtyTwoLanes()) {
      pass = pass32, last = lastPass32;
      if (src.layout == SsbInput::Rgb16) fill = fillWordsSixteen;
    }
  }
#endif
  // Each pass's row j reads its input's rows j to j + 2 * kPassMargin: rows of the first plane let
  // each later pass take as many rows as soon as the rows they read are there.
  const int32_t reach = 2 * kPassMargin;
  for (int32_t r = 0; r < p0.height; r += kChunkRows) {
    const int32_t e = std::min(r + kChunkRows, p0.height);
    fill(src, dstRect, p0, k, r, e);
    if (e > reach) pass(0, p0, p1, std::max(r - reach, 0), e - reach);
    if (e > 2 * reach) pass(1, p1, p2, std::max(r - 2 * reach, 0), e - 2 * reach);
    if (e > 3 * reach) last(p2, w, std::max(r - 3 * reach, 0), e - 3 * reach, dst, dstStride);
  }
}

}  // namespace oru::filtering
