#include "filters/Gradfix.h"

#include "assert/Assert.h"
#include "imaging/PixelFormatConvert.h"
#include "math/FastMath.h"

#include <algorithm>
#include <cmath>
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

float gradfixTargetGradient(const GradfixSettings& s, float a, float b) {
  switch (s.modifierMode) {
    case 0:
      if (std::fabs(b) >= std::fabs(a) && a * b >= 0.0f) return b;
      return b + 1.5f * (a - b);
    case 1:
      return (1.0f + s.sharpenStrength) * a;
    case 2: {
      const float x = std::fabs(a) + 0.0025f;
      const float q = x / s.equalizeKappa;
      if (q >= 1.0f) return a;
      return math::fastPow(q, s.equalizeGamma) * (s.equalizeKappa / x) * a;
    }
    case 3: {
      const float m = std::fabs(a);
      const float hi = std::min(m * s.c, s.d);
      const float lo = std::min(std::min(m * s.a, s.b), hi);
      const float sign = a >= 0.0f ? 1.0f : -1.0f;
      const float mb = std::fabs(b);
      return sign * (mb < lo ? lo : std::min(mb, hi));
    }
    default:
      return 0.0f;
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

// One line of N pixels at stride `step` (1 for rows, n for columns).
void sweepLine(const GradfixSettings& s, float o, const float* l, float* u, int32_t len, int32_t step, float* g, float* r,
               float* d) {
  // A single pixel has no neighbour to exchange with.
  if (len < 2) return;
  for (int32_t i = 0; i + 1 < len; ++i)
    g[i] = gradfixTargetGradient(s, l[(i + 1) * step] - l[i * step], u[(i + 1) * step] - u[i * step]);
  for (int32_t i = 0; i < len; ++i) {
    const float before = i > 0 ? g[i - 1] : 0.0f;
    const float after = i + 1 < len ? g[i] : 0.0f;
    r[i] = u[i * step] + o * (before - after);
    d[i] = (i == 0 || i == len - 1) ? 1.0f + o : 1.0f + 2.0f * o;
  }
  for (int32_t i = 1; i < len; ++i) {
    const float f = -o / d[i - 1];
    d[i] = d[i] + f * o;
    r[i] = r[i] - f * r[i - 1];
  }
  r[len - 1] = r[len - 1] / d[len - 1];
  for (int32_t i = len - 2; i >= 0; --i) r[i] = (r[i] + o * r[i + 1]) / d[i];
  for (int32_t i = 0; i < len; ++i) {
    const float x = r[i];
    u[i * step] = x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;  // NaN -> 0
  }
}

}  // namespace

void gradfixSolve(const GradfixSettings& s, const float* l, float* u, int32_t n, int32_t m) {
  const float o = gradfixCoupling(s);
  if (!(o > 0.0f) || s.timesteps <= 0 || n <= 0 || m <= 0) return;
  const size_t line = static_cast<size_t>(std::max(n, m));
  std::vector<float> g(line), r(line), d(line);
  for (int32_t t = 0; t < s.timesteps; ++t) {
    for (int32_t y = 0; y < m; ++y)
      sweepLine(s, o, l + int64_t(y) * n, u + int64_t(y) * n, n, 1, g.data(), r.data(), d.data());
    for (int32_t x = 0; x < n; ++x) sweepLine(s, o, l + x, u + x, m, n, g.data(), r.data(), d.data());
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

bool gradfixComputeTile(const GradfixSettings& s, int32_t channelMode, float strength, const GradfixWorkArea& area,
                        math::Recti dstRect, void* dst, int64_t dstStride) {
  if (channelMode != 0 && channelMode != 1) {
    ORU_ASSERT(false);
    return false;
  }
  const int32_t n = area.rect.width(), m = area.rect.height();
  if (n <= 0 || m <= 0) return false;
  std::vector<float> l(size_t(n) * size_t(m)), u(l.size());
  for (int32_t y = 0; y < m; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      float r, g, b;
      switch (area.inputLayout) {
        case GradfixInput::Rgb8: {
          const uint8_t* p = static_cast<const uint8_t*>(area.input) + y * area.inputStride + int64_t(x) * 3;
          r = float(p[0]) / 255.0f, g = float(p[1]) / 255.0f, b = float(p[2]) / 255.0f;
          break;
        }
        case GradfixInput::Rgb16: {
          const uint16_t* p = static_cast<const uint16_t*>(area.input) + y * area.inputStride + int64_t(x) * 3;
          r = imaging::convert::toFloat(p[0]), g = imaging::convert::toFloat(p[1]), b = imaging::convert::toFloat(p[2]);
          break;
        }
        case GradfixInput::Rgba16: {
          const uint16_t* p = static_cast<const uint16_t*>(area.input) + y * area.inputStride + int64_t(x) * 4;
          r = float(p[0]) / 65535.0f, g = float(p[1]) / 65535.0f, b = float(p[2]) / 65535.0f;
          break;
        }
        default: {
          const float* p = static_cast<const float*>(area.input) + y * area.inputStride + int64_t(x) * 4;
          r = p[0], g = p[1], b = p[2];
          break;
        }
      }
      const size_t i = size_t(y) * size_t(n) + size_t(x);
      l[i] = 0.299f * r + 0.587f * g + 0.114f * b;
      if (channelMode == 1) {
        u[i] = float(static_cast<const uint16_t*>(area.processed)[y * area.processedStride + x]) * 1.5259022e-05f;
      } else {
        const float* p = static_cast<const float*>(area.processed) + y * area.processedStride + int64_t(x) * 4;
        u[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
      }
    }
  }
  gradfixSolve(s, l.data(), u.data(), n, m);
  const math::Recti out = dstRect & area.rect;
  for (int32_t y = out.mins.y; y < out.maxs.y; ++y) {
    const int32_t wy = y - area.rect.mins.y;
    for (int32_t x = out.mins.x; x < out.maxs.x; ++x) {
      const int32_t wx = x - area.rect.mins.x;
      const float v = u[size_t(wy) * size_t(n) + size_t(wx)];
      const int64_t row = int64_t(y - dstRect.mins.y) * dstStride;
      if (channelMode == 1) {
        static_cast<uint16_t*>(dst)[row + (x - dstRect.mins.x)] =
            uint16_t(std::floor(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f));
      } else {
        const float* p = static_cast<const float*>(area.processed) + wy * area.processedStride + int64_t(wx) * 4;
        gradfixRelight(v, p, strength, static_cast<float*>(dst) + row + int64_t(x - dstRect.mins.x) * 4);
      }
    }
  }
  return true;
}

}  // namespace oru::filtering
