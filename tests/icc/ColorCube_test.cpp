/*
 * Checks how a colour cube stores its entries, interpolates between them, applies itself to rows
 * of pixels and refuses sizes out of range. Two helpers fill the cubes: an identity grid, whose
 * results can be foretold, and a scrambled one, which serves only to compare the two row kernels
 * with each other. The row comparison is a template run for 8-bit, 16-bit and float pixels. The
 * size checks are death tests, because a bad size ends the process.
 */
#include "icc/ColorCube.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using oru::icc::ColorCube;

// A cube whose entries equal their grid colours: lookups give back their input.
void fillIdentity(ColorCube& cube) {
  // Divides by size - 1, so the last entry on each axis is exactly 1; the cube's minimum of 2 per
  // axis keeps the divisor above zero.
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
      // One plane of a 2x2x2 cube holds 2 * 2 = 4 entries.
      const auto& v = small.plane(i)[e];
      EXPECT_TRUE(v.r == 0.0f && v.g == 0.0f && v.b == 0.0f);
    }
  // 256 is the largest size allowed, and the entry read below is the last one in the cube.
  ColorCube big(256, 256, 256);
  EXPECT_EQ(big.size()[2], 256);
  EXPECT_EQ(big.at(255, 255, 255).g, 0.0f);
}

TEST(ColorCube, IndexRule) {
  ColorCube cube(32, 32, 32);
  cube.at(3, 5, 7).g = 0.25f;
  // The third index runs fastest: 5 * 32 + 7 = 167.
  EXPECT_EQ(cube.plane(3)[167].g, 0.25f);
  ColorCube odd(3, 4, 5);
  odd.at(2, 1, 3).b = 1.0f;
  EXPECT_EQ(odd.plane(2)[3 + 1 * 5].b, 1.0f);
  // Plane 2 starts two whole planes of 4 * 5 entries after plane 0, which is 40 entries.
  EXPECT_EQ(odd.plane(2) - odd.plane(0), 2 * 4 * 5) << "planes lie one after another";
}

TEST(ColorCube, LookupInterpolatesAndClamps) {
  ColorCube cube(5, 9, 17);
  fillIdentity(cube);
  // The last probe falls on grid points (0.25 * 4 = 1, 0.5 * 8 = 4, 0.125 * 16 = 2), the third
  // between them. Linear interpolation gives the identity back in both cases, up to float
  // rounding.
  const float probes[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.3f, 0.62f, 0.9f}, {0.25f, 0.5f, 0.125f}};
  for (const auto& p : probes) {
    const auto v = cube.lookup(p[0], p[1], p[2]);
    EXPECT_NEAR(v.r, p[0], 1e-6f);
    EXPECT_NEAR(v.g, p[1], 1e-6f);
    EXPECT_NEAR(v.b, p[2], 1e-6f);
  }
  // One channel below the range, one above it and one NaN. A plain clamp would let NaN through, as
  // every comparison with it is false, and it could then reach the index calculation.
  const auto c = cube.lookup(-2.0f, 7.0f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_EQ(c.g, 1.0f);
  EXPECT_EQ(c.b, 0.0f) << "NaN counts as 0";

  ColorCube corner(2, 2, 2);
  corner.at(1, 1, 1) = {8.0f, 8.0f, 8.0f};
  // Halfway along each axis, every corner weighs 0.5 * 0.5 * 0.5 = 1/8, and the other seven are
  // zero: 8 / 8 = 1.
  EXPECT_FLOAT_EQ(corner.lookup(0.5f, 0.5f, 0.5f).r, 1.0f) << "one eighth of the far corner";
}

TEST(ColorCube, ApplyToLineScalesChannelsAndKeepsAlpha) {
  ColorCube cube(2, 2, 2);
  // Swaps red and blue.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) cube.at(i, j, k) = {float(k), float(j), float(i)};

  // Two pixels of four channels. Values are scaled to 0..1 for the lookup and back afterwards, so
  // 128 must survive the round trip; 77 and 40 are copied, not looked up.
  const uint8_t src8[8] = {255, 128, 0, 77, 10, 20, 30, 40};
  uint8_t dst8[8] = {};
  cube.applyToLine(src8, dst8, 2, 4);
  const uint8_t want8[8] = {0, 128, 255, 77, 30, 20, 10, 40};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst8[i], want8[i]) << i;

  uint16_t row16[3] = {65535, 1000, 0};
  // Source and destination are the same row: red and blue can only change places if a pixel is
  // read completely before it is written.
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

// Entries that are neither monotonic nor inside [0, 1], so rounding and output clamping both show.
void fillScrambled(ColorCube& cube) {
  const auto n = cube.size();
  uint32_t h = 12345;
  auto next = [&h] {
    // Unsigned arithmetic wraps, so the fixed seed gives the same table on every run. The top 24
    // bits fit a float exactly; divided by 2^24 they give 0 up to 1, stretched here to about -0.2
    // up to 1.2.
    h = h * 1664525u + 1013904223u;
    return float(h >> 8) / float(1 << 24) * 1.4f - 0.2f;
  };
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k) cube.at(i, j, k) = {next(), next(), next()};
}

// Channel values for the row test: the ends of the range, grid points of every axis and values just
// beside and between them, then a spread of others.
template <class T>
std::vector<T> probeValues(const ColorCube::Size& size) {
  std::vector<T> v;
  auto add = [&v](double unit) {
    if constexpr (std::is_same_v<T, float>) {
      v.push_back(float(unit));
    } else {
      const double top = double(std::numeric_limits<T>::max());
      // Clamping comes before the conversion because some probes lie outside 0..1 and would not
      // fit the integer type.
      v.push_back(T(std::lround(std::clamp(unit, 0.0, 1.0) * top)));
    }
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int k = 0; k < size[axis]; ++k) {
      const double p = double(k) / double(size[axis] - 1);
      add(p);
      // Half a grid step further on. At the last grid point this leaves the range: with 5 entries,
      // 1 + 0.125 = 1.125, which floats keep and integers clamp to 1.
      add(p + 0.5 / double(size[axis] - 1));
      add(std::nextafter(p, 2.0));
      add(std::nextafter(p, -1.0));
    }
  // 7919 shares no factor with 1000, so the 97 remainders all differ and jump about: 0, 919, 838
  // and so on.
  for (int i = 0; i < 97; ++i) add(double((i * 7919) % 1000) / 999.0);
  if constexpr (std::is_same_v<T, float>) {
    // Float rows can also carry a signed zero, NaN, infinities, the smallest denormal and the
    // largest float below 1, so both kernels have to treat these alike.
    const float extra[] = {-0.0f, -1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::denorm_min(), 0.99999994f};
    v.insert(v.end(), std::begin(extra), std::end(extra));
  } else {
    v.push_back(0);
    v.push_back(std::numeric_limits<T>::max());
    v.push_back(1);
    v.push_back(T(std::numeric_limits<T>::max() - 1));
  }
  return v;
}

// The eight-pixel row kernel against the one-pixel path, bit for bit: every channel count, row lengths
// around the group of eight, out of place and in place.
template <class T>
void expectRowKernelsAgree(const ColorCube& cube) {
  const std::vector<T> values = probeValues<T>(cube.size());
  for (int channels : {3, 4}) {
    for (int count : {1, 7, 8, 9, 15, 16, 17, 61}) {
      // Every value meets every channel: the rows walk the table with a channel-dependent stride.
      for (size_t start = 0; start < values.size(); start += size_t(count)) {
        std::vector<T> src(size_t(count) * channels);
        // From start, the offsets run 0, 2, 6, 3, 8, 15 and so on, wrapping at the end of the
        // list, so neighbouring channels get unrelated values.
        for (size_t i = 0; i < src.size(); ++i) src[i] = values[(start + i * (i % 3 + 1)) % values.size()];
        std::vector<T> scalar(src.size(), T(7));
        std::vector<T> best(src.size(), T(7));
        cube.applyToLine(src.data(), scalar.data(), count, channels, ColorCube::LineKernel::Scalar);
        cube.applyToLine(src.data(), best.data(), count, channels, ColorCube::LineKernel::Best);
        // Comparing bytes also tells -0 from 0 and lets equal NaNs match, neither of which ==
        // would do.
        ASSERT_EQ(std::memcmp(scalar.data(), best.data(), scalar.size() * sizeof(T)), 0)
            << "channels " << channels << ", count " << count << ", start " << start;
        // The in-place run works on a copy and is held against the scalar result written to a
        // separate buffer.
        std::vector<T> inPlace = src;
        cube.applyToLine(inPlace.data(), inPlace.data(), count, channels, ColorCube::LineKernel::Best);
        ASSERT_EQ(std::memcmp(scalar.data(), inPlace.data(), scalar.size() * sizeof(T)), 0)
            << "in place: channels " << channels << ", count " << count << ", start " << start;
      }
    }
  }
}

TEST(ColorCube, RowKernelMatchesScalarBitForBit) {
  // The filter's sizes, the smallest, uneven axes and the largest index on one axis.
  for (const ColorCube::Size size :
       {ColorCube::Size{33, 33, 33}, ColorCube::Size{65, 65, 65}, ColorCube::Size{2, 2, 2},
        ColorCube::Size{5, 9, 17}, ColorCube::Size{256, 3, 2}, ColorCube::Size{2, 3, 256}}) {
    // Names the cube size in a failure, as the messages inside the template don't.
    SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1] << "x" << size[2]);
    ColorCube cube(size);
    fillScrambled(cube);
    expectRowKernelsAgree<uint8_t>(cube);
    expectRowKernelsAgree<uint16_t>(cube);
    expectRowKernelsAgree<float>(cube);
  }
}

// A size outside 2 to 256 is a contract violation: one CRITICAL record, then the process ends.
class StderrWriter : public oru::debug::ILogWriter {
 public:
  // Death tests match what the child process writes to stderr, so log records have to be sent
  // there.
  void write(const char*, int, int level, const char* text) override { std::cerr << "level " << level << ": " << text; }
};

TEST(ColorCubeDeathTest, SizeOutOfRangeEndsTheProcess) {
  // In this style the child starts the test program anew instead of carrying on from a fork, which
  // matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto make = [](int a, int b, int c) {
    StderrWriter w;
    // The lambda's body runs only in the child, so the parent's log never holds a pointer to this
    // local writer.
    oru::debug::addLogWriter(&w);
    ColorCube cube(a, b, c);
  };
  // The pattern is a regular expression, so the brackets of the condition are escaped, and the
  // line number is left open so that edits to the source don't break the test.
  EXPECT_DEATH(make(1, 32, 32),
               "level 5: Given color cube size is too small\nFatal error in file icc/ColorCube.cpp, line [0-9]+: "
               "!\\(size\\[0\\] >= 2 && size\\[1\\] >= 2 && size\\[2\\] >= 2\\)");
  EXPECT_DEATH(make(2, 2, 257), "level 5: Given color cube size is too big\nFatal error in file icc/ColorCube.cpp");
  // 0 breaks the lower bound and 300 the upper one; only the message tested first can appear.
  EXPECT_DEATH(make(0, 300, 2), "too small") << "the lower bound is tested first";
}

}  // namespace
