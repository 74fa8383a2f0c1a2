/*
 * Checks the per-row column kernels on plain float RGBA rows, with no image framework around them.
 * The blur tests send a row through a kernel that returns false for a mode it does not know, then
 * compare the output with a double-precision formula, a tap-by-tap float version or values worked
 * out by hand. The rule behind them is that a row is cut into columns of equal width and a pixel
 * takes colour only from its own column. The other tests cover the scale by bin centre, the
 * clamped division and the reciprocal estimate that the tap-by-tap version normalises with.
 */
#include "filters/ColumnFilterKernels.h"
#include "math/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace oru::filtering;

std::vector<float> constantRow(int n, float v) {
  std::vector<float> row(static_cast<size_t>(n) * 4, v);
  return row;
}

std::vector<float> blur(int mode, bool left, float w, float sigma, const std::vector<float>& src) {
  const int n = static_cast<int>(src.size() / 4);
  std::vector<float> dst(src.size(), -1.0f);
  EXPECT_TRUE(columnBlurRow(mode, left, w, sigma, src.data(), 0, n, dst.data(), 0, n));
  return dst;
}

// The padded Gaussian as written out in double precision: the window, the zero padding and the left
// factor, without the table-driven exponential or the reciprocal estimate.
double referencePadded(const std::vector<float>& src, int x, int w, double sigma, bool left, int channel) {
  // Integer division finds the column start, which needs x >= 0: x = 20 with w = 16 gives s = 16
  // and v = 4/15.
  const int s = (x / w) * w;
  const double v = double(x - s) / (w - 1);
  double sum = 0, e = 0;
  // With sigma 2 the taps run from floor(-3.5) = -4 to 3, because the upper bound is exclusive.
  for (int d = int(std::floor(0.5 - 2 * sigma)); d < 2 * sigma; ++d) {
    // The weight peaks at d = v - 1, so the peak moves from the left neighbour at a column's first
    // bin (v = 0) to the pixel itself at its last (v = 1).
    const double t = d + 1 - v;
    const double g = std::exp(-t * t / (sigma * sigma));
    const int u = x + d;
    if (u >= s && u < s + w) {
      // As v lies in 0..1, this is 1 for d <= -1, v for the pixel itself and 0 for d >= 1, so the
      // left variant fades only the centre tap.
      const double f = left ? std::clamp(v - d, 0.0, 1.0) : 1.0;
      e += g * f * src[size_t(u) * 4 + size_t(channel)];
    }
    // Taps outside the column are counted here but add nothing to e. That is the zero padding, and
    // it lowers the result near column ends.
    sum += g;
  }
  return e / sum;
}

TEST(ColumnBlur, PaddedGaussianMatchesReference) {
  const int w = 16;
  std::vector<float> src(static_cast<size_t>(3 * w) * 4);
  // The index runs over floats, not pixels, so the channels differ and a mix-up between them would
  // show. Alpha varies too, yet the output alpha must be exactly 1.
  for (size_t i = 0; i < src.size(); ++i) src[i] = 0.5f + 0.5f * std::sin(0.37f * float(i));
  for (bool left : {false, true})
    for (float sigma : {0.5f, 2.0f, 7.5f}) {
      const std::vector<float> out = blur(0, left, float(w), sigma, src);
      for (int x = 0; x < 3 * w; ++x) {
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(out[size_t(x) * 4 + size_t(c)], referencePadded(src, x, w, sigma, left, c), 2e-3)
              << "x " << x << " sigma " << sigma << " left " << left;
        ASSERT_EQ(out[size_t(x) * 4 + 3], 1.0f);
      }
    }
}

TEST(ColumnBlur, ConstantRowShowsPaddingOnlyInPaddedMode) {
  const int w = 16;
  const std::vector<float> src = constantRow(2 * w, 0.6f);
  const std::vector<float> inColumn = blur(1, false, float(w), 3.0f, src);
  const std::vector<float> padded = blur(0, false, float(w), 3.0f, src);
  for (int x = 0; x < 2 * w; ++x) EXPECT_NEAR(inColumn[size_t(x) * 4], 0.6f, 1e-3f) << x;
  for (int x : {0, w - 1, w, 2 * w - 1}) EXPECT_LT(padded[size_t(x) * 4], 0.55f) << x;
  // At x = 8 with sigma 3 the taps cover pixels 2 to 13, all inside the column 0..15, so no weight
  // is lost to padding.
  EXPECT_NEAR(padded[size_t(w / 2) * 4], 0.6f, 0.02f);
  // Sigma 40 spans 160 taps over a column of 16, so even the middle pixels lose most of their
  // weight.
  const std::vector<float> wide = blur(0, false, float(w), 40.0f, src);
  for (int x = 0; x < 2 * w; ++x) EXPECT_LT(wide[size_t(x) * 4], 0.5f) << x;
}

TEST(ColumnBlur, NeverReadsAcrossColumns) {
  const int w = 8;
  std::vector<float> src = constantRow(3 * w, 0.25f);
  // Both neighbours of the middle column are made very bright in channel 0. One tap leaking in
  // from either side would lift the result far above 0.25.
  for (int x = 0; x < w; ++x) src[size_t(x) * 4] = 1000.0f;
  for (int x = 2 * w; x < 3 * w; ++x) src[size_t(x) * 4] = 1000.0f;
  for (int mode : {0, 1, 2})
    for (bool left : {false, true}) {
      const std::vector<float> out = blur(mode, left, float(w), 50.0f, src);
      // Only an upper bound is checked, because padding and the left factor may lower the value.
      // The extra 0.0001 leaves room for rounding.
      for (int x = w; x < 2 * w; ++x) ASSERT_LE(out[size_t(x) * 4], 0.2501f) << mode << " " << x;
    }
}

TEST(ColumnBlur, SmallestSigmaAndLeftFactor) {
  const int w = 8;
  std::vector<float> src(static_cast<size_t>(w) * 4);
  for (int x = 0; x < w; ++x) src[size_t(x) * 4] = float(x + 1) / 10.0f;
  // Box radius 0 copies the pixel, for the left variant too.
  for (bool left : {false, true}) {
    const std::vector<float> box = blur(2, left, float(w), 0.5f, src);
    for (int x = 0; x < w; ++x) EXPECT_FLOAT_EQ(box[size_t(x) * 4], src[size_t(x) * 4]);
  }
  // The first bin with the left variant gets factor 0 on itself, and nothing lies left of it.
  const std::vector<float> leftFirst = blur(1, true, float(w), 2.0f, src);
  EXPECT_EQ(leftFirst[0], 0.0f);
  const std::vector<float> leftPadded = blur(0, true, float(w), 2.0f, src);
  EXPECT_EQ(leftPadded[0], 0.0f);
  // The last bin (v = 1) keeps factor 1 on itself.
  EXPECT_GT(blur(1, true, float(w), 0.5f, src)[size_t(w - 1) * 4], 0.5f);
  // Box, left variant: taps right of x are zeroed but still counted.
  const std::vector<float> boxLeft = blur(2, true, float(w), 1.0f, src);
  // At x = 3 the taps hold 0.3, 0.4 and 0.5. The right one is dropped but the divisor stays 3,
  // giving about 0.233. Unlike in the Gaussian, the pixel itself keeps full weight instead of v =
  // 3/7.
  EXPECT_NEAR(boxLeft[size_t(3) * 4], (0.3f + 0.4f) / 3.0f, 1e-6f);
}

TEST(ColumnBlur, UnknownModeWritesNothing) {
  std::vector<float> src = constantRow(8, 0.5f), dst(32, -1.0f);
  EXPECT_FALSE(columnBlurRow(3, false, 8.0f, 2.0f, src.data(), 0, 8, dst.data(), 0, 8));
  EXPECT_EQ(dst[0], -1.0f);
}

TEST(ColumnBlur, InputSpanCoversWholeColumns) {
  int a = 0, b = 0;
  // The span is half open and grows outwards to column borders: 70 falls back to 64 and 130 rises
  // to 192. An end already on a border, like 128 below, must not grow by another column.
  columnBlurInputSpan(64.0f, 70, 130, a, b);
  EXPECT_EQ(a, 64);
  EXPECT_EQ(b, 192);
  columnBlurInputSpan(64.0f, 64, 128, a, b);
  EXPECT_EQ(a, 64);
  EXPECT_EQ(b, 128);
}

TEST(ColumnIdentityScale, MultipliesByBinCentre) {
  const std::vector<float> src = constantRow(128, 1.0f);
  std::vector<float> dst(src.size());
  columnIdentityScaleRow(64.0f, src.data(), dst.data(), 0, 128);
  // The first bin's centre is 0.5 / 64 = 0.0078125. Pixel 64 starts the next column and gets the
  // same factor again.
  EXPECT_FLOAT_EQ(dst[0], 0.0078125f);
  EXPECT_FLOAT_EQ(dst[63 * 4], 63.5f / 64.0f);
  EXPECT_FLOAT_EQ(dst[64 * 4 + 1], 0.0078125f);
  EXPECT_EQ(dst[3], 1.0f);
}

TEST(Divide, ClampsAndNeverTraps) {
  struct Case {
    float n, d, want;
  };
  // The wanted 0.25 / 0.50001 shows that 0.00001 is added to the denominator. So 0/0 becomes 0, a
  // denominator of -0.00001 lands on zero and yields 1, and a NaN numerator yields 0.
  const Case cases[] = {{0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.25f, 0.5f, 0.25f / 0.50001f},
                        {-0.5f, 0.5f, 0.0f}, {0.5f, -0.1f, 0.0f}, {0.5f, -0.00001f, 1.0f}, {NAN, 0.5f, 0.0f}};
  for (const Case& c : cases) {
    const float n[4] = {c.n, c.n, c.n, c.n}, d[4] = {c.d, c.d, c.d, c.d};
    float out[4];
    divideRow(n, d, out, 1);
    EXPECT_FLOAT_EQ(out[0], c.want) << c.n << "/" << c.d;
  }
  const float n[4] = {0.7f, 0.7f, 0.7f, 0.7f};
  float out[4];
  // The added 0.00001 keeps x / x just below 1: 0.7 / 0.70001 is about 0.999986.
  divideRow(n, n, out, 1);
  EXPECT_LT(out[0], 1.0f);
  EXPECT_GT(out[0], 0.9999f);
}

TEST(ReciprocalEstimate, CloseToDivision) {
  // Multiplying back by a makes the tolerance relative, so 0.001 and 12345 are held to the same
  // precision.
  for (float a : {0.001f, 0.3f, 1.0f, 7.0f, 12345.0f}) EXPECT_NEAR(reciprocalEstimate(a) * a, 1.0f, 1e-6f) << a;
}

}  // namespace

namespace {

// The padded Gaussian as first written: every output sums its weights tap by tap.
void directPaddedRow(bool left, float W, float sigma, const float* src, int32_t srcX0, int32_t srcX1, float* dst,
                     int32_t x0, int32_t x1) {
  const float sigma2 = sigma * sigma;
  const float reach = 2.0f * sigma;
  const int32_t d0 = static_cast<int32_t>(std::floor(0.5f - reach));
  for (int32_t x = x0; x < x1; ++x) {
    const float s = std::floor(static_cast<float>(x) / W) * W;
    const float centre = s + (W - 1.0f) / 2.0f, half = W / 2.0f;
    const float v = (static_cast<float>(x) - s) / (W - 1.0f);
    int32_t u = x + d0, d = d0;
    float S = 0.0f, e[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The test is true while u < s, so this loop only adds the weights of taps left of the column.
    // It ends before d reaches 0 because x is never left of s.
    for (; static_cast<float>(u) - centre <= -half; ++u, ++d) {
      const float t = static_cast<float>(d) + 1.0f - v;
      S += oru::math::fastExp2(-1.442695f * (t * t / sigma2));
    }
    for (; static_cast<float>(d) < reach; ++u, ++d) {
      const float t = static_cast<float>(d) + 1.0f - v;
      const float w = oru::math::fastExp2(-1.442695f * (t * t / sigma2));
      // Taps right of the column or outside the supplied source add no colour, but their weight
      // still goes into S below.
      if (std::fabs(static_cast<float>(u) - centre) < half && u >= srcX0 && u < srcX1) {
        const float f = left ? std::clamp(v - static_cast<float>(d), 0.0f, 1.0f) : 1.0f;
        const float wf = w * f;
        const float* p = src + static_cast<std::ptrdiff_t>(u - srcX0) * 4;
        for (int k = 0; k < 4; ++k) e[k] += wf * p[k];
      }
      S += w;
    }
    const float r = reciprocalEstimate(S);
    float* out = dst + static_cast<std::ptrdiff_t>(x - x0) * 4;
    out[0] = e[0] * r, out[1] = e[1] * r, out[2] = e[2] * r, out[3] = 1.0f;
  }
}

TEST(ColumnBlur, PaddedGaussianGivesTheDirectSumsBitForBit) {
  // The look's settings, a narrow and an odd column width, rows cut at the picture's edge.
  struct Case {
    float W, sigma;
    int32_t x0, x1, srcX0, srcX1;
  };
  // In the third case the source stops at 180 while the output runs to 200. Pixels 192 to 199
  // belong to a column with no source at all, so their colour is 0 and their alpha 1.
  const Case cases[] = {{64, 50.4f, 128, 384, 128, 384}, {64, 7.0f, 0, 192, 0, 192}, {64, 28.4f, 64, 200, 64, 180},
                        {16, 41.0f, 32, 96, 32, 96},     {5, 3.0f, 10, 40, 10, 40},  {64, 0.5f, 0, 64, 0, 64}};
  for (const Case& c : cases)
    for (const bool left : {false, true}) {
      std::vector<float> src(size_t(c.srcX1 - c.srcX0) * 4);
      for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 2654435761u) % 1000u) / 997.0f;
      std::vector<float> want(size_t(c.x1 - c.x0) * 4), got(want.size());
      directPaddedRow(left, c.W, c.sigma, src.data(), c.srcX0, c.srcX1, want.data(), c.x0, c.x1);
      ASSERT_TRUE(columnBlurRow(int32_t(ColumnBlurMode::GaussianPadded), left, c.W, c.sigma, src.data(), c.srcX0,
                                c.srcX1, got.data(), c.x0, c.x1));
      // Float addition depends on order, so a kernel that adds the same weights in another
      // sequence can fail here. Keep its summation order when changing it.
      EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float)))
          << "W " << c.W << " sigma " << c.sigma << " left " << left;
    }
}

}  // namespace
