/*
 * Pins the fast exp2, log and pow approximations to known values and to the standard library
 * within tolerances, then checks the tone and hue weights and the dither noise built on a pixel
 * hash. The exp2 table explains many of the expected numbers: it samples bin centres, so even
 * exact powers of two come out slightly high.
 */
#include "math/FastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using namespace oru::math;

TEST(FastMath, TableHoldsMantissasOfBinCentres) {
  const uint32_t* t = exp2MantissaTable();
  // Entry 0 stands for 2^(1/8192) = 1.0000846, and 0.0000846 * 2^23 rounds to 710.
  EXPECT_EQ(t[0], 710u);
  for (int i = 0; i < kExp2MantissaTableSize; ++i) {
    const float p = powf(2.0f, static_cast<float>(2 * i + 1) / 8192.0f);
    // The mask keeps the 23 mantissa bits and drops the exponent.
    ASSERT_EQ(t[i], std::bit_cast<uint32_t>(p) & 0x7FFFFFu) << "entry " << i;
  }
  for (int i = 1; i < kExp2MantissaTableSize; ++i) ASSERT_LT(t[i - 1], t[i]);
}

TEST(FastMath, KnownValues) {
  struct Case {
    const char* what;
    float got;
    float want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The factor 1.0000846 recurs: pow(2,3) gives 8 * 1.0000846 = 8.000677. A zero exponent or NaN
  // exponent on base 0 gives 1, whereas a NaN base gives 0.
  const Case cases[] = {
      {"exp2(0)", fastExp2(0.0f), 1.0000846f},
      {"exp2(1)", fastExp2(1.0f), 2.0001693f},
      {"exp2(-1)", fastExp2(-1.0f), 0.5000423f},
      {"exp2(-127.5)", fastExp2(-127.5f), 0.0f},
      {"exp2(NaN)", fastExp2(nan), 0.0f},
      {"log(2)", fastLog(2.0f), 0.6931471f},
      {"log(4)", fastLog(4.0f), 1.3862942f},
      {"pow(0,0)", fastPow(0.0f, 0.0f), 1.0f},
      {"pow(0,NaN)", fastPow(0.0f, nan), 1.0f},
      {"pow(NaN,2)", fastPow(nan, 2.0f), 0.0f},
      {"pow(0,2)", fastPow(0.0f, 2.0f), 0.0f},
      {"pow(1,1)", fastPow(1.0f, 1.0f), 1.0000846f},
      {"pow(1,2)", fastPow(1.0f, 2.0f), 1.0000846f},
      {"pow(0.5,2)", fastPow(0.5f, 2.0f), 0.25002116f},
      {"pow(2,3)", fastPow(2.0f, 3.0f), 8.000677f},
      {"pow(tiny,big)", fastPow(1e-30f, 10.0f), 0.0f},
  };
  // Not exactly 0: the polynomial is off by a few units at m = 1.
  EXPECT_NEAR(fastLog(1.0f), -8.26e-08f, 0.01e-08f);
  // The absolute term leaves room for comparison where the wanted value is 0.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, std::fabs(c.want) * 2e-7f + 1e-12f) << c.what;
}

TEST(FastMath, ApproximationStaysCloseToLibrary) {
  // exp2 spans 2^-20 to 2^20 here, so its error is taken as a ratio; log crosses zero at 1 and
  // needs an absolute bound.
  for (float z = -20.0f; z < 20.0f; z += 0.01f) ASSERT_NEAR(fastExp2(z) / std::exp2(z), 1.0f, 2e-4f) << z;
  for (float x = 1e-3f; x < 100.0f; x *= 1.01f) ASSERT_NEAR(fastLog(x), std::log(x), 6e-4f) << x;
}

TEST(FastMath, ToneWeights) {
  EXPECT_NEAR(shadowWeight(0.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(highlightWeight(1.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(midtoneWeight(0.5f, -15.0f), 1.0f, 1e-4f);
  EXPECT_LT(shadowWeight(1.0f), 1e-5f);
  EXPECT_LT(highlightWeight(0.0f), 1e-5f);
  EXPECT_FLOAT_EQ(shadowWeight(0.3f), highlightWeight(0.7f));
  // Both pairs are 20 degrees apart, the first across the wrap at 360.
  EXPECT_FLOAT_EQ(hueWeight(350.0f, 10.0f), hueWeight(0.0f, 20.0f));
  EXPECT_FLOAT_EQ(hueWeight(10.0f, 350.0f), hueWeight(350.0f, 10.0f));
  EXPECT_NEAR(hueWeight(0.0f, 180.0f), 0.0f, 1e-9f);
}

TEST(FastMath, HashAndDitherNoise) {
  EXPECT_EQ(pixelHash(0, 0), 0u);
  EXPECT_EQ(ditherSum(0), 0u + 863u + 306u);
  EXPECT_EQ(pixelHash(17, 5), pixelHashInRow(rowHash(5), 17));
  // Neighbouring pixels must not repeat a value, or the dither would show as a pattern.
  EXPECT_NE(pixelHash(1, 0), pixelHash(0, 1));
  EXPECT_NE(pixelHash(1, 0), pixelHash(2, 0));

  EXPECT_FLOAT_EQ(0.0f * 4.344412e-06f - 0.0066665f, -0.0066665f);
  float lo = 1.0f, hi = -1.0f;
  double sum = 0.0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float n = ditherNoise(pixelHash(x, y));
      lo = std::min(lo, n);
      hi = std::max(hi, n);
      sum += n;
    }
  EXPECT_GE(lo, -0.0066665f);
  // 3069 * 4.344412e-06 is about 0.013333, so the noise range is symmetric, about -0.0066665 to
  // 0.0066665, which is why the mean should be near 0.
  EXPECT_LE(hi, 3069.0f * 4.344412e-06f - 0.0066665f);
  EXPECT_NEAR(sum / 4096.0, 0.0, 3e-4);
}

}  // namespace
