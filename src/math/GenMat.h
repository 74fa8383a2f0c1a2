#pragma once

#include <cmath>
#include <cstddef>

namespace oru::math {

// Square matrix of N rows (2, 3 or 4), stored row by row.
template <typename T, int N>
struct GenMat {
  static_assert(N >= 2 && N <= 4, "GenMat supports 2x2, 3x3 and 4x4");
  static constexpr int size = N;

  T m[N * N] = {};

  T& operator()(int r, int c) { return m[r * N + c]; }
  const T& operator()(int r, int c) const { return m[r * N + c]; }
};

using Mat2f = GenMat<float, 2>;
using Mat3f = GenMat<float, 3>;
using Mat4f = GenMat<float, 4>;
using Mat2d = GenMat<double, 2>;
using Mat3d = GenMat<double, 3>;
using Mat4d = GenMat<double, 4>;

// Below this magnitude a determinant counts as singular: one unit in the last place at 1.
template <typename T>
struct SingularityThreshold;
template <>
struct SingularityThreshold<float> {
  static constexpr float value = 1.1920929e-7f;  // 2^-23
};
template <>
struct SingularityThreshold<double> {
  static constexpr double value = 2.220446049250313e-16;  // 2^-52
};

namespace detail {

template <typename T>
inline T det2(T a, T b, T c, T d) {
  return a * d - b * c;
}

// Determinant of the 3x3 minor of a 4x4 matrix that leaves out row `skipRow` and column `skipCol`,
// expanded along its first row in the same order as the plain 3x3 determinant.
template <typename T>
inline T minor3(const GenMat<T, 4>& a, int skipRow, int skipCol) {
  int r[3];
  int c[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != skipRow) r[k++] = i;
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != skipCol) c[k++] = i;
  auto e = [&](int i, int j) { return a(r[i], c[j]); };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

}  // namespace detail

template <typename T>
inline T determinant(const GenMat<T, 2>& a) {
  return a.m[0] * a.m[3] - a.m[1] * a.m[2];
}

template <typename T>
inline T determinant(const GenMat<T, 3>& a) {
  const T* m = a.m;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

template <typename T>
inline T determinant(const GenMat<T, 4>& a) {
  T d = T(0);
  for (int c = 0; c < 4; ++c) {
    const T term = a(0, c) * detail::minor3(a, 0, c);
    d = (c & 1) ? d - term : d + term;
  }
  return d;
}

// Inverts `a` into `out`. A determinant below the threshold (or NaN) fails and leaves `out` unchanged.
template <typename T>
inline bool invert(const GenMat<T, 2>& a, GenMat<T, 2>& out) {
  const T d = determinant(a);
  if (!(std::abs(d) >= SingularityThreshold<T>::value)) return false;
  const T inv = T(1) / d;
  const T m00 = a.m[0], m01 = a.m[1], m10 = a.m[2], m11 = a.m[3];
  out.m[0] = m11 * inv;
  out.m[1] = -m01 * inv;
  out.m[2] = -m10 * inv;
  out.m[3] = m00 * inv;
  return true;
}

template <typename T>
inline bool invert(const GenMat<T, 3>& a, GenMat<T, 3>& out) {
  const T d = determinant(a);
  if (!(std::abs(d) >= SingularityThreshold<T>::value)) return false;
  const T inv = T(1) / d;
  const T* m = a.m;
  GenMat<T, 3> r;
  // Adjugate: element (r, c) is the cofactor (c, r).
  r.m[0] = detail::det2(m[4], m[5], m[7], m[8]) * inv;
  r.m[1] = -detail::det2(m[1], m[2], m[7], m[8]) * inv;
  r.m[2] = detail::det2(m[1], m[2], m[4], m[5]) * inv;
  r.m[3] = -detail::det2(m[3], m[5], m[6], m[8]) * inv;
  r.m[4] = detail::det2(m[0], m[2], m[6], m[8]) * inv;
  r.m[5] = -detail::det2(m[0], m[2], m[3], m[5]) * inv;
  r.m[6] = detail::det2(m[3], m[4], m[6], m[7]) * inv;
  r.m[7] = -detail::det2(m[0], m[1], m[6], m[7]) * inv;
  r.m[8] = detail::det2(m[0], m[1], m[3], m[4]) * inv;
  out = r;
  return true;
}

template <typename T>
inline bool invert(const GenMat<T, 4>& a, GenMat<T, 4>& out) {
  const T d = determinant(a);
  if (!(std::abs(d) >= SingularityThreshold<T>::value)) return false;
  const T inv = T(1) / d;
  GenMat<T, 4> res;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const T cof = detail::minor3(a, r, c);
      res(c, r) = (((r + c) & 1) ? -cof : cof) * inv;
    }
  out = res;
  return true;
}

}  // namespace oru::math
