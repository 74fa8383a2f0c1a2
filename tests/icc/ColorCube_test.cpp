#include "icc/ColorCube.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace {

using oru::icc::ColorCube;

// A cube whose entries equal their grid colours: lookups give back their input.
void fillIdentity(ColorCube& cube) {
  const auto n = cube.size();
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k)
        cube.at(i, j, k) = {float(i) / float(n[0] - 1), float(j) / float(n[1] - 1), float(k) / float(n[2] - 1)};
}

TEST(ColorCube, SizesAndZeroEntries) {
  ColorCube small(2, 2, 2);
  for (int i = 0; i < 2; ++i)
    for (int e = 0; e < 4; ++e) {
      const auto& v = small.plane(i)[e];
      EXPECT_TRUE(v.r == 0.0f && v.g == 0.0f && v.b == 0.0f);
    }
  ColorCube big(256, 256, 256);
  EXPECT_EQ(big.size()[2], 256);
  EXPECT_EQ(big.at(255, 255, 255).g, 0.0f);
}

TEST(ColorCube, IndexRule) {
  ColorCube cube(32, 32, 32);
  cube.at(3, 5, 7).g = 0.25f;
  EXPECT_EQ(cube.plane(3)[167].g, 0.25f);
  ColorCube odd(3, 4, 5);
  odd.at(2, 1, 3).b = 1.0f;
  EXPECT_EQ(odd.plane(2)[3 + 1 * 5].b, 1.0f);
  EXPECT_EQ(odd.plane(2) - odd.plane(0), 2 * 4 * 5) << "planes lie one after another";
}

TEST(ColorCube, LookupInterpolatesAndClamps) {
  ColorCube cube(5, 9, 17);
  fillIdentity(cube);
  const float probes[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.3f, 0.62f, 0.9f}, {0.25f, 0.5f, 0.125f}};
  for (const auto& p : probes) {
    const auto v = cube.lookup(p[0], p[1], p[2]);
    EXPECT_NEAR(v.r, p[0], 1e-6f);
    EXPECT_NEAR(v.g, p[1], 1e-6f);
    EXPECT_NEAR(v.b, p[2], 1e-6f);
  }
  const auto c = cube.lookup(-2.0f, 7.0f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_EQ(c.g, 1.0f);
  EXPECT_EQ(c.b, 0.0f) << "NaN counts as 0";

  ColorCube corner(2, 2, 2);
  corner.at(1, 1, 1) = {8.0f, 8.0f, 8.0f};
  EXPECT_FLOAT_EQ(corner.lookup(0.5f, 0.5f, 0.5f).r, 1.0f) << "one eighth of the far corner";
}

TEST(ColorCube, ApplyToLineScalesChannelsAndKeepsAlpha) {
  ColorCube cube(2, 2, 2);
  // Swaps red and blue.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) cube.at(i, j, k) = {float(k), float(j), float(i)};

  const uint8_t src8[8] = {255, 128, 0, 77, 10, 20, 30, 40};
  uint8_t dst8[8] = {};
  cube.applyToLine(src8, dst8, 2, 4);
  const uint8_t want8[8] = {0, 128, 255, 77, 30, 20, 10, 40};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst8[i], want8[i]) << i;

  uint16_t row16[3] = {65535, 1000, 0};
  cube.applyToLine(row16, row16, 1, 3);
  EXPECT_EQ(row16[0], 0);
  EXPECT_EQ(row16[1], 1000);
  EXPECT_EQ(row16[2], 65535);

  const float srcf[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  float dstf[4] = {};
  cube.applyToLine(srcf, dstf, 1, 4);
  EXPECT_FLOAT_EQ(dstf[0], 0.75f);
  EXPECT_FLOAT_EQ(dstf[2], 0.25f);
  EXPECT_EQ(dstf[3], 0.5f);
}

// A size outside 2 to 256 is a contract violation: one CRITICAL record, then the process ends.
class StderrWriter : public oru::debug::ILogWriter {
 public:
  void write(const char*, int, int level, const char* text) override { std::cerr << "level " << level << ": " << text; }
};

TEST(ColorCubeDeathTest, SizeOutOfRangeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto make = [](int a, int b, int c) {
    StderrWriter w;
    oru::debug::addLogWriter(&w);
    ColorCube cube(a, b, c);
  };
  EXPECT_DEATH(make(1, 32, 32),
               "level 5: Given color cube size is too small\nFatal error in file icc/ColorCube.cpp, line [0-9]+: "
               "!\\(size\\[0\\] >= 2 && size\\[1\\] >= 2 && size\\[2\\] >= 2\\)");
  EXPECT_DEATH(make(2, 2, 257), "level 5: Given color cube size is too big\nFatal error in file icc/ColorCube.cpp");
  EXPECT_DEATH(make(0, 300, 2), "too small") << "the lower bound is tested first";
}

}  // namespace
