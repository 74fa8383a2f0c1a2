/*
 * Checks the CPU gradient fix from its smallest parts up to whole tiles: margins and target
 * gradients, the solve along lines, the relighting of colours, and the tile call that joins them.
 * Two solvers written out here supply the expected values. One works in double and is compared
 * within a tolerance; the other works in float and is compared byte by byte, so its order of
 * operations is part of the expectation. The solve overwrites the processed levels it is given,
 * which is why tests that need the starting levels copy them first. Tests that limit the vector
 * width change state shared by the process and restore it before they assert.
 */
#include "filters/Gradfix.h"
#include "filters/SixteenLanes.h"

#include "math/IntrinsicsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

// Fields not set here, such as sharpenStrength and the equalising and band parameters, keep their
// defaults. The ratio of w to originalWidth influences the coupling, so tests that want deltaT
// unscaled pass equal widths.
GradfixSettings settings(int mode, float deltaT, int steps, int w, float originalWidth) {
  GradfixSettings s;
  s.modifierMode = mode;
  s.deltaT = deltaT;
  s.timesteps = steps;
  s.resultWidth = w;
  s.originalWidth = originalWidth;
  return s;
}

TEST(Gradfix, Margins) {
  // The expected margins fit deltaT times steps, cut to a whole number and never below 5: 2 gives
  // 5, 7.5 gives 7 and 20 gives 20.
  EXPECT_EQ(gradfixMargin(1.0f, 2.0f), 5);
  EXPECT_EQ(gradfixMargin(10.0f, 2.0f), 20);
  EXPECT_EQ(gradfixMargin(2.5f, 3.0f), 7);
  // A margin of 20 is added on every side and then clipped to the 100 x 80 image: the top moves
  // from 40 to 20 and the right from 50 to 70, while left and bottom already touch the border.
  EXPECT_EQ(gradfixInputRect(10, 2, {100, 80}, math::Recti(math::Vec2i(0, 40), math::Vec2i(50, 80))),
            math::Recti(math::Vec2i(0, 20), math::Vec2i(70, 80)));
}

TEST(Gradfix, TargetGradients) {
  GradfixSettings s;
  struct Case {
    int mode;
    float a, b, want;
  };
  // In mode 0 a processed gradient at least as strong as the input's is kept, and a weaker or
  // reversed one becomes b + 1.5 * (a - b): for 0.1 and -0.05 that is 0.175. Mode 1 ignores b and
  // doubles a at the default strength. The unknown mode 9 yields 0.
  const Case cases[] = {
      {0, 0.0f, 0.3f, 0.3f},    {0, 0.1f, -0.05f, 0.175f}, {0, 0.1f, 0.2f, 0.2f}, {0, 0.1f, 0.05f, 0.125f},
      {1, 0.1f, 9.0f, 0.2f},    {2, 0.1175f, 0.0f, 0.1175f}, {2, -0.15f, 0.0f, -0.15f}, {9, 0.5f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    s.modifierMode = c.mode;
    EXPECT_NEAR(gradfixTargetGradient(s, c.a, c.b), c.want, 1e-6f) << c.mode << " " << c.a << " " << c.b;
  }
  // Equalising raises small gradients towards the knee.
  s.modifierMode = 2;
  s.equalizeKappa = 0.12f;
  s.equalizeGamma = 0.45f;
  const float small = gradfixTargetGradient(s, 0.01f, 0.0f);
  EXPECT_GT(small, 0.01f);
  EXPECT_LT(small, 0.12f);
  EXPECT_LT(gradfixTargetGradient(s, -0.01f, 0.0f), -0.01f);
  // Band with the declared defaults: hi = min(15|a|, 1), lo = min(1.5|a|, 20/255, hi).
  s.modifierMode = 3;
  s.a = 1.5f, s.b = 20 * 0.003921569f, s.c = 15.0f, s.d = 1.0f;
  // For an input gradient of 0.01 the band runs from 0.015 to 0.15. The processed gradient 0.001
  // is lifted to the lower end, 0.05 lies inside and stays, and 0.5 is cut to the upper end. The
  // result takes its sign from the input, hence -0.15 in the second case.
  EXPECT_NEAR(gradfixTargetGradient(s, 0.01f, 0.001f), 0.015f, 1e-6f);
  EXPECT_NEAR(gradfixTargetGradient(s, -0.01f, 0.5f), -0.15f, 1e-6f);
  EXPECT_NEAR(gradfixTargetGradient(s, 0.01f, 0.05f), 0.05f, 1e-6f);
}

// A straightforward solve of one row: Thomas algorithm in double over the same system.
std::vector<double> referenceRow(const std::vector<float>& l, const std::vector<float>& u0, double o, double sharpen) {
  // Needs at least two pixels, since a lone pixel would get the end diagonal 1 + o and be scaled
  // down. The system covers mode 1 only, where the target gradient depends on the input alone.
  const size_t n = l.size();
  std::vector<double> g(n, 0), r(n), a(n), b(n), c(n);
  for (size_t i = 0; i + 1 < n; ++i) g[i] = (1 + sharpen) * (l[i + 1] - l[i]);
  for (size_t i = 0; i < n; ++i) {
    // Each pixel gains the target gradient on its left and loses the one on its right. With o = 3
    // and a single gradient of 0.1 between pixels 0 and 1, the first right side drops by 0.3 and
    // the second rises by 0.3.
    r[i] = u0[i] + o * ((i > 0 ? g[i - 1] : 0) - (i + 1 < n ? g[i] : 0));
    b[i] = (i == 0 || i == n - 1) ? 1 + o : 1 + 2 * o;
    a[i] = c[i] = -o;
  }
  // Must run upwards, because each row uses the diagonal and right side already reduced in the row
  // before. The diagonal outweighs its neighbours, so no pivoting is needed.
  for (size_t i = 1; i < n; ++i) {
    const double m = a[i] / b[i - 1];
    b[i] -= m * c[i - 1];
    r[i] -= m * r[i - 1];
  }
  std::vector<double> x(n);
  x[n - 1] = r[n - 1] / b[n - 1];
  // The decrement inside the condition lets the unsigned index visit 0 and stop without wrapping.
  for (size_t i = n - 1; i-- > 0;) x[i] = (r[i] - c[i] * x[i + 1]) / b[i];
  for (double& v : x) v = std::clamp(v, 0.0, 1.0);
  return x;
}

TEST(Gradfix, RowSweepSolvesTheLineSystem) {
  const int n = 17;
  std::vector<float> l(n), u(n);
  for (int i = 0; i < n; ++i) l[size_t(i)] = 0.5f + 0.3f * std::sin(0.7f * i), u[size_t(i)] = 0.4f + 0.01f * i;
  const std::vector<double> want = referenceRow(l, u, 3.0, 1.5);
  // One row only: the column sweep then sees lines of a single pixel and leaves them.
  GradfixSettings s = settings(1, 3.0f, 1, 100, 100.0f);
  s.sharpenStrength = 1.5f;
  gradfixSolve(s, l.data(), u.data(), n, 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(u[size_t(i)], want[size_t(i)], 1e-5) << i;
}

// The solve as it was first written: one line at a time, rows then columns. The solve that sweeps
// all columns at once must give every pixel exactly the same value.
void lineByLineSolve(const GradfixSettings& s, const float* l, float* u, int32_t n, int32_t m) {
  const float o = gradfixCoupling(s);
  // The negated comparison also catches a NaN coupling, which a plain o <= 0 would let through.
  if (!(o > 0.0f) || s.timesteps <= 0 || n <= 0 || m <= 0) return;
  std::vector<float> g(size_t(std::max(n, m))), r(g.size()), d(g.size());
  // A step of 1 walks along a row and a step of n walks down a column, so one routine serves both
  // directions.
  auto sweep = [&](const float* ll, float* uu, int32_t len, int32_t step) {
    if (len < 2) return;
    // All gradients are taken before any level is written back, so the whole line sees the same
    // starting state.
    for (int32_t i = 0; i + 1 < len; ++i)
      g[size_t(i)] = gradfixTargetGradient(s, ll[(i + 1) * step] - ll[i * step], uu[(i + 1) * step] - uu[i * step]);
    for (int32_t i = 0; i < len; ++i) {
      const float before = i > 0 ? g[size_t(i - 1)] : 0.0f;
      const float after = i + 1 < len ? g[size_t(i)] : 0.0f;
      r[size_t(i)] = uu[i * step] + o * (before - after);
      d[size_t(i)] = (i == 0 || i == len - 1) ? 1.0f + o : 1.0f + 2.0f * o;
    }
    // Keep this exact form and order: an algebraically equal rewrite may round differently and
    // break the byte comparison. With o = 3 the first diagonal is 4, f is -0.75 and the next
    // diagonal becomes 7 - 2.25 = 4.75.
    for (int32_t i = 1; i < len; ++i) {
      const float f = -o / d[size_t(i - 1)];
      d[size_t(i)] = d[size_t(i)] + f * o;
      r[size_t(i)] = r[size_t(i)] - f * r[size_t(i - 1)];
    }
    r[size_t(len - 1)] = r[size_t(len - 1)] / d[size_t(len - 1)];
    for (int32_t i = len - 2; i >= 0; --i) r[size_t(i)] = (r[size_t(i)] + o * r[size_t(i + 1)]) / d[size_t(i)];
    for (int32_t i = 0; i < len; ++i) {
      const float x = r[size_t(i)];
      // A NaN fails the first comparison and becomes 0, whereas std::clamp would pass it on.
      uu[i * step] = x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
    }
  };
  // The columns start from what the rows have just written, so swapping the two sweeps changes the
  // result.
  for (int32_t t = 0; t < s.timesteps; ++t) {
    for (int32_t y = 0; y < m; ++y) sweep(l + int64_t(y) * n, u + int64_t(y) * n, n, 1);
    for (int32_t x = 0; x < n; ++x) sweep(l + x, u + x, m, n);
  }
}

TEST(Gradfix, SolveGivesTheLineByLineResultBitForBit) {
  // Textured levels with hard edges, clipped highlights and shadows, and one NaN.
  struct Size {
    int n, m;
  };
  // 268 is a multiple of neither 16 nor 8, so both lane widths leave a remainder. The 1 x 9 and 9
  // x 1 images each have one direction with nothing to solve.
  for (const Size size : {Size{268, 268}, Size{37, 91}, Size{1, 9}, Size{9, 1}, Size{2, 2}}) {
    const size_t count = size_t(size.n) * size_t(size.m);
    std::vector<float> l(count), u0(count);
    uint32_t seed = 12345u;
    auto noise = [&] {
      // The fixed seed and the wrapping 32-bit arithmetic repeat the same picture on each run. The
      // upper 24 bits fit a float exactly, giving values from 0 up to but not including 1.
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / 16777216.0f;
    };
    for (int y = 0; y < size.m; ++y)
      for (int x = 0; x < size.n; ++x) {
        const float base = (x * 7 + y * 3) % 50 < 25 ? 0.25f : 0.8f;
        l[size_t(y * size.n + x)] = std::clamp(base + 0.3f * std::sin(0.05f * x * y) + 0.1f * noise(), 0.0f, 1.0f);
        u0[size_t(y * size.n + x)] = std::clamp(0.5f + 0.6f * (noise() - 0.5f) + (x > size.n / 2 ? 0.4f : 0.0f), 0.0f, 1.0f);
      }
    if (count > 40) l[40] = std::numeric_limits<float>::quiet_NaN();
    for (int mode : {0, 1, 2, 3, 7}) {
      GradfixSettings s = settings(mode, mode == 2 ? 7.0f : 3.0f, 2, size.n, float(size.n));
      s.sharpenStrength = 1.5f;
      s.equalizeKappa = 0.12f, s.equalizeGamma = 0.45f;
      s.a = 1.5f, s.b = 20 * 0.003921569f, s.c = 15.0f, s.d = 1.0f;
      std::vector<float> want = u0;
      lineByLineSolve(s, l.data(), want.data(), size.n, size.m);
      // Sixteen and eight lanes where the processor has them, and one.
      math::IntrinsicsSupport& simd = math::intrinsicsSupport();
      // A copy, while simd is a reference to the shared object; assigning it back after each width
      // undoes setLimitLevel.
      const math::IntrinsicsSupport saved = simd;
      for (int width : {16, 8, 1}) {
        if (width == 1)
          simd.setLimitLevel(0);
        lanes::limitLaneGroups(width);
        std::vector<float> got = u0;
        gradfixSolve(s, l.data(), got.data(), size.n, size.m);
        simd = saved;
        lanes::limitLaneGroups(16);
        // Comparing bytes is stricter than comparing floats, as it would also tell -0 from 0.
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), count * sizeof(float)))
            << "mode " << mode << " size " << size.n << "x" << size.m << " lanes " << width;
      }
    }
  }
}

TEST(Gradfix, RestoresInputGradientsAndKeepsFlatAreas) {
  // Processed image flattened to a constant; repair mode pulls the input's step edge back in.
  const int n = 40, m = 20;
  std::vector<float> l(size_t(n) * m), u(size_t(n) * m, 0.5f);
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < n; ++x) l[size_t(y * n + x)] = x < n / 2 ? 0.3f : 0.7f;
  gradfixSolve(settings(0, 3.0f, 2, n, float(n)), l.data(), u.data(), n, m);
  // Looks across the step in row 10, between columns 19 and 20. They started equal at 0.5, so any
  // difference was put there by the solve.
  EXPECT_GT(u[size_t(10 * n + n / 2)] - u[size_t(10 * n + n / 2 - 1)], 0.1f);
  // Far from the edge nothing changes within the row of a flat input.
  EXPECT_NEAR(u[size_t(10 * n + 2)], u[size_t(10 * n + 3)], 1e-4f);
}

TEST(Gradfix, NoStepsLeaveTheProcessedLevels) {
  const int n = 8, m = 6;
  std::vector<float> l(size_t(n) * m), u(size_t(n) * m);
  for (size_t i = 0; i < l.size(); ++i) l[i] = float(i % 5) / 5.0f, u[i] = float(i % 7) / 7.0f;
  const std::vector<float> before = u;
  for (const GradfixSettings& s :
       {settings(0, 0.0f, 2, n, float(n)),  // deltaT 0
        settings(1, 3.0f, 2, n, 0.0f),      // unset original width: passes through instead of going black
        settings(1, 3.0f, 2, n, std::numeric_limits<float>::quiet_NaN())}) {
    std::vector<float> v = before;
    gradfixSolve(s, l.data(), v.data(), n, m);
    // Exact equality is intended: with no usable coupling the levels must not even pass through a
    // solve that could round them.
    EXPECT_EQ(v, before);
  }
}

TEST(Gradfix, OnePixelLinesKeepTheirLevel) {
  std::vector<float> l = {0.2f, 0.9f, 0.4f}, u = {0.6f, 0.6f, 0.6f};
  // A one-pixel-wide image: every row is a single pixel; only the column sweep changes anything,
  // and a 1 x 1 image stays as it is.
  std::vector<float> one = {0.6f}, lone = {0.2f};
  gradfixSolve(settings(1, 5.0f, 2, 1, 1.0f), lone.data(), one.data(), 1, 1);
  EXPECT_EQ(one[0], 0.6f);
  // The rows are single pixels and stay untouched, so the rise from 0.2 to 0.9 in the input can
  // only arrive through the column sweep.
  gradfixSolve(settings(0, 5.0f, 2, 1, 1.0f), l.data(), u.data(), 1, 3);
  EXPECT_GT(u[1], u[0]);
}

TEST(Gradfix, ReducedResolutionScalesCoupling) {
  GradfixSettings s = settings(0, 8.0f, 2, 500, 1000.0f);
  // Half the original width quarters the coupling: 8 * 0.5 * 0.5 = 2.
  EXPECT_FLOAT_EQ(gradfixCoupling(s), 2.0f);
}

TEST(Gradfix, TileWithoutStepsReturnsTheProcessedImage) {
  const int w = 12, h = 9;
  std::vector<uint8_t> in(size_t(w) * h * 3);
  std::vector<uint16_t> proc16(size_t(w) * h);
  std::vector<float> procF(size_t(w) * h * 4);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
  for (size_t i = 0; i < proc16.size(); ++i) {
    proc16[i] = uint16_t(i * 503);
    procF[i * 4] = 0.2f + 0.004f * float(i), procF[i * 4 + 1] = 0.5f, procF[i * 4 + 2] = 0.3f, procF[i * 4 + 3] = 0.7f;
  }
  const math::Recti all(math::Vec2i(w, h));
  const math::Recti dst(math::Vec2i(3, 2), math::Vec2i(10, 8));
  const GradfixSettings s = settings(1, 0.0f, 2, w, float(w));
  std::vector<uint16_t> out16(size_t(dst.width()) * dst.height());
  ASSERT_TRUE(gradfixComputeTile(s, 1, 1.0f, {in.data(), w * 3, GradfixInput::Rgb8, proc16.data(), w, all}, dst,
                                 out16.data(), dst.width()));
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x)
      ASSERT_EQ(out16[size_t(y * dst.width() + x)], proc16[size_t((y + 2) * w + x + 3)]);
  std::vector<float> outF(size_t(dst.width()) * dst.height() * 4);
  ASSERT_TRUE(gradfixComputeTile(s, 0, 1.0f, {in.data(), w * 3, GradfixInput::Rgb8, procF.data(), w * 4, all}, dst,
                                 outF.data(), dst.width() * 4));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(outF[size_t(i)], procF[size_t((2 * w + 3) * 4 + i)], 1e-5f);
  // Alpha is written as 1 although the processed image holds 0.7.
  EXPECT_EQ(outF[3], 1.0f);
  // A channel mode other than 0 and 1 is refused through the return value.
  EXPECT_FALSE(gradfixComputeTile(s, 2, 1.0f, {in.data(), w * 3, GradfixInput::Rgb8, procF.data(), w * 4, all}, dst,
                                  outF.data(), dst.width() * 4));
}

TEST(Gradfix, RelightKeepsInRangeColoursAtFullStrength) {
  const float rgb[3] = {0.6f, 0.3f, 0.2f};
  const float s = 0.299f * 0.6f + 0.587f * 0.3f + 0.114f * 0.2f;
  float out[4];
  gradfixRelight(s, rgb, 1.0f, out);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], rgb[i], 1e-6f);
  EXPECT_EQ(out[3], 1.0f);
  gradfixRelight(0.9f, rgb, 0.0f, out);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], rgb[i]);
  // Scaling this colour from its luminance of about 0.378 to 0.8 would push red to about 1.27. The
  // test therefore only asks for a luminance above 0.7 and not for exact channels.
  gradfixRelight(0.8f, rgb, 1.0f, out);
  EXPECT_GT(0.299f * out[0] + 0.587f * out[1] + 0.114f * out[2], 0.7f);
}

}  // namespace

TEST(Gradfix, EightLaneLevelsMatchThePlainTileBitForBit) {
  math::IntrinsicsSupport& simd = math::intrinsicsSupport();
  if (!__builtin_cpu_supports("avx2") || simd.kernelLevel() != math::SimdLevel::Avx)
    GTEST_SKIP() << "no eight-lane kernel on this processor";
  // Sharpened ramps and steps: levels spread over the whole range, down to 0 and up to 65535, so the
  // rounding of every level is compared; an odd destination width inside the work area leaves a tail
  // of fewer than eight samples on each row.
  const int w = 41, h = 23;
  std::vector<uint16_t> in(size_t(w) * h * 3), processed(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c)
        in[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] =
            uint16_t(20000 + ((x / 5 + y / 4) % 2 ? 9000 : 0) + x * 300 + c * 50);
      processed[size_t(y) * w + size_t(x)] = uint16_t(std::clamp(x * 1500 + y * 2000 - 12000 + (x / 5 % 2) * 9000, 0, 65535));
    }
  const math::Recti all(math::Vec2i(w, h));
  // 29 columns make three groups of eight and a tail of five.
  const math::Recti dst(math::Vec2i(3, 2), math::Vec2i(3 + 29, 2 + 17));
  GradfixSettings s = settings(1, 2.0f, 2, w, float(w));
  s.sharpenStrength = 1.5f;
  const GradfixWorkArea area{in.data(), w * 3, GradfixInput::Rgb16, processed.data(), w, all};
  std::vector<uint16_t> wide(size_t(dst.width()) * dst.height()), plain(wide.size());
  ASSERT_TRUE(gradfixComputeTile(s, 1, 1.0f, area, dst, wide.data(), dst.width()));
  const math::IntrinsicsSupport saved = simd;
  // The limit applies only to the second computation. It is lifted before the assertion, so a
  // failure can't leave later tests on the narrower kernel.
  simd.setLimitLevel(2);
  const bool computed = gradfixComputeTile(s, 1, 1.0f, area, dst, plain.data(), dst.width());
  simd = saved;
  ASSERT_TRUE(computed);
  EXPECT_EQ(wide, plain);
  // Proves that both ends of the range really occur, so the comparison above includes clipped
  // levels.
  EXPECT_NE(wide.end(), std::find(wide.begin(), wide.end(), uint16_t(0)));
  EXPECT_NE(wide.end(), std::find(wide.begin(), wide.end(), uint16_t(65535)));
}

// A worker keeps its work buffers from tile to tile, and they shrink for edge tiles and grow back
// without being cleared: a tile's result must not depend on what the thread computed before.
TEST(Gradfix, TileResultDoesNotDependOnTheThreadsEarlierTiles) {
  auto ramps = [](int w, int h, int seed, std::vector<uint16_t>& in, std::vector<uint16_t>& processed) {
    in.assign(size_t(w) * h * 3, 0);
    processed.assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The modulo makes the ramps wrap into hard jumps, and the seed shifts them so that
        // leftovers from another tile would differ from the right values.
        for (int c = 0; c < 3; ++c)
          in[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = uint16_t((x * 911 + y * 577 + c * 50 + seed * 7919) % 65536);
        processed[size_t(y) * w + size_t(x)] = uint16_t((x * 1500 + y * 2000 + seed * 4099) % 65536);
      }
  };
  auto tile = [&](int w, int h, int seed) {
    std::vector<uint16_t> in, processed;
    ramps(w, h, seed, in, processed);
    GradfixSettings s = settings(1, 2.0f, 2, w, float(w));
    const math::Recti all(math::Vec2i(w, h));
    std::vector<uint16_t> out(size_t(w) * h);
    EXPECT_TRUE(gradfixComputeTile(s, 1, 1.0f, {in.data(), w * 3, GradfixInput::Rgb16, processed.data(), w, all}, all,
                                   out.data(), w));
    return out;
  };
  std::vector<uint16_t> alone, afterOthers;
  // A new thread has no earlier tiles behind it, so this result is the baseline. Joining at once
  // makes the vector ready to read and keeps the two runs apart.
  std::thread([&] { alone = tile(37, 29, 1); }).join();
  std::thread([&] {
    tile(64, 48, 2);  // larger: the buffers hold other levels past the next tile's end
    tile(11, 7, 3);   // smaller: they shrink, then grow back for the tile compared
    afterOthers = tile(37, 29, 1);
  }).join();
  EXPECT_EQ(alone, afterOthers);
}
