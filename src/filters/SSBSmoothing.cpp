#include "filters/SSBSmoothing.h"

#include "assert/Assert.h"
#include "filters/EightLanes.h"
#include "filters/ThreadScratch.h"
#include "filters/SixteenLanes.h"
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
// every tile. A group of lanes that starts in the last row's padding may read a few samples past the
// plane: 16 more.
ScratchSlot slotOf(int slot) { return ScratchSlot(int(ScratchSlot::Job0) + slot); }
Scratch<float> scratch(int slot, size_t n) { return {slotOf(slot), n + 16}; }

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
int gLaneLimit = 16;
}  // namespace

void ssbLimitLaneGroup(int lanes) { gLaneLimit = lanes; }

bool ssbUsesSimd(float forceNoSimd) {
#ifdef ORU_SSB_SSE2
  return math::intrinsicsSupport().useSse2() && forceNoSimd != 1.0f;
#else
  (void)forceNoSimd;
  return false;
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

#ifdef ORU_SSB_SSE2

namespace {

// One output row of a pass reads 2 * kPassMargin + 1 rows of its input, so the passes run down the
// tile together, kChunkRows rows at a time, and each plane is a ring of its last kRingRows rows:
// a worker's planes take 1 MB instead of 5 MB for whole ones.
constexpr int32_t kRingRows = 64;
constexpr int32_t kChunkRows = 8;
static_assert(kRingRows >= 2 * kPassMargin + kChunkRows && (kRingRows & (kRingRows - 1)) == 0);

// Three float planes whose rows are padded to a multiple of the widest group (eight or sixteen
// lanes), so no group's store leaves its row. Row j lives in ring row j % kRingRows.
struct Planes {
  int32_t width = 0, height = 0, stride = 0;
  float* data;
  static int32_t strideOf(int32_t w, int32_t group) { return (w + group - 1) & ~(group - 1); }
  static size_t samples(int32_t w, int32_t group) { return size_t(strideOf(w, group)) * size_t(kRingRows) * 3; }
  Planes(int32_t w, int32_t h, float* memory, int32_t group)
      : width(w), height(h), stride(strideOf(w, group)), data(memory) {}
  float* row(int c, int32_t j) {
    return data + (size_t(c) * size_t(kRingRows) + size_t(j & (kRingRows - 1))) * size_t(stride);
  }
};

inline __m128 absPs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// Four pixels of one pass; `rows[c][k]` point at the sample of entry k for the group's first pixel.
inline void simdGroup(const float* const rows[3][kTaps], int32_t i, __m128 acc[3]) {
  const __m128 c0 = _mm_loadu_ps(rows[0][0] + i), c1 = _mm_loadu_ps(rows[1][0] + i), c2 = _mm_loadu_ps(rows[2][0] + i);
  acc[0] = c0, acc[1] = c1, acc[2] = c2;
  const __m128 sim = _mm_set1_ps(kSimilarity), one = _mm_set1_ps(1.0f);
  for (int k = 1; k < kTaps; ++k) {
    const __m128 s0 = _mm_loadu_ps(rows[0][k] + i), s1 = _mm_loadu_ps(rows[1][k] + i), s2 = _mm_loadu_ps(rows[2][k] + i);
    const __m128 d0 = _mm_sub_ps(s0, c0), d1 = _mm_sub_ps(s1, c1), d2 = _mm_sub_ps(s2, c2);
    const __m128 dist = _mm_add_ps(_mm_add_ps(absPs(d2), absPs(d1)), absPs(d0));
    const __m128 m = _mm_min_ps(_mm_mul_ps(dist, sim), one);
    acc[0] = _mm_sub_ps(_mm_add_ps(acc[0], s0), _mm_mul_ps(m, d0));
    acc[1] = _mm_sub_ps(_mm_add_ps(acc[1], s1), _mm_mul_ps(m, d1));
    acc[2] = _mm_sub_ps(_mm_add_ps(acc[2], s2), _mm_mul_ps(m, d2));
  }
}

void setRows(Planes& in, int pass, int32_t j, const float* rows[3][kTaps]) {
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kTaps; ++k)
      rows[c][k] = in.row(c, j + kPassMargin + kPattern[pass][k][1]) + kPassMargin + kPattern[pass][k][0];
}

void simdPass(int pass, Planes& in, Planes& out, int32_t j0, int32_t j1) {
  ORU_ASSERT(out.width == in.width - 2 * kPassMargin);
  const __m128 inv = _mm_set1_ps(1.0f / 17.0f);
  const float* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(in, pass, j, rows);
    float* o[3] = {out.row(0, j), out.row(1, j), out.row(2, j)};
    // Groups run into the row padding, never past the plane.
    for (int32_t i = 0; i < out.width; i += 4) {
      __m128 acc[3];
      simdGroup(rows, i, acc);
      for (int c = 0; c < 3; ++c) _mm_storeu_ps(o[c] + i, _mm_mul_ps(acc[c], inv));
    }
  }
}

// The same groups eight pixels wide where the processor has AVX2: the same operations in the same
// order, so every lane rounds as the four-lane code does.
[[gnu::target("avx2")]] inline __m256 absPs8(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }

[[gnu::target("avx2")]] inline void simdGroup8(const float* const rows[3][kTaps], int32_t i, __m256 acc[3]) {
  const __m256 c0 = _mm256_loadu_ps(rows[0][0] + i), c1 = _mm256_loadu_ps(rows[1][0] + i),
               c2 = _mm256_loadu_ps(rows[2][0] + i);
  acc[0] = c0, acc[1] = c1, acc[2] = c2;
  const __m256 sim = _mm256_set1_ps(kSimilarity), one = _mm256_set1_ps(1.0f);
  for (int k = 1; k < kTaps; ++k) {
    const __m256 s0 = _mm256_loadu_ps(rows[0][k] + i), s1 = _mm256_loadu_ps(rows[1][k] + i),
                 s2 = _mm256_loadu_ps(rows[2][k] + i);
    const __m256 d0 = _mm256_sub_ps(s0, c0), d1 = _mm256_sub_ps(s1, c1), d2 = _mm256_sub_ps(s2, c2);
    const __m256 dist = _mm256_add_ps(_mm256_add_ps(absPs8(d2), absPs8(d1)), absPs8(d0));
    const __m256 m = _mm256_min_ps(_mm256_mul_ps(dist, sim), one);
    acc[0] = _mm256_sub_ps(_mm256_add_ps(acc[0], s0), _mm256_mul_ps(m, d0));
    acc[1] = _mm256_sub_ps(_mm256_add_ps(acc[1], s1), _mm256_mul_ps(m, d1));
    acc[2] = _mm256_sub_ps(_mm256_add_ps(acc[2], s2), _mm256_mul_ps(m, d2));
  }
}

// Groups of eight run up to six pixels further into the row padding than groups of four; those
// lanes read the next row's first samples, stay inside the buffer and feed only dropped lanes.
[[gnu::target("avx2")]] void simdPass8(int pass, Planes& in, Planes& out, int32_t j0, int32_t j1) {
  ORU_ASSERT(out.width == in.width - 2 * kPassMargin);
  const __m256 inv = _mm256_set1_ps(1.0f / 17.0f);
  const float* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(in, pass, j, rows);
    float* o[3] = {out.row(0, j), out.row(1, j), out.row(2, j)};
    for (int32_t i = 0; i < out.width; i += 8) {
      __m256 acc[3];
      simdGroup8(rows, i, acc);
      for (int c = 0; c < 3; ++c) _mm256_storeu_ps(o[c] + i, _mm256_mul_ps(acc[c], inv));
    }
  }
}

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Sixteen lanes where the processor has AVX-512: the same operations in the same order once more,
// half the instructions of the eight-lane groups. Groups run up to fifteen pixels into the padding,
// which the planes' stride then covers.
[[gnu::target("avx512f")]] inline __m512 absPs16(__m512 v) {
  return _mm512_castsi512_ps(_mm512_andnot_si512(_mm512_castps_si512(_mm512_set1_ps(-0.0f)), _mm512_castps_si512(v)));
}

[[gnu::target("avx512f")]] inline void simdGroup16(const float* const rows[3][kTaps], int32_t i, __m512 acc[3]) {
  const __m512 c0 = _mm512_loadu_ps(rows[0][0] + i), c1 = _mm512_loadu_ps(rows[1][0] + i),
               c2 = _mm512_loadu_ps(rows[2][0] + i);
  acc[0] = c0, acc[1] = c1, acc[2] = c2;
  const __m512 sim = _mm512_set1_ps(kSimilarity), one = _mm512_set1_ps(1.0f);
  for (int k = 1; k < kTaps; ++k) {
    const __m512 s0 = _mm512_loadu_ps(rows[0][k] + i), s1 = _mm512_loadu_ps(rows[1][k] + i),
                 s2 = _mm512_loadu_ps(rows[2][k] + i);
    const __m512 d0 = _mm512_sub_ps(s0, c0), d1 = _mm512_sub_ps(s1, c1), d2 = _mm512_sub_ps(s2, c2);
    const __m512 dist = _mm512_add_ps(_mm512_add_ps(absPs16(d2), absPs16(d1)), absPs16(d0));
    const __m512 m = _mm512_min_ps(_mm512_mul_ps(dist, sim), one);
    acc[0] = _mm512_sub_ps(_mm512_add_ps(acc[0], s0), _mm512_mul_ps(m, d0));
    acc[1] = _mm512_sub_ps(_mm512_add_ps(acc[1], s1), _mm512_mul_ps(m, d1));
    acc[2] = _mm512_sub_ps(_mm512_add_ps(acc[2], s2), _mm512_mul_ps(m, d2));
  }
}

[[gnu::target("avx512f")]] void simdPass16(int pass, Planes& in, Planes& out, int32_t j0, int32_t j1) {
  ORU_ASSERT(out.width == in.width - 2 * kPassMargin && out.stride % 16 == 0);
  const __m512 inv = _mm512_set1_ps(1.0f / 17.0f);
  const float* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(in, pass, j, rows);
    float* o[3] = {out.row(0, j), out.row(1, j), out.row(2, j)};
    for (int32_t i = 0; i < out.width; i += 16) {
      __m512 acc[3];
      simdGroup16(rows, i, acc);
      for (int c = 0; c < 3; ++c) _mm512_storeu_ps(o[c] + i, _mm512_mul_ps(acc[c], inv));
    }
  }
}

// Word k of sixteen interleaved YCbCr pixels is channel k % 3 of pixel k / 3: Y and Cb from the
// low and high half of the first operand, Cr from the second.
struct Interleave {
  alignas(64) uint16_t at[2][32];
  constexpr Interleave() : at{} {
    for (int k = 0; k < 48; ++k) at[k / 32][k % 32] = uint16_t((k % 3) * 16 + k / 3);
  }
};
constexpr Interleave kInterleave{};

// The three planes' values of sixteen pixels interleaved as 16-bit YCbCr; lanes past the row's end
// are not written.
[[gnu::target("avx512f,avx512bw")]] void lastPass16(Planes& p2, int32_t w, int32_t j0, int32_t j1, uint16_t* dst,
                                                    int64_t dstStride) {
  const __m512 scale = _mm512_set1_ps(65535.0f / 17.0f);
  const float* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(p2, 2, j, rows);
    uint16_t* o = dst + int64_t(j) * dstStride;
    for (int32_t i = 0; i < w; i += 16) {
      __m512 acc[3];
      simdGroup16(rows, i, acc);
      // The low 16 bits of each rounded value (vpmovdw truncates), interleaved as Y, Cb, Cr.
      __m256i words[3];
      for (int c = 0; c < 3; ++c) words[c] = _mm512_cvtepi32_epi16(_mm512_cvtps_epi32(_mm512_mul_ps(acc[c], scale)));
      const __m512i yc = _mm512_inserti64x4(_mm512_castsi256_si512(words[0]), words[1], 1);
      const __m512i cr = _mm512_castsi256_si512(words[2]);
      const __m512i first = _mm512_permutex2var_epi16(yc, _mm512_load_si512(kInterleave.at[0]), cr);
      const __m512i rest = _mm512_permutex2var_epi16(yc, _mm512_load_si512(kInterleave.at[1]), cr);
      const int32_t n = 3 * std::min(16, w - i);
      uint16_t* to = o + int64_t(i) * 3;
      _mm512_mask_storeu_epi16(to, n >= 32 ? ~__mmask32(0) : (__mmask32(1) << n) - 1, first);
      if (n > 32) _mm512_mask_storeu_epi16(to + 32, (__mmask32(1) << (n - 32)) - 1, rest);
    }
  }
}

#pragma GCC diagnostic pop

// The widest groups the vector path uses: 16 where AVX-512 is there, else 8 with AVX2, else 4.
int laneGroup() {
  static const bool has16 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  if (!lanes::eightLanes() || gLaneLimit < 8) return 4;
  return has16 && gLaneLimit >= 16 ? 16 : 8;
}

[[gnu::target("avx2")]] void lastPass8(Planes& p2, int32_t w, int32_t j0, int32_t j1, uint16_t* dst,
                                        int64_t dstStride) {
  const __m256 scale = _mm256_set1_ps(65535.0f / 17.0f);
  const float* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(p2, 2, j, rows);
    uint16_t* o = dst + int64_t(j) * dstStride;
    for (int32_t i = 0; i < w; i += 8) {
      __m256 acc[3];
      simdGroup8(rows, i, acc);
      alignas(32) int32_t v[3][8];
      for (int c = 0; c < 3; ++c)
        _mm256_store_si256(reinterpret_cast<__m256i*>(v[c]), _mm256_cvtps_epi32(_mm256_mul_ps(acc[c], scale)));
      const int32_t lanes = std::min(8, w - i);
      for (int32_t l = 0; l < lanes; ++l)
        for (int c = 0; c < 3; ++c) o[(i + l) * 3 + c] = uint16_t(v[c][l] & 0xFFFF);
    }
  }
}

template <class T>
const T* sourceRow(const SsbSource& src, int32_t y) {
  if (src.row) return static_cast<const T*>(src.row(src.rowContext, y));
  return static_cast<const T*>(src.data) + int64_t(y - src.rect.mins.y) * src.stride;
}

// The working planes' first image: the source in YCbCr, its edge repeated out to the margin.
template <class T, int C>
void fillPlanes(const SsbSource& src, math::Recti dstRect, Planes& p0, float k, int32_t j0, int32_t j1) {
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const T* line = sourceRow<T>(src, y);
    float* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    for (int32_t i = 0; i < p0.width; ++i) {
      const int32_t x = std::clamp(dstRect.mins.x - 3 * kPassMargin + i, src.rect.mins.x, src.rect.maxs.x - 1);
      const T* p = line + int64_t(x - src.rect.mins.x) * C;
      float ycc[3];
      if constexpr (std::is_same_v<T, float>)
        toYCbCr(p[0], p[1], p[2], ycc);
      else
        toYCbCr(float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, ycc);
      rows[0][i] = ycc[0], rows[1][i] = ycc[1], rows[2][i] = ycc[2];
    }
    // The row padding feeds only lanes that pass 1 drops; keep it defined.
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, 0.0f);
  }
}

// The same conversion eight pixels at a time: the samples are gathered one by one, the arithmetic
// runs in lanes in the scalar order. It was the kernel's largest single cost, scalar.
ORU_LANES lanes::F8 clampUnit8(lanes::F8 v) {
  const lanes::F8 zero = lanes::splat(0.0f);
  return v >= 0.0f ? lanes::minOf(v, lanes::splat(1.0f)) : zero;
}

template <class T, int C>
[[gnu::target("avx2")]] void fillPlanes8(const SsbSource& src, math::Recti dstRect, Planes& p0, float k, int32_t j0,
                                          int32_t j1) {
  using lanes::F8;
  const int32_t x0 = dstRect.mins.x - 3 * kPassMargin, xMin = src.rect.mins.x, xMax = src.rect.maxs.x - 1;
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const T* line = sourceRow<T>(src, y);
    float* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    int32_t i = 0;
    for (; i + 8 <= p0.width; i += 8) {
      F8 r, g, b;
      if constexpr (std::is_same_v<T, uint16_t> && C == 3) {
        // Inside the source, eight RGB pixels are 48 contiguous bytes: split them into planes with
        // byte shuffles instead of 24 single loads. Every 16-bit value converts to float exactly.
        if (x0 + i >= xMin && x0 + i + 7 <= xMax) {
          lanes::rgb16Eight(line + int64_t(x0 + i - xMin) * 3, r, g, b);
          r = r * k, g = g * k, b = b * k;
          lanes::store(rows[0] + i, clampUnit8((0.299f * r + 0.587f * g) + 0.114f * b));
          lanes::store(rows[1] + i, clampUnit8((-0.169f * r + -0.331f * g) + 0.5f * b + 0.5f));
          lanes::store(rows[2] + i, clampUnit8((0.5f * r + -0.419f * g) + -0.081f * b + 0.5f));
          continue;
        }
      }
      for (int l = 0; l < 8; ++l) {
        const T* p = line + int64_t(std::clamp(x0 + i + l, xMin, xMax) - xMin) * C;
        r[l] = float(p[0]), g[l] = float(p[1]), b[l] = float(p[2]);
      }
      if constexpr (!std::is_same_v<T, float>) r = r * k, g = g * k, b = b * k;
      lanes::store(rows[0] + i, clampUnit8((0.299f * r + 0.587f * g) + 0.114f * b));
      lanes::store(rows[1] + i, clampUnit8((-0.169f * r + -0.331f * g) + 0.5f * b + 0.5f));
      lanes::store(rows[2] + i, clampUnit8((0.5f * r + -0.419f * g) + -0.081f * b + 0.5f));
    }
    for (; i < p0.width; ++i) {
      const T* p = line + int64_t(std::clamp(x0 + i, xMin, xMax) - xMin) * C;
      float ycc[3];
      if constexpr (std::is_same_v<T, float>)
        toYCbCr(p[0], p[1], p[2], ycc);
      else
        toYCbCr(float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, ycc);
      rows[0][i] = ycc[0], rows[1][i] = ycc[1], rows[2][i] = ycc[2];
    }
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, 0.0f);
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// clampUnit in sixteen lanes: v >= 0 ? min(v, 1) : 0, a NaN to 0, min as std::min takes it.
[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 clampUnit16(__m512 v) {
  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 m = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(one, v, _CMP_LT_OQ), v, one);
  return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GE_OQ), m);
}

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 mul(float c, __m512 v) {
  return _mm512_mul_ps(_mm512_set1_ps(c), v);
}

// 16-bit RGB sixteen pixels at a time where AVX-512 is there: the samples split by word permutes,
// the arithmetic in lanes in the scalar order; pixels whose group would leave the source, scalar.
[[gnu::target(ORU_LANES16_TARGET)]] void fillPlanes16(const SsbSource& src, math::Recti dstRect, Planes& p0, float k,
                                                     int32_t j0, int32_t j1) {
  const int32_t x0 = dstRect.mins.x - 3 * kPassMargin, xMin = src.rect.mins.x, xMax = src.rect.maxs.x - 1;
  const int32_t inside = std::min(std::max(xMin - x0, 0), p0.width);
  const __m512 scale = _mm512_set1_ps(k), half = _mm512_set1_ps(0.5f);
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t y = std::clamp(dstRect.mins.y - 3 * kPassMargin + j, src.rect.mins.y, src.rect.maxs.y - 1);
    const uint16_t* line = sourceRow<uint16_t>(src, y);
    float* rows[3] = {p0.row(0, j), p0.row(1, j), p0.row(2, j)};
    int32_t i = 0;
    auto scalarUpTo = [&](int32_t end) {
      for (; i < end; ++i) {
        const uint16_t* p = line + int64_t(std::clamp(x0 + i, xMin, xMax) - xMin) * 3;
        float ycc[3];
        toYCbCr(float(p[0]) * k, float(p[1]) * k, float(p[2]) * k, ycc);
        rows[0][i] = ycc[0], rows[1][i] = ycc[1], rows[2][i] = ycc[2];
      }
    };
    scalarUpTo(inside);
    for (; i + 16 <= p0.width && x0 + i + 15 <= xMax; i += 16) {
      __m512 r, g, b;
      lanes::rgb16Sixteen(line + int64_t(x0 + i - xMin) * 3, scale, r, g, b);
      _mm512_storeu_ps(rows[0] + i, clampUnit16(_mm512_add_ps(_mm512_add_ps(mul(0.299f, r), mul(0.587f, g)), mul(0.114f, b))));
      _mm512_storeu_ps(rows[1] + i, clampUnit16(_mm512_add_ps(
                                        _mm512_add_ps(_mm512_add_ps(mul(-0.169f, r), mul(-0.331f, g)), mul(0.5f, b)), half)));
      _mm512_storeu_ps(rows[2] + i, clampUnit16(_mm512_add_ps(
                                        _mm512_add_ps(_mm512_add_ps(mul(0.5f, r), mul(-0.419f, g)), mul(-0.081f, b)), half)));
    }
    scalarUpTo(p0.width);
    for (int c = 0; c < 3; ++c) std::fill(rows[c] + p0.width, rows[c] + p0.stride, 0.0f);
  }
}

#pragma GCC diagnostic pop

// The last pass four lanes wide, rounded to nearest, ties to even, as the default rounding mode converts.
void lastPass4(Planes& p2, int32_t w, int32_t j0, int32_t j1, uint16_t* dst, int64_t dstStride) {
  const __m128 scale = _mm_set1_ps(65535.0f / 17.0f);
  const float* rows[3][kTaps];
  for (int32_t j = j0; j < j1; ++j) {
    setRows(p2, 2, j, rows);
    uint16_t* o = dst + int64_t(j) * dstStride;
    for (int32_t i = 0; i < w; i += 4) {
      __m128 acc[3];
      simdGroup(rows, i, acc);
      alignas(16) int32_t v[3][4];
      for (int c = 0; c < 3; ++c) _mm_store_si128(reinterpret_cast<__m128i*>(v[c]), _mm_cvtps_epi32(_mm_mul_ps(acc[c], scale)));
      const int32_t lanes = std::min(4, w - i);
      for (int32_t l = 0; l < lanes; ++l)
        for (int c = 0; c < 3; ++c) o[(i + l) * 3 + c] = uint16_t(v[c][l] & 0xFFFF);
    }
  }
}

using FillRows = void (*)(const SsbSource&, math::Recti, Planes&, float, int32_t, int32_t);
using PassRows = void (*)(int, Planes&, Planes&, int32_t, int32_t);
using LastRows = void (*)(Planes&, int32_t, int32_t, int32_t, uint16_t*, int64_t);

}  // namespace

void ssbComputeSimd(const SsbSource& src, math::Vec2i, math::Recti dstRect, uint16_t* dst, int64_t dstStride) {
  const int32_t w = dstRect.width(), h = dstRect.height();
  if (w <= 0 || h <= 0 || src.rect.empty()) return;
  const int group = laneGroup();
  const int32_t align = std::max(group, 8);
  // The three rings in one borrow: a worker's largest buffer, which one allocation lets sit in large pages.
  const size_t n0 = Planes::samples(w + 6 * kPassMargin, align), n1 = Planes::samples(w + 4 * kPassMargin, align);
  const Scratch<float> memory = scratch(0, n0 + n1 + Planes::samples(w + 2 * kPassMargin, align));
  Planes p0(w + 6 * kPassMargin, h + 6 * kPassMargin, memory.data(), align),
      p1(w + 4 * kPassMargin, h + 4 * kPassMargin, memory.data() + n0, align),
      p2(w + 2 * kPassMargin, h + 2 * kPassMargin, memory.data() + n0 + n1, align);
  const bool eight = group >= 8;
  FillRows fill = nullptr;
  float k = 1.0f;
  switch (src.layout) {
    case SsbInput::Rgb8:
      fill = eight ? fillPlanes8<uint8_t, 3> : fillPlanes<uint8_t, 3>;
      k = 0.003921569f;
      break;
    case SsbInput::Rgb16:
      fill = group == 16 && lanes::sixteenLanes() ? fillPlanes16 : eight ? fillPlanes8<uint16_t, 3> : fillPlanes<uint16_t, 3>;
      k = 1.5259022e-05f;
      break;
    case SsbInput::Rgba32F: fill = eight ? fillPlanes8<float, 4> : fillPlanes<float, 4>; break;
  }
  const PassRows pass = group == 16 ? simdPass16 : eight ? simdPass8 : simdPass;
  const LastRows last = group == 16 ? lastPass16 : eight ? lastPass8 : lastPass4;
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

#else

void ssbComputeSimd(const SsbSource& src, math::Vec2i size, math::Recti dstRect, uint16_t* dst, int64_t dstStride) {
  ssbComputeScalar(src, size, dstRect, dst, dstStride);
}

#endif

}  // namespace oru::filtering
