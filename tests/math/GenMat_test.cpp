/*
 * Checks determinants and inverses of 2x2, 3x3 and 4x4 matrices against hand-worked numbers, and
 * against the rule that a matrix times its inverse is the identity. Inversion reports failure
 * through its return value, so the cases cover singular, nearly singular and NaN input as well.
 */
#include "math/GenMat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace oru::math;

template <typename T, int N>
GenMat<T, N> identity() {
  // Only the diagonal is written; the zeros elsewhere come from the default constructor.
  GenMat<T, N> m;
  for (int i = 0; i < N; ++i) m(i, i) = T(1);
  return m;
}

template <typename T, int N>
GenMat<T, N> product(const GenMat<T, N>& a, const GenMat<T, N>& b) {
  GenMat<T, N> p;
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) {
      T s = 0;
      for (int k = 0; k < N; ++k) s += a(r, k) * b(k, c);
      p(r, c) = s;
    }
  return p;
}

TEST(GenMat, Invert2x2WorkedExampleAndSingular) {
  Mat2d a;
  // Storage is row by row: 4*6 - 7*2 = 10, and the inverse is {6, -7, -2, 4} / 10.
  a.m[0] = 4, a.m[1] = 7, a.m[2] = 2, a.m[3] = 6;
  EXPECT_DOUBLE_EQ(determinant(a), 10.0);
  Mat2d inv;
  ASSERT_TRUE(invert(a, inv));
  EXPECT_DOUBLE_EQ(inv(0, 0), 0.6);
  EXPECT_DOUBLE_EQ(inv(0, 1), -0.7);
  EXPECT_DOUBLE_EQ(inv(1, 0), -0.2);
  EXPECT_DOUBLE_EQ(inv(1, 1), 0.4);

  Mat2d s;
  s.m[0] = 1, s.m[1] = 2, s.m[2] = 2, s.m[3] = 4;
  Mat2d out;
  // A marker value that shows whether the failed call wrote to its output.
  out.m[0] = 42;
  EXPECT_EQ(determinant(s), 0.0);
  EXPECT_FALSE(invert(s, out));
  EXPECT_EQ(out.m[0], 42.0) << "a failed inversion leaves the output alone";
}

TEST(GenMat, ThresholdDependsOnPrecisionAndNaNFails) {
  // Determinant 1e-7: below 2^-23 (float), far above 2^-52 (double).
  Mat2f f;
  // 2^-23 is about 1.19e-7, just above this determinant.
  f.m[0] = 1e-7f, f.m[3] = 1.0f;
  Mat2f fo;
  EXPECT_FALSE(invert(f, fo));
  Mat2d d;
  d.m[0] = 1e-7, d.m[3] = 1.0;
  Mat2d dout;
  EXPECT_TRUE(invert(d, dout));
  EXPECT_DOUBLE_EQ(dout(0, 0), 1e7);

  Mat3d n = identity<double, 3>();
  // The determinant becomes NaN, which compares false with any threshold, so the check has to
  // treat that as failure.
  n(1, 1) = std::numeric_limits<double>::quiet_NaN();
  Mat3d nout;
  EXPECT_FALSE(invert(n, nout));
}

TEST(GenMat, Identity4x4) {
  const Mat4d id = identity<double, 4>();
  EXPECT_EQ(determinant(id), 1.0);
  Mat4d inv;
  ASSERT_TRUE(invert(id, inv));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(inv.m[i], id.m[i]);
}

TEST(GenMat, DeterminantsFollowFirstRowExpansion) {
  Mat3d a;
  const double v3[9] = {2, -1, 0, 1, 3, 4, -2, 5, 1};
  std::copy(v3, v3 + 9, a.m);
  // 2*(3-20) - (-1)*(1+8) + 0 = -25
  EXPECT_EQ(determinant(a), -25.0);

  Mat4d b;
  const double v4[16] = {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0};
  std::copy(v4, v4 + 16, b.m);
  // Along the first row: 1*25 + 2*(-5) + 1*15 = 30.
  EXPECT_EQ(determinant(b), 30.0);
}

TEST(GenMat, InverseTimesMatrixIsIdentity) {
  Mat3d a;
  const double v3[9] = {2, -1, 0, 1, 3, 4, -2, 5, 1};
  std::copy(v3, v3 + 9, a.m);
  Mat3d i3;
  ASSERT_TRUE(invert(a, i3));
  const Mat3d p3 = product(a, i3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p3(r, c), r == c ? 1.0 : 0.0, 1e-12);

  Mat4f b;
  // The same matrix with determinant 30, far from the float threshold, so only rounding error is
  // left to tolerate.
  const float v4[16] = {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0};
  std::copy(v4, v4 + 16, b.m);
  Mat4f i4;
  ASSERT_TRUE(invert(b, i4));
  const Mat4f p4 = product(b, i4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p4(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
}

}  // namespace
