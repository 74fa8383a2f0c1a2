#include "icc/ColorCube.h"

#include "debug/Log.h"
#include "math/IntrinsicsSupport.h"

#include <immintrin.h>

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace oru::icc {

namespace {

// The bounds are a contract of the callers, which pass fixed sizes: a violation ends the process.
#define ORU_COLOR_CUBE_FATAL(message, expression)                                                  \
  do {                                                                                             \
    ORU_LOG(5, message "\nFatal error in file %*, line %*: !(%*)\n") % __FILE__ % __LINE__ % #expression; \
    std::abort();                                                                                  \
  } while (0)

float clampUnit(float v) {
  // NaN fails both comparisons and ends at 0.
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

struct Axis {
  int32_t lo;
  int32_t hi;
  float w;
};

Axis axisOf(float v, int32_t points) {
  const float p = clampUnit(v) * float(points - 1);
  // p is never negative, so truncation is floor; the upper index equals the lower for whole p.
  const int32_t lo = int32_t(p);
  const float f = float(lo);
  return Axis{lo, lo + (p > f ? 1 : 0), p - f};
}

float mix(float a, float b, float w) { return a * (1.0f - w) + b * w; }

template <class T>
struct ChannelScale;
template <>
struct ChannelScale<uint8_t> {
  static float in(uint8_t v) { return float(v) * (1.0f / 255.0f); }
  static uint8_t out(float v) { return uint8_t(clampUnit(v) * 255.0f + 0.5f); }
};
template <>
struct ChannelScale<uint16_t> {
  static float in(uint16_t v) { return float(v) * (1.0f / 65535.0f); }
  static uint16_t out(float v) { return uint16_t(clampUnit(v) * 65535.0f + 0.5f); }
};
template <>
struct ChannelScale<float> {
  static float in(float v) { return v; }
  static float out(float v) { return v; }
};

template <class T>
void applyLine(const ColorCube& cube, const T* src, T* dst, int count, int channels) {
  using S = ChannelScale<T>;
  const bool alpha = channels == 4;
  for (int x = 0; x < count; ++x, src += channels, dst += channels) {
    const T a = alpha ? src[3] : T();
    const ColorCubeEntry e = cube.lookup(S::in(src[0]), S::in(src[1]), S::in(src[2]));
    dst[0] = S::out(e.r);
    dst[1] = S::out(e.g);
    dst[2] = S::out(e.b);
    if (alpha) dst[3] = a;
  }
}

// The eight-pixel kernel below: the processor has AVX2 and the application forces no lower level.
bool eightLanes() {
  return math::vectorPathAllows(math::VectorPath::Avx2);
}

// Eight pixels side by side. Every step is the scalar one in the same order (no fused multiply-add),
// so each lane rounds exactly as lookup does.
#define ORU_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

static_assert(sizeof(ColorCubeEntry) == 3 * sizeof(float), "entries are read as a float array");

ORU_AVX2 __m256 clampUnit8(__m256 v) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 upper = _mm256_blendv_ps(one, v, _mm256_cmp_ps(v, one, _CMP_LT_OQ));
  // Ordered compare: NaN lanes end at +0 like the scalar path.
  return _mm256_and_ps(upper, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));
}

struct Axis8 {
  __m256i lo;
  __m256i hi;
  __m256 w;
};

ORU_AVX2 Axis8 axisOf8(__m256 v, int32_t points) {
  const __m256 p = _mm256_mul_ps(clampUnit8(v), _mm256_set1_ps(float(points - 1)));
  const __m256i lo = _mm256_cvttps_epi32(p);
  const __m256 f = _mm256_cvtepi32_ps(lo);
  // The mask is -1 where p > f: subtracting it steps to the next grid point.
  const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(p, f, _CMP_GT_OQ));
  return Axis8{lo, _mm256_sub_epi32(lo, up), _mm256_sub_ps(p, f)};
}

ORU_AVX2 __m256 mix8(__m256 a, __m256 b, __m256 w) {
  return _mm256_add_ps(_mm256_mul_ps(a, _mm256_sub_ps(_mm256_set1_ps(1.0f), w)), _mm256_mul_ps(b, w));
}

ORU_AVX2 __m256i times3(__m256i v) { return _mm256_add_epi32(_mm256_add_epi32(v, v), v); }

ORU_AVX2 __m128 mix4(__m128 a, __m128 b, __m128 w) {
  return _mm_add_ps(_mm_mul_ps(a, _mm_sub_ps(_mm_set1_ps(1.0f), w)), _mm_mul_ps(b, w));
}

ORU_AVX2 __m256 loadTwoEntries(const float* low, const float* high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// r, g and b hold eight pixels' channels; out[x] gets red, green, blue and one unused lane. The grid
// positions are found for eight pixels at once; the blend then runs with the channels side by side,
// two corners per register, since gathering each channel separately is slower on many processors.
ORU_AVX2 void lookup8(const ColorCube& cube, __m256 r, __m256 g, __m256 b, float (&out)[8][4]) {
  const ColorCube::Size& size = cube.size();
  const Axis8 ar = axisOf8(r, size[0]);
  const Axis8 ag = axisOf8(g, size[1]);
  const Axis8 ab = axisOf8(b, size[2]);
  // At most 256^3 entries of three floats: the float index fits 32 bits.
  const __m256i strideI = _mm256_set1_epi32(size[1] * size[2]);
  const __m256i strideJ = _mm256_set1_epi32(size[2]);
  const __m256i iLo = _mm256_mullo_epi32(ar.lo, strideI);
  const __m256i iHi = _mm256_mullo_epi32(ar.hi, strideI);
  const __m256i jLo = _mm256_mullo_epi32(ag.lo, strideJ);
  const __m256i jHi = _mm256_mullo_epi32(ag.hi, strideJ);
  const __m256i rows[4] = {_mm256_add_epi32(iLo, jLo), _mm256_add_epi32(iLo, jHi), _mm256_add_epi32(iHi, jLo),
                           _mm256_add_epi32(iHi, jHi)};
  alignas(32) int32_t lo[4][8];
  alignas(32) int32_t hi[4][8];
  for (int n = 0; n < 4; ++n) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo[n]), times3(_mm256_add_epi32(rows[n], ab.lo)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi[n]), times3(_mm256_add_epi32(rows[n], ab.hi)));
  }
  alignas(32) float wr[8];
  alignas(32) float wg[8];
  alignas(32) float wb[8];
  _mm256_store_ps(wr, ar.w);
  _mm256_store_ps(wg, ag.w);
  _mm256_store_ps(wb, ab.w);
  // Four floats from an entry reach into the next one; the cube keeps a spare entry at its end.
  const float* e = &cube.plane(0)->r;
  for (int x = 0; x < 8; ++x) {
    // Blue first: corners 00 and 01 in one register, 10 and 11 in the other.
    const __m256 w = _mm256_set1_ps(wb[x]);
    const __m256 x0 = mix8(loadTwoEntries(e + lo[0][x], e + lo[1][x]), loadTwoEntries(e + hi[0][x], e + hi[1][x]), w);
    const __m256 x1 = mix8(loadTwoEntries(e + lo[2][x], e + lo[3][x]), loadTwoEntries(e + hi[2][x], e + hi[3][x]), w);
    // Then green: (00, 10) with (01, 11); then red.
    const __m256 y = mix8(_mm256_permute2f128_ps(x0, x1, 0x20), _mm256_permute2f128_ps(x0, x1, 0x31),
                          _mm256_set1_ps(wg[x]));
    _mm_store_ps(out[x], mix4(_mm256_castps256_ps128(y), _mm256_extractf128_ps(y, 1), _mm_set1_ps(wr[x])));
  }
}

template <class T>
ORU_AVX2 void storePixels(const float (&v)[8][4], T* dst, int channels) {
  if constexpr (std::is_same_v<T, float>) {
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) dst[x * channels + c] = v[x][c];
  } else {
    constexpr float scale = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
    alignas(32) int32_t q[8][4];
    for (int x = 0; x < 8; x += 2) {
      const __m256 s = _mm256_add_ps(_mm256_mul_ps(clampUnit8(_mm256_load_ps(v[x])), _mm256_set1_ps(scale)),
                                     _mm256_set1_ps(0.5f));
      _mm256_store_si256(reinterpret_cast<__m256i*>(q[x]), _mm256_cvttps_epi32(s));
    }
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) dst[x * channels + c] = T(q[x][c]);
  }
}

// Whole groups of eight pixels; returns how many pixels it did.
template <class T>
[[gnu::target("avx2")]] int applyLineAvx2(const ColorCube& cube, const T* src, T* dst, int count, int channels) {
  const bool alpha = channels == 4;
  const int done = count & ~7;
  // Integer channels are widened here and scaled eight at a time below, as ChannelScale does.
  using Wide = std::conditional_t<std::is_same_v<T, float>, float, int32_t>;
  alignas(32) Wide in[3][8];
  alignas(32) float out[8][4];
  T a[8] = {};
  for (int x0 = 0; x0 < done; x0 += 8, src += 8 * channels, dst += 8 * channels) {
    // Every source pixel is read before any is written: the rows may be the same.
    for (int x = 0; x < 8; ++x) {
      const T* p = src + x * channels;
      in[0][x] = Wide(p[0]);
      in[1][x] = Wide(p[1]);
      in[2][x] = Wide(p[2]);
      if (alpha) a[x] = p[3];
    }
    __m256 v[3];
    for (int c = 0; c < 3; ++c) {
      if constexpr (std::is_same_v<T, float>) {
        v[c] = _mm256_load_ps(in[c]);
      } else {
        constexpr float scale = std::is_same_v<T, uint8_t> ? 1.0f / 255.0f : 1.0f / 65535.0f;
        v[c] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(in[c]))),
                             _mm256_set1_ps(scale));
      }
    }
    lookup8(cube, v[0], v[1], v[2], out);
    storePixels(out, dst, channels);
    if (alpha)
      for (int x = 0; x < 8; ++x) dst[x * channels + 3] = a[x];
  }
  return done;
}

#undef ORU_AVX2

template <class T>
void applyLineBest(const ColorCube& cube, const T* src, T* dst, int count, int channels,
                   ColorCube::LineKernel kernel) {
  int done = 0;
  if (kernel == ColorCube::LineKernel::Best && (channels == 3 || channels == 4) && eightLanes())
    done = applyLineAvx2(cube, src, dst, count, channels);
  applyLine(cube, src + size_t(done) * channels, dst + size_t(done) * channels, count - done, channels);
}

}  // namespace

ColorCube::ColorCube(const Size& size) : _size(size) {
  if (!(size[0] >= 2 && size[1] >= 2 && size[2] >= 2))
    ORU_COLOR_CUBE_FATAL("Given color cube size is too small", size[0] >= 2 && size[1] >= 2 && size[2] >= 2);
  if (!(size[0] <= 256 && size[1] <= 256 && size[2] <= 256))
    ORU_COLOR_CUBE_FATAL("Given color cube size is too big", size[0] <= 256 && size[1] <= 256 && size[2] <= 256);
  // One spare entry: the row kernel reads four floats from an entry, the last one included.
  _entries.reset(new Entry[size_t(size[0]) * size_t(size[1]) * size_t(size[2]) + 1]());
}

ColorCubeEntry ColorCube::lookup(float r, float g, float b) const {
  const Axis ar = axisOf(r, _size[0]);
  const Axis ag = axisOf(g, _size[1]);
  const Axis ab = axisOf(b, _size[2]);
  const size_t strideI = size_t(_size[1]) * size_t(_size[2]);
  const size_t strideJ = size_t(_size[2]);
  const Entry* e = _entries.get();
  const Entry* p00 = e + size_t(ar.lo) * strideI + size_t(ag.lo) * strideJ;
  const Entry* p01 = e + size_t(ar.lo) * strideI + size_t(ag.hi) * strideJ;
  const Entry* p10 = e + size_t(ar.hi) * strideI + size_t(ag.lo) * strideJ;
  const Entry* p11 = e + size_t(ar.hi) * strideI + size_t(ag.hi) * strideJ;
  // Blue first, then green, then red.
  auto blend = [&](float Entry::*ch) {
    const float x00 = mix(p00[ab.lo].*ch, p00[ab.hi].*ch, ab.w);
    const float x01 = mix(p01[ab.lo].*ch, p01[ab.hi].*ch, ab.w);
    const float x10 = mix(p10[ab.lo].*ch, p10[ab.hi].*ch, ab.w);
    const float x11 = mix(p11[ab.lo].*ch, p11[ab.hi].*ch, ab.w);
    return mix(mix(x00, x01, ag.w), mix(x10, x11, ag.w), ar.w);
  };
  return Entry{blend(&Entry::r), blend(&Entry::g), blend(&Entry::b)};
}

void ColorCube::applyToLine(const uint8_t* src, uint8_t* dst, int count, int channels, LineKernel kernel) const {
  applyLineBest(*this, src, dst, count, channels, kernel);
}

void ColorCube::applyToLine(const uint16_t* src, uint16_t* dst, int count, int channels, LineKernel kernel) const {
  applyLineBest(*this, src, dst, count, channels, kernel);
}

void ColorCube::applyToLine(const float* src, float* dst, int count, int channels, LineKernel kernel) const {
  applyLineBest(*this, src, dst, count, channels, kernel);
}

}  // namespace oru::icc
