/*
 * Computes the scalar, one-pixel steps of the monochrome conversion: shifts of the brightness
 * exponent, the tone curve, edge and vignette weights, control-point means and the return to
 * colour. The functions share no state, but controlPointBlend updates the arrays it is given.
 * CentralConversionLanes.cpp repeats the formulas on vectors and calls fastReciprocal per lane, so
 * a constant or order changed here must change there too.
 */
#include "plugin/varnel/filters/CentralConversionFunctions.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "assert/Assert.h"
#include "math/FastMath.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ORU_VARNEL_HAVE_RCP 1
#endif

namespace oru::varnel {

using math::fastExp2;
using math::fastLog;
using math::fastPow;

float applyColorFilter(float r, float g, float b, float w, float hue, float s, float sR, float sYe, float sG,
                       float sCy, float sB, float sMg) {
  const float t = std::max(std::max(r, g), b);
  const float u = std::min(std::min(r, g), b);
  const float sat = t != 0.0f ? 1.0f - u / t : 0.0f;
  float h = 0.0f;
  // Greys would divide by zero here; they keep h at 0, and their sat of 0 cancels both terms
  // below, so w comes back unchanged.
  if (t != u) {
    // A later sector wins ties.
    if (r >= g && r >= b) h = (g - b) * 60.0f / (t - u);
    if (g >= r && g >= b) h = (b - r) * 60.0f / (t - u) + 120.0f;
    if (b >= r && b >= g) h = (r - g) * 60.0f / (t - u) + 240.0f;
    if (h < 0.0f) h += 360.0f;
  }
  float sum = math::hueWeight(h, 0.0f) * sR;
  sum = sum + math::hueWeight(h, 60.0f) * sYe;
  sum = sum + math::hueWeight(h, 120.0f) * sG;
  sum = sum + math::hueWeight(h, 180.0f) * sCy;
  sum = sum + math::hueWeight(h, 240.0f) * sB;
  sum = sum + math::hueWeight(h, 300.0f) * sMg;
  const float hi = std::max(h, hue);
  const float lo = std::min(h, hue);
  // The shorter way round the circle: h = 350 and hue = 10 give min(10 + 10, 340) = 20.
  const float d = std::min((360.0f - hi) + lo, hi - lo);
  float c = colourFilterCosine(d * 0.017453292f);
  if (c > 0.0f) c = c * 0.845f;
  return (w + sum * ((t * -1.8f) * sat)) - ((t + t) * sat) * (c * s);
}

float contrastCurve(float l, float cf, float ch, float pS, float pH) {
  const bool lower = !(l > 0.5f);
  // Folds the upper half onto the lower: l = 0.75 with cf = 2 gives h = 0.5, a power of 0.25 and
  // full = 1 - 0.125 = 0.875.
  const float h = lower ? l + l : 2.0f - (l + l);
  const float h1 = std::max(h, 0.0001f);
  const float L_ = fastPow(h1, cf);
  ORU_ASSERT(!isNaN(L_));
  const float L_protected = fastPow(h1, ch);
  ORU_ASSERT(!isNaN(L_protected));
  const float full = lower ? L_ * 0.5f : 1.0f - L_ * 0.5f;
  const float half = lower ? L_protected * 0.5f : 1.0f - L_protected * 0.5f;
  const float w = lower ? (std::fabs(l - 0.666f) * 1.5015014f) * pS : (std::fabs(l - 0.333f) * 1.4992504f) * pH;
  return (1.0f - w) * full + w * half;
}

float fastReciprocal(float s) {
#ifdef ORU_VARNEL_HAVE_RCP
  const float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s)));
#else
  // Stand-in for the estimate: 12 good bits, as the x86 one gives.
  const float e = std::bit_cast<float>((std::bit_cast<uint32_t>(1.0f / s) + 0x800u) & 0xFFFFF000u);
#endif
  // A relative error d in the estimate shrinks to about d squared; s = 0 would give NaN.
  return 2.0f * e - e * e * s;
}

void controlPointBlend(float x, float y, const ControlPointRecord* records, int n, float c0, float c1, float c2,
                       float q[4], float r[4]) {
  const float k0 = (c0 * 1.4691f + c1 * 0.63115f) + c2 * 0.3348f;
  const float k1 = c1 * -0.6856f - c2 * 4.2318f;
  const float k2 = c1 * -2.1159f - c2 * 0.7152f;
  // Acts as the weight of what q and r hold on entry: with no points, a q[2] of 5e-07 becomes
  // 5e-07 / 1e-06 = 0.5.
  float sw = 1e-06f;
  for (int i = 0; i < n; ++i) {
    const ControlPointRecord& cp = records[i];
    const float dx = cp.px - x;
    const float dy = cp.py - y;
    const float d = (((std::fabs(k0 - cp.key[0]) * 120.0f + std::fabs(k1 - cp.key[1]) * 160.0f) +
                      std::fabs(k2 - cp.key[2]) * 160.0f) +
                     std::sqrt(dx * dx + dy * dy) * cp.scale) +
                    cp.offset;
    const float w = 1.0f / ((d * d) * d);
    for (int c = 0; c < 4; ++c) {
      q[c] = q[c] + w * cp.first[c];
      r[c] = r[c] + w * cp.second[c];
    }
    sw = sw + w;
  }
  const float inv = fastReciprocal(sw);
  for (int c = 0; c < 4; ++c) {
    q[c] *= inv;
    r[c] *= inv;
  }
}

float burnedEdge(float t, float strength, float size, float transition) {
  const float c = size * 0.342f;
  const float e = transition * 0.04883f;
  const float f = (((e + 0.0464f) * c) * 13.21004f + e) + 0.04883f;
  float g = 0.0f;
  if (t < c - f)
    g = 1.0f;
  else if (t <= f + c)
    g = 1.0f - (t - (c - f)) / ((f + f) + 0.0001f);
  // The two powers meet at h = 1 where g is 0.5; the factor just under 2 keeps the upper base
  // above zero, about 0.002 at g = 1.
  float h;
  if (t > f + c)
    h = 0.0f;
  else if (g >= 0.5f)
    h = (1.0f - fastPow(1.0f - (g - 0.5f) * 1.996008f, 1.6f)) + 1.0f;
  else
    h = fastPow(g + g, 1.6f);
  const float be_lut = h * 0.5f;
  ORU_ASSERT(!isNaN(be_lut));
  return (be_lut + be_lut) * strength;
}

float vignetteFalloff(float v) {
  if (v < 0.684f) {
    const float a = v * 1.4619883f;
    return (a * a) * 0.684f;
  }
  // Both parabolas reach 0.684 with slope 2 at the joint, so their constants must change together;
  // v = 1 gives 1.
  const float w = (v - 0.684f) * 3.1645572f;
  return 0.684f + (1.0f - (1.0f - w) * (1.0f - w)) * 0.31599998f;
}

Rgb relightColor(float r, float g, float b, float y, float l) {
  if (y > 0.999f) {
    const float k = l / y;
    return {k * r, k * g, k * b};
  }
  if (y < 0.001f) return {l, l, l};
  // Makes x about log c / log y, so a channel equal to y has x = 1 and yields 0.3 l + 0.7 l = l.
  // Near y = 1 this divisor nears zero, hence the plain scaling above.
  const float iy = 1.442695f / math::fastLog2(y);
  const float k = (l * 0.7f) / y;
  auto channel = [&](float c) {
    const float cc = c > 0.001f ? c : 0.001f;
    const float x = fastLog(cc) * iy;
    return clamp01(fastPow(l, x) * 0.3f + k * c);
  };
  return {channel(r), channel(g), channel(b)};
}

}  // namespace oru::varnel
