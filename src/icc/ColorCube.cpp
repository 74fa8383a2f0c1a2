#include "icc/ColorCube.h"

#include "debug/Log.h"

#include <cmath>
#include <cstdlib>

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

}  // namespace

ColorCube::ColorCube(const Size& size) : _size(size) {
  if (!(size[0] >= 2 && size[1] >= 2 && size[2] >= 2))
    ORU_COLOR_CUBE_FATAL("Given color cube size is too small", size[0] >= 2 && size[1] >= 2 && size[2] >= 2);
  if (!(size[0] <= 256 && size[1] <= 256 && size[2] <= 256))
    ORU_COLOR_CUBE_FATAL("Given color cube size is too big", size[0] <= 256 && size[1] <= 256 && size[2] <= 256);
  _entries.reset(new Entry[size_t(size[0]) * size_t(size[1]) * size_t(size[2])]());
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

void ColorCube::applyToLine(const uint8_t* src, uint8_t* dst, int count, int channels) const {
  applyLine(*this, src, dst, count, channels);
}

void ColorCube::applyToLine(const uint16_t* src, uint16_t* dst, int count, int channels) const {
  applyLine(*this, src, dst, count, channels);
}

void ColorCube::applyToLine(const float* src, float* dst, int count, int channels) const {
  applyLine(*this, src, dst, count, channels);
}

}  // namespace oru::icc
