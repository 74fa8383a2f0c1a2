#include "plugin/varnel/filters/CentralConversionFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "math/FastMath.h"

namespace oru::varnel {
namespace {

TEST(CentralConversionFunctions, Clamp01MapsNaNAndNegativesToZero) {
  EXPECT_EQ(clamp01(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(clamp01(-0.5f), 0.0f);
  EXPECT_EQ(clamp01(0.25f), 0.25f);
  EXPECT_EQ(clamp01(1.0f), 1.0f);
  EXPECT_EQ(clamp01(7.0f), 1.0f);
}

TEST(CentralConversionFunctions, YccToRgb) {
  const Rgb grey = yccToRgb(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(grey.r, 0.5f);
  EXPECT_EQ(grey.g, 0.5f);
  EXPECT_EQ(grey.b, 0.5f);
  const Rgb high = yccToRgb(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(high.r, 1.0f);
  EXPECT_NEAR(high.g, 0.471f, 1e-6f);
  EXPECT_EQ(high.b, 1.0f);
}

// Every 61st float from 0 to pi (hue distances in radians), against the cosine rounded once from double:
// at most an ulp away, and that only where the true value lies next to a rounding tie.
TEST(CentralConversionFunctions, ColourFilterCosineIsTheRoundedCosine) {
  const uint32_t end = std::bit_cast<uint32_t>(3.14159274f);
  int64_t n = 0, off = 0;
  for (uint32_t bits = 0; bits <= end; bits += 61, ++n) {
    const float x = std::bit_cast<float>(bits);
    const float want = static_cast<float>(std::cos(static_cast<double>(x)));
    const float got = colourFilterCosine(x);
    if (got == want) continue;
    ++off;
    ASSERT_TRUE(got == std::nextafter(want, 2.0f) || got == std::nextafter(want, -2.0f)) << x << ": " << got << " " << want;
  }
  EXPECT_LT(double(off), double(n) * 1e-4) << off << " of " << n;
  EXPECT_EQ(colourFilterCosine(0.0f), 1.0f);
}

TEST(CentralConversionFunctions, ColorFilterActsOnSaturatedHuesOnly) {
  const float w = 0.3f;
  EXPECT_EQ(applyColorFilter(0.4f, 0.4f, 0.4f, w, 0.0f, 1.0f, 1, 1, 1, 1, 1, 1), w);
  // Near the filter hue it brightens with weight 0.845, opposite it darkens with full weight.
  EXPECT_NEAR(applyColorFilter(1, 0, 0, w, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0), w - 1.69f, 1e-6f);
  EXPECT_NEAR(applyColorFilter(0, 1, 1, w, 0.0f, 1.0f, 0, 0, 0, 0, 0, 0), w + 2.0f, 1e-6f);
  // A positive sensitivity of the pixel's own sector brightens (lowers the exponent).
  const float red = applyColorFilter(1, 0, 0, w, 0.0f, 0.0f, 0.5f, 0, 0, 0, 0, 0);
  EXPECT_NEAR(red, w - 0.5f * 1.8f * math::hueWeight(0, 0), 1e-6f);
  EXPECT_LT(applyColorFilter(0, 0, 1, w, 0.0f, 0.0f, 0, 0, 0, 0, 0.5f, 0), w);
  EXPECT_GT(applyColorFilter(0, 0, 1, w, 0.0f, 0.0f, 0, 0, 0, 0, -0.5f, 0), w);
}

TEST(CentralConversionFunctions, ContrastCurve) {
  EXPECT_FLOAT_EQ(contrastCurve(0.5f, 2.0f, 1.5f, 0.0f, 0.0f), 0.5000423f);
  EXPECT_FLOAT_EQ(contrastCurve(0.0f, 2.0f, 1.5f, 1.0f, 0.0f), math::fastPow(0.0001f, 1.5f) * 0.5f);
  // Steepening: dark values get darker, light values lighter.
  EXPECT_LT(contrastCurve(0.25f, 2.0f, 1.5f, 0.0f, 0.0f), 0.25f);
  EXPECT_GT(contrastCurve(0.75f, 2.0f, 1.5f, 0.0f, 0.0f), 0.75f);
}

TEST(CentralConversionFunctions, ReciprocalWithinEstimateTolerance) {
  for (float s : {1e-06f, 3e-05f, 0.37f, 1.0f, 7.5f, 1234.5f}) {
    EXPECT_NEAR(fastReciprocal(s) * s, 1.0f, 4.0f * std::ldexp(1.0f, -24)) << s;
  }
}

TEST(CentralConversionFunctions, ControlPointBlend) {
  const float tol = 4.0f * std::ldexp(1.0f, -24);
  float q[4] = {0, 0, 5e-07f, 0};
  float r[4] = {1e-06f, 0, 0, 0};
  controlPointBlend(3, 4, nullptr, 0, 0.5f, 0.5f, 0.5f, q, r);
  EXPECT_NEAR(q[2], 0.5f, 0.5f * tol);
  EXPECT_NEAR(r[0], 1.0f, tol);
  EXPECT_EQ(q[0], 0.0f);

  // One point at the pixel with the pixel's own key: its values dominate.
  ControlPointRecord cp{};
  cp.px = 10;
  cp.py = 20;
  cp.scale = 1.0f;
  cp.offset = 1.0f;
  const float c0 = 0.4f, c1 = 0.5f, c2 = 0.6f;
  cp.key[0] = (c0 * 1.4691f + c1 * 0.63115f) + c2 * 0.3348f;
  cp.key[1] = c1 * -0.6856f - c2 * 4.2318f;
  cp.key[2] = c1 * -2.1159f - c2 * 0.7152f;
  for (int i = 0; i < 4; ++i) {
    cp.first[i] = 0.1f * (i + 1);
    cp.second[i] = -0.2f * (i + 1);
  }
  float q1[4] = {0, 0, 5e-07f, 0};
  float r1[4] = {0, 0, 0, 0};
  controlPointBlend(10, 20, &cp, 1, c0, c1, c2, q1, r1);
  // w = 1 at distance 0 with offset 1: (0.1 + 5e-07) / (1 + 1e-06) and the like.
  EXPECT_NEAR(q1[0], 0.1f / 1.000001f, 1e-6f);
  EXPECT_NEAR(q1[2], (0.3f + 5e-07f) / 1.000001f, 1e-6f);
  EXPECT_NEAR(r1[3], -0.8f / 1.000001f, 1e-6f);

  // Two points: the nearer one (by position) weighs more.
  ControlPointRecord far = cp;
  far.px = 60;
  far.first[0] = -1.0f;
  const ControlPointRecord both[2] = {cp, far};
  float q2[4] = {0, 0, 5e-07f, 0};
  float r2[4] = {0, 0, 0, 0};
  controlPointBlend(12, 20, both, 2, c0, c1, c2, q2, r2);
  const float w1 = 1.0f / 27.0f, w2 = 1.0f / (49.0f * 49.0f * 49.0f);
  EXPECT_NEAR(q2[0], (w1 * 0.1f - w2) / (w1 + w2 + 1e-06f), 1e-5f);
}

TEST(CentralConversionFunctions, BurnedEdgeProfile) {
  EXPECT_NEAR(burnedEdge(0.0f, 1.0f, 0.0f, 0.0f), 1.0f, 0.01f);
  EXPECT_EQ(burnedEdge(0.05f, 1.0f, 0.0f, 0.0f), 0.0f);
  // Falls monotonically to 0 beyond the transition band.
  const float s = 0.5f;
  EXPECT_GT(burnedEdge(0.0f, s, 0.5f, 0.5f), s);
  float prev = burnedEdge(0.0f, s, 0.5f, 0.5f);
  for (float t = 0.02f; t < 0.6f; t += 0.02f) {
    const float v = burnedEdge(t, s, 0.5f, 0.5f);
    EXPECT_LE(v, prev + 1e-6f) << t;
    EXPECT_GE(v, 0.0f);
    prev = v;
  }
  EXPECT_EQ(prev, 0.0f);
}

TEST(CentralConversionFunctions, VignetteFalloff) {
  EXPECT_EQ(vignetteFalloff(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(vignetteFalloff(0.684f), 0.684f);
  EXPECT_FLOAT_EQ(vignetteFalloff(1.0f), 1.0f);
  // The two pieces meet with equal slope.
  EXPECT_NEAR((vignetteFalloff(0.686f) - vignetteFalloff(0.682f)) / 0.004f, 2.0f, 0.01f);
}

TEST(CentralConversionFunctions, RelightColor) {
  const Rgb same = relightColor(0.7f, 0.45f, 0.3f, 0.5f, 0.5f);
  EXPECT_NEAR(same.r, 0.7f, 0.002f);
  EXPECT_NEAR(same.g, 0.45f, 0.002f);
  EXPECT_NEAR(same.b, 0.3f, 0.002f);
  const Rgb black = relightColor(0.7f, 0.45f, 0.3f, 0.5f, 0.0f);
  EXPECT_EQ(black.r, 0.0f);
  EXPECT_EQ(black.g, 0.0f);
  EXPECT_EQ(black.b, 0.0f);
  const Rgb dark = relightColor(0.0005f, 0.0f, 0.0f, 0.0001f, 0.3f);
  EXPECT_EQ(dark.r, 0.3f);
  EXPECT_EQ(dark.b, 0.3f);
  // Bright input is scaled, not clamped.
  const Rgb bright = relightColor(1.2f, 1.0f, 0.9f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(bright.r, 0.6f);
}

}  // namespace
}  // namespace oru::varnel
