/*
 * Checks the shadow-brightening maths from the inside out: the target luminance for one pixel, the
 * rescaling of a colour to that target, then whole rows in three pixel layouts. The rows take one
 * surrounding value per pixel, and strength 0 serves as the near-identity case.
 */
#include "filters/BrightenShadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace oru::filtering;

// The weights are 2/6, 3/6 and 1/6 and add up to one, so a grey pixel's luminance is its own
// value.
float lum(const float c[3]) { return 0.33333331f * c[0] + 0.5f * c[1] + 0.16666666f * c[2]; }

TEST(BrightenShadows, TargetsAtTheEnds) {
  // Strength 0 keeps the luminance; h = 1 keeps it for any strength.
  for (float l : {0.05f, 0.3f, 0.8f}) {
    EXPECT_NEAR(brightenShadowsTarget(l, 0.4f, 0.0f), l, 1e-5f) << l;
    EXPECT_NEAR(brightenShadowsTarget(l, 1.0f, 0.7f), l, 1e-5f) << l;
  }
  EXPECT_EQ(brightenShadowsTarget(0.2f, 0.0f, 1.0f), 0.0f);
  // Dark surroundings lift a dark pixel.
  EXPECT_GT(brightenShadowsTarget(0.1f, 0.1f, 1.0f), 0.2f);
}

TEST(BrightenShadows, RescaleLuminance) {
  const float c[3] = {0.6f, 0.3f, 0.2f};
  float out[3];
  rescaleLuminance(c, lum(c), lum(c), out);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c[i], 1e-5f);
  // A luminance this close to zero would ask for a gain of 0.5 / 0.0005 = 1000, so black is
  // expected instead; a NaN luminance gives black too.
  rescaleLuminance(c, 0.0005f, 0.5f, out);
  EXPECT_EQ(out[0], 0.0f);
  rescaleLuminance(c, NAN, 0.5f, out);
  EXPECT_EQ(out[1], 0.0f);
  const float bright[3] = {1.0f, 1.0f, 0.997f};
  rescaleLuminance(bright, 0.9995f, 0.5f, out);
  EXPECT_NEAR(out[0], 0.5f / 0.9995f, 1e-6f);
  // A grey pixel becomes practically the target on every channel.
  const float grey[3] = {0.4f, 0.4f, 0.4f};
  rescaleLuminance(grey, lum(grey), 0.6f, out);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], 0.6f, 1e-4f);
}

TEST(BrightenShadows, RowsKeepTheirFormatAndAlpha) {
  const float lsc[2] = {0.2f, 0.9f};
  const uint8_t in8[8] = {30, 40, 50, 7, 200, 210, 220, 9};
  uint8_t out8[8];
  brightenShadowsRow(BrightenShadowsLayout::Rgba8, in8, lsc, 0.0f, out8, 2);
  for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_NEAR(out8[i], in8[i], 1) << i;
  // The input alphas 7 and 9 are not copied: the output is opaque.
  EXPECT_EQ(out8[3], 255);
  EXPECT_EQ(out8[7], 255);
  const uint16_t in16[3] = {1000, 30000, 60000};
  uint16_t out16[3];
  brightenShadowsRow(BrightenShadowsLayout::Rgb16, in16, lsc, 0.0f, out16, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out16[i], in16[i], 40) << i;
  const float inF[4] = {0.1f, 0.1f, 0.1f, 0.3f};
  float outF[4];
  brightenShadowsRow(BrightenShadowsLayout::Rgba32F, inF, lsc, 1.0f, outF, 1);
  EXPECT_GT(outF[0], 0.1f);
  EXPECT_EQ(outF[3], 1.0f);
}

}  // namespace
