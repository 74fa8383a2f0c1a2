/*
 * Limits how steeply the curve in each column may change, using integers scaled by the column
 * length n. lemmingSettings turns parameters into limits, the rect helpers align a request to
 * whole columns, and lemmingRect walks rows and columns, calling lemmingColumn for each. Per
 * channel, that runs a limiting pass from one or both ends, then blends the two or redraws the
 * curve from a pinned end.
 */
#include "filters/ColumnLemming.h"

#include "assert/Assert.h"

#include <algorithm>

namespace oru::filtering {

namespace {

// Integer division truncates towards zero, so an inexact negative quotient is lowered by one:
// floorDiv(-1, 64) is -1, not 0.
int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int32_t ceilDiv(int32_t a, int32_t b) { return -floorDiv(-a, b); }

// a follows n * x, rising by at most k per sample; never above the curve.
void forwardPass(const uint8_t* in, int32_t n, int32_t k, int32_t* p) {
  int32_t a = n * in[0];
  for (int32_t i = 0; i < n; ++i) {
    // a holds n times the level, which keeps fractions of a level between samples. With n = 64, a
    // limit of 512 allows a rise of 8 levels per sample.
    a = std::min(n * in[i * 4], a + k);
    p[i] = a / n;
  }
}

// From the right, falling by at most k per sample; never below the curve.
void backwardPass(const uint8_t* in, int32_t n, int32_t k, int32_t* q) {
  int32_t b = n * in[(n - 1) * 4];
  for (int32_t i = n - 1; i >= 0; --i) {
    b = std::max(n * in[i * 4], b - k);
    q[i] = b / n;
  }
}

}  // namespace

LemmingSettings lemmingSettings(float columnWidth, int32_t sourceWidth, float maxDeriv, float maxDerivLeft,
                                float maxDerivRight, float lemmingType) {
  LemmingSettings s;
  // Kept at 1 or more because the column size is used as a divisor.
  s.columnSize = std::max(1, std::min(static_cast<int32_t>(columnWidth), sourceWidth));
  // A positive maxDeriv overrides both side limits; 2.0 becomes 512.
  s.leftLimit = static_cast<int32_t>(256.0f * (maxDeriv > 0.0f ? maxDeriv : maxDerivLeft));
  s.rightLimit = static_cast<int32_t>(256.0f * (maxDeriv > 0.0f ? maxDeriv : maxDerivRight));
  // A fractional type passes the range check but names no rule.
  s.type = lemmingType == static_cast<float>(static_cast<int32_t>(lemmingType)) ? static_cast<int32_t>(lemmingType) : -1;
  return s;
}

bool lemmingColumn(const LemmingSettings& s, const uint8_t* in, uint8_t* out, int32_t n, std::vector<int32_t>& scratch) {
  if (s.type < 0 || s.type > 2) {
    ORU_ASSERT(false);
    return false;
  }
  if (n <= 0) return true;
  // Sized by the column, whatever its width.
  scratch.resize(static_cast<size_t>(2 * n));
  int32_t* a = scratch.data();
  int32_t* b = a + n;
  for (int c = 0; c < 4; ++c) {
    const uint8_t* x = in + c;
    uint8_t* y = out + c;
    if (s.type == 0) {
      forwardPass(x, n, s.leftLimit, a);
      backwardPass(x, n, s.rightLimit, b);
      // The weights add up to n + 1, so the result shifts from mostly the left pass to mostly the
      // right pass and stays within a byte.
      for (int32_t i = 0; i < n; ++i) y[i * 4] = static_cast<uint8_t>((a[i] * (n - i) + b[i] * (i + 1)) / (n + 1));
    } else if (s.type == 1) {
      forwardPass(x, n, s.rightLimit, a);
      int32_t m = 255 * n;
      y[(n - 1) * 4] = 255;
      for (int32_t i = 1; i < n; ++i) {
        const int32_t k = n - 1 - i;
        // Steps down a line re-aimed from m to reach 0 at sample 0, unless the limited curve is
        // higher. An all-black column with n = 4 becomes 0, 85, 170, 255.
        m = std::max(n * a[k], m - m / (n - i));
        y[k * 4] = static_cast<uint8_t>(m / n);
      }
    } else {
      backwardPass(x, n, s.leftLimit, a);
      int32_t m = 0;
      y[0] = 0;
      for (int32_t i = 1; i < n; ++i) {
        // The line aims at 256 * n, but n * a[i] is at most 255 * n, so the byte cannot wrap.
        m = std::min(n * a[i], m + (256 * n - m) / (n - i));
        y[i * 4] = static_cast<uint8_t>(m / n);
      }
    }
  }
  return true;
}

math::Recti lemmingInputRect(int32_t cs, math::Recti r) {
  // With cs = 64, x from 70 to 130 widens to 64 to 192.
  const int32_t firstcol = floorDiv(r.mins.x, cs), lastcol = ceilDiv(r.maxs.x, cs);
  ORU_ASSERT(lastcol > firstcol);
  return math::Recti(math::Vec2i(cs * firstcol, r.mins.y), math::Vec2i(cs * lastcol, r.maxs.y));
}

math::Recti lemmingOutputRect(int32_t cs, math::Recti r) {
  // With cs = 64, x from 70 to 200 narrows to 128 to 192.
  return math::Recti(math::Vec2i(cs * ceilDiv(r.mins.x, cs), r.mins.y), math::Vec2i(cs * floorDiv(r.maxs.x, cs), r.maxs.y));
}

void lemmingRect(const LemmingSettings& s, const uint8_t* src, int64_t srcStride, math::Recti srcRect, uint8_t* dst,
                 int64_t dstStride, math::Recti dstRect) {
  const int32_t cs = s.columnSize;
  if (dstRect.empty() || cs < 1) return;
  const int32_t firstcol = dstRect.mins.x / cs;
  const int32_t lastcol = (dstRect.maxs.x - 1) / cs + 1;
  ORU_ASSERT(srcRect.width() >= cs);
  ORU_ASSERT(lastcol > firstcol);
  ORU_ASSERT(firstcol * cs >= srcRect.xmin());
  ORU_ASSERT(lastcol * cs <= srcRect.xmax());
  std::vector<int32_t> scratch;
  std::vector<uint8_t> column(static_cast<size_t>(cs) * 4);
  for (int32_t y = dstRect.mins.y; y < dstRect.maxs.y; ++y) {
    if (y < srcRect.mins.y || y >= srcRect.maxs.y) continue;
    const uint8_t* srow = src + int64_t(y - srcRect.mins.y) * srcStride;
    uint8_t* drow = dst + int64_t(y - dstRect.mins.y) * dstStride;
    for (int32_t c = firstcol; c < lastcol; ++c) {
      // Only the part of the column that the source holds is read.
      const int32_t x0 = std::max(c * cs, srcRect.mins.x);
      const int32_t x1 = std::min(c * cs + cs, srcRect.maxs.x);
      if (x1 <= x0) continue;
      const int32_t n = x1 - x0;
      if (!lemmingColumn(s, srow + int64_t(x0 - srcRect.mins.x) * 4, column.data(), n, scratch)) continue;
      // The passes need the whole column, but only its overlap with dstRect is copied out.
      for (int32_t x = std::max(x0, dstRect.mins.x); x < std::min(x1, dstRect.maxs.x); ++x)
        std::copy_n(&column[size_t(x - x0) * 4], 4, drow + int64_t(x - dstRect.mins.x) * 4);
    }
  }
}

}  // namespace oru::filtering
