/*
 * Tests the arithmetic behind toning without any image or filter: hue to RGB, the saturation and
 * hue curves over the table entries, and the toning of single pixels. ToningTableFunctions turns a
 * set of ToningValues into curves that can be asked entry by entry or written out as whole tables,
 * and tonePixel looks its colour up in those tables. The pixel tests go through the local Tables
 * struct, which fills both tables once for each setting.
 */
#include "plugin/varnel/filters/ToningTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace oru::varnel {
namespace {

TEST(ToningTables, HueToRgbSectorsAndClamp) {
  struct Case {
    float hue;
    Rgb rgb;
  } cases[] = {{0, {1, 0, 0}}, {30, {1, 0.5f, 0}}, {120, {0, 1, 0}}, {200, {0, 2.0f / 3.0f, 1}},
               {300, {1, 0, 1}}, {-10, {1, 0, 0}}};
  for (const Case& c : cases) {
    const Rgb v = hueToRgb(c.hue);
    EXPECT_NEAR(v.r, c.rgb.r, 1e-6f) << c.hue;
    EXPECT_NEAR(v.g, c.rgb.g, 1e-6f) << c.hue;
    EXPECT_NEAR(v.b, c.rgb.b, 1e-6f) << c.hue;
  }
  // 360 is limited to 359 and does not wrap to pure red, so blue keeps (360 - 359) / 60 =
  // 0.0166667.
  const Rgb a = hueToRgb(360), b = hueToRgb(359);
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.b, b.b);
  EXPECT_NEAR(b.b, 0.0166667f, 1e-5f);
}

TEST(ToningTables, DefaultsOrDisabledGiveNoSaturationAndHuesBetweenLowAndHigh) {
  // A first argument of 0 switches toning off. The other five are then ignored and the default
  // hues 30 and 50 with zero strength apply, as for ToningValues{}.
  for (const ToningValues& v : {ToningValues{}, toningValues(0.0f, 200, 250, 50, 80, 90)}) {
    ToningTableFunctions f(v);
    EXPECT_NEAR(f.hue(0), 30.0f, 1e-4f);
    EXPECT_NEAR(f.hue(4095), 50.0f, 1e-3f);
    for (int k = 0; k < kToningTableSize; k += 97) {
      EXPECT_EQ(f.saturation(k), 0.0f);
      EXPECT_GE(f.hue(k), 30.0f - 1e-4f);
      EXPECT_LE(f.hue(k), 50.0f + 1e-3f);
    }
  }
}

TEST(ToningTables, StrengthCurveFromLowToHigh) {
  // Strength 100 at the dark end and 0 at the bright end make saturation fall from 1 to 0, about
  // one half at entry 2048.
  ToningTableFunctions f(toningValues(1.0f, 120, 120, 0, 100, 0));
  EXPECT_FLOAT_EQ(f.saturation(0), 1.0f);
  EXPECT_NEAR(f.saturation(2048), 0.5f, 1e-3f);
  EXPECT_EQ(f.saturation(4095), 0.0f);
  EXPECT_NEAR(f.hue(1000), 120.0f, 1e-4f);
}

TEST(ToningTables, HuesAboveThreeHundredWrapAt359) {
  ToningTableFunctions f(toningValues(1.0f, 330, 330, 0, 50, 50));
  // A hue of 330 comes out one degree lower, at 329, while 290 below stays as it is.
  EXPECT_NEAR(f.hue(10), 329.0f, 1e-3f);
  EXPECT_NEAR(f.hue(4000), 329.0f, 1e-3f);
  ToningTableFunctions g(toningValues(1.0f, 290, 290, 0, 50, 50));
  EXPECT_NEAR(g.hue(10), 290.0f, 1e-3f);
}

TEST(ToningTables, BalanceMovesTheTransition) {
  // Low hue red, high hue green: the hue at mid grey tells how far the transition has gone.
  ToningTableFunctions early(toningValues(1.0f, 0, 120, 100, 50, 50));
  ToningTableFunctions even(toningValues(1.0f, 0, 120, 0, 50, 50));
  ToningTableFunctions late(toningValues(1.0f, 0, 120, -100, 50, 50));
  // With a high hue of 120 above a low hue of 0, a larger hue at entry 2048 means the transition
  // is further along there; balance 100 brings it forward and -100 holds it back.
  EXPECT_GT(early.hue(2048), even.hue(2048));
  EXPECT_LT(late.hue(2048), even.hue(2048));
  std::vector<float> table(kToningTableSize);
  even.fillHue(table.data());
  EXPECT_EQ(table[2048], even.hue(2048));
  even.fillSaturation(table.data());
  EXPECT_EQ(table[4095], even.saturation(4095));
}

}  // namespace
}  // namespace oru::varnel

namespace oru::varnel {
namespace {

// Owns the two tables for one setting. tonePixel gets bare pointers into them, so the object has
// to outlive the calls.
struct Tables {
  std::vector<float> s, h;
  explicit Tables(const ToningValues& v) : s(kToningTableSize), h(kToningTableSize) {
    ToningTableFunctions f(v);
    f.fillSaturation(s.data());
    f.fillHue(h.data());
  }
};

TEST(ToningPixel, GreyBecomesTheTonedColour) {
  const Tables t(toningValues(1.0f, 30, 30, 0, 100, 100));
  const Rgb o = tonePixel(t.s.data(), t.h.data(), 1.0f, 0.5f, 0.5f, 0.5f);
  EXPECT_NEAR(o.r, 0.5f, 1e-3f);
  EXPECT_NEAR(o.g, 0.25f, 2e-3f);
  EXPECT_NEAR(o.b, 0.0f, 1e-3f);
  // White keeps its largest channel at 1.
  const Rgb w = tonePixel(t.s.data(), t.h.data(), 1.0f, 1, 1, 1);
  EXPECT_FLOAT_EQ(std::max({w.r, w.g, w.b}), 1.0f);
}

// Every 16-bit grey level, toned at full strength: the toned colour itself, where the luminance's
// rounding used to pull it towards the grey by a trace, under a thousandth.
TEST(ToningPixel, GreyLevelsKeepTheTonedColourWithinAThousandthOfTheTracedRelight) {
  const Tables t(toningValues(1.0f, 30, 210, 0, 100, 100));
  float worst = 0.0f;
  int moved = 0;
  for (int level = 0; level < 65536; ++level) {
    const float v = float(level) / 65535.0f;
    // Same order of additions as the luminance under test. The weights sum to 1, but float
    // rounding can leave f a trace away from v, and that trace is what this test is about.
    const float f = (0.299f * v + 0.587f * v) + 0.114f * v;
    const Rgb o = tonePixel(t.s.data(), t.h.data(), 1.0f, v, v, v);
    // The square root magnifies the trace: a difference of 6e-8 gives a weight of about 0.0007.
    const float c = std::clamp(std::sqrt(8.0f * std::fabs(v - f)), 0.0f, 1.0f);
    const Rgb k = relightColor(v, v, v, f, f);
    const float traced[3] = {(1.0f - c) * o.r + c * k.r, (1.0f - c) * o.g + c * k.g, (1.0f - c) * o.b + c * k.b};
    const float got[3] = {o.r, o.g, o.b};
    for (int ch = 0; ch < 3; ++ch) {
      worst = std::max(worst, std::fabs(got[ch] - traced[ch]));
      moved += got[ch] != traced[ch];
    }
  }
  EXPECT_LT(worst, 1e-3f);
  // Makes sure the traced blend really differs somewhere; otherwise the bound above would hold
  // without testing anything.
  EXPECT_GT(moved, 0);
}

TEST(ToningPixel, NoStrengthKeepsGreyAndColourfulPixels) {
  const Tables t(ToningValues{});
  const Rgb grey = tonePixel(t.s.data(), t.h.data(), 0.0f, 0.3f, 0.3f, 0.3f);
  EXPECT_FLOAT_EQ(grey.r, 0.3f);
  EXPECT_FLOAT_EQ(grey.b, 0.3f);
  // A grey pixel is its luminance, even where the luminance's weights round it off the pixel's value.
  int offValue = 0;
  for (int k = 1; k < 1000; ++k) {
    const float v = float(k) / 1000.0f;
    const float f = (0.299f * v + 0.587f * v) + 0.114f * v;
    offValue += f != v;
    const Rgb o = tonePixel(t.s.data(), t.h.data(), 0.0f, v, v, v);
    EXPECT_TRUE(o.r == f && o.g == f && o.b == f) << v;
  }
  // Shows that enough of the greys have a luminance different from their value for the exact check
  // in the loop to mean something.
  EXPECT_GT(offValue, 100);
  const Rgb red = tonePixel(t.s.data(), t.h.data(), 0.0f, 0.8f, 0.2f, 0.1f);
  EXPECT_NEAR(red.r, 0.8f, 0.01f);
  EXPECT_NEAR(red.g, 0.2f, 0.01f);
  // Weak colour is pulled towards grey.
  const Rgb weak = tonePixel(t.s.data(), t.h.data(), 0.0f, 0.52f, 0.5f, 0.5f);
  EXPECT_LT(weak.r, 0.52f);
  // Out-of-range and NaN luminance use the end entries without reading outside the tables.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Rgb n = tonePixel(t.s.data(), t.h.data(), 1.0f, nan, nan, nan);
  // The table lookup must survive a NaN, but the NaN itself still reaches the output.
  EXPECT_TRUE(std::isnan(n.r));
  const Rgb big = tonePixel(t.s.data(), t.h.data(), 1.0f, 2, 2, 2);
  EXPECT_FLOAT_EQ(big.r, 2.0f);
}

}  // namespace
}  // namespace oru::varnel
