/*
 * Remaps each pixel's luminance through the curves of the tiles around it and blends the results
 * by distance to the tile centres. tileTransferRect drives the work: it dithers and clamps RGB,
 * takes the luminance, reads the nearby curves through CurveTaps, optionally applies
 * structureCurve, and writes either one level or a colour from transferColor. The size and
 * rectangle functions work out beforehand which part of the transfer image a destination needs. No
 * state outlives a call, so a result depends on the arguments alone.
 */
#include "filters/TileTransfer.h"

#include "filters/TileTransferPixel.h"
#include "math/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace oru::filtering {

using detail::channelValue;
using detail::curveOf;
using detail::luminance;

namespace {

// The factor is log2(e), so this is an approximate e^x.
inline float fexp(float x) { return math::fastExp2(x * 1.442695f); }

// Three sines added together, so the result stays within -3 to 3.
inline float ditherWave(float t) {
  return std::sin(7.0f * t + 1.4f) + std::sin(13.0f * t + 2.6f) + std::sin(19.0f * t + 1.2f);
}

}  // namespace

void transferColor(float r, float g, float b, float v, float out[3]) {
  const float l = luminance(r, g, b);
  const float c[3] = {r, g, b};
  // Near white, log(l) approaches zero and could not serve as the divisor below. This branch does
  // not clamp; tileTransferRect does so afterwards.
  if (l > 0.999f) {
    for (int i = 0; i < 3; ++i) out[i] = c[i] * v / l;
  } else if (l >= 0.001f) {
    const float lnL = std::log(l);
    // With v equal to l the power term gives back c[i], so the colour is unchanged: 0.7c + 0.3c. A
    // zero channel has a logarithm of minus infinity, which makes the exponent plus infinity and
    // the term 0 for v below 1.
    for (int i = 0; i < 3; ++i)
      out[i] = std::clamp(0.7f * c[i] * v / l + 0.3f * std::pow(v, std::log(c[i]) / lnL), 0.0f, 1.0f);
  } else {
    out[0] = out[1] = out[2] = v;
  }
}

math::Vec2i transferTileSize(math::Vec2i imageSize, float tsx, float tsy) {
  const float w = float(imageSize.x), h = float(imageSize.y);
  const float d = std::sqrt(w * w + h * h);
  return {std::max(1, int32_t(std::floor(tsx * d))), std::max(1, int32_t(std::floor(tsy * d)))};
}

math::Recti tileTransferInputRect(math::Vec2i ts, int32_t hw, math::Vec2i transferSize, math::Recti dst) {
  // C++ division truncates toward zero, so -1 / 100 is 0 where the tile index must be -1; the
  // correction applies only to inexact quotients of mixed sign.
  auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  auto ceilDiv = [&](int64_t a, int64_t b) { return -floorDiv(-a, b); };
  const int64_t tw = std::max(ts.x, 1), th = std::max(ts.y, 1);
  // For tiles 100 wide, hw 64 and x from 250 to 450, tiles 0 up to 7 are needed, which is columns
  // 0 to 448 before clipping. The 64-bit products are clipped before they are narrowed.
  const int64_t x0 = std::max<int64_t>(0, int64_t(hw) * (floorDiv(dst.mins.x, tw) - 2));
  const int64_t x1 = std::min<int64_t>(transferSize.x, int64_t(hw) * (ceilDiv(dst.maxs.x, tw) + 2));
  const int64_t y0 = std::max<int64_t>(0, floorDiv(dst.mins.y, th) - 2);
  const int64_t y1 = std::min<int64_t>(transferSize.y, ceilDiv(dst.maxs.y, th) + 2);
  if (x0 >= x1 || y0 >= y1) return math::Recti();
  return math::Recti(math::Vec2i(int32_t(x0), int32_t(y0)), math::Vec2i(int32_t(x1), int32_t(y1)));
}

// Stays within -1.2 to 1.2. tileTransferRect repeats this formula with cached inner waves, so the
// two must change together.
float tileTransferDither(int32_t x, int32_t y) {
  return 0.4f * ditherWave(ditherWave(float(y) + 0.1f) + ditherWave(float(x) + 0.1f));
}

namespace {

// Where a level falls on every curve of the image: the entries read and their weights depend on the
// level alone, so a pixel computes them once for all the tiles it blends.
struct CurveTaps {
  bool smooth;
  // Entries before, at, one after and two after the level, repeated at the ends of the curve; t
  // holds the signed distances to them and g their weights.
  int32_t index[4];
  float t[4] = {}, g[4] = {};
  float f, sg;

  CurveTaps(int32_t mode, int32_t hw, float level) {
    smooth = mode == 1 || mode == 2;
    const float v = float(hw - 1) * level;
    // Rounding to 1/65536 lets a level just under an entry count as that entry: 2.999999 selects
    // 3. f is still taken from the unrounded v, so it can be slightly negative.
    const float snapped = std::nearbyint(v * 65536.0f) / 65536.0f;
    const int32_t i = std::clamp(int32_t(std::floor(snapped)), 0, hw - 1);
    f = v - float(i);
    index[0] = std::max(i - 1, 0);
    index[1] = i;
    index[2] = std::min(i + 1, hw - 1);
    index[3] = std::min(i + 2, hw - 1);
    sg = 0.0f;
    if (!smooth) return;
    // This is the Gaussian at distance 2. Subtracting it brings the outermost entry's weight to
    // zero as f reaches 0 or 1, so the value does not jump when the four entries shift.
    const float floorG = fexp(-2.56f);
    t[0] = f + 1.0f, t[1] = f, t[2] = f - 1.0f, t[3] = f - 2.0f;
    for (int k = 0; k < 4; ++k) {
      g[k] = fexp(-0.64f * (t[k] * t[k])) - floorG;
      sg += g[k];
    }
  }

  void evaluate(const float* c, float& value, float& slope) const {
    if (!smooth) {
      const float a = c[index[1]];
      const float b = c[index[2]];
      value = a + (b - a) * f;
      slope = b - a;
      return;
    }
    float sge = 0.0f, stg2 = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const float e = c[index[k]];
      sge += g[k] * e;
      stg2 += t[k] * e * (g[k] * g[k]);
    }
    value = sge / sg;
    // Slope is per entry, not per unit of level. At f = 0 only the two neighbours of the current
    // entry contribute, with equal weights and opposite signs, so a rise between them gives a
    // positive slope.
    slope = -1.28f * stg2 / sg;
  }
};

}  // namespace

void evaluateTransferCurve(int32_t mode, const float* c, int32_t hw, float level, float& value, float& slope) {
  CurveTaps(mode, hw, level).evaluate(c, value, slope);
}

float structureCurve(float level, float blended, float spread, float strength) {
  const float q = (blended - 0.5f) * spread + 0.5f;
  // The exponent is about the full strength for a mid-range pivot and about half of it for a pivot
  // at 0 or 1.
  const float p = (2.0f - std::exp(-82.0f * (q * q)) - std::exp(-82.0f * ((q - 1.0f) * (q - 1.0f)))) * 0.5f * strength;
  if (level >= q) {
    // At the white end the curve is 0/0; its limit is the pivot itself.
    if (!(1.0f - q > 0.0f)) return q;
    // With q 0.5 and exponent 4, level 0.75 becomes 0.96875 and, by the branch below, 0.25 becomes
    // 0.03125; 0, q and 1 stay put.
    return (1.0f - std::pow(1.0f - (level - q) / (1.0f - q), p)) * (1.0f - q) + q;
  }
  return std::pow(level / q, p) * q;
}

void tileTransferRect(const TileTransferSettings& s, const float* src, int64_t srcStride, math::Recti dstRect,
                      const TransferRegion& transfer, float* dst, int64_t dstStride) {
  const int32_t hw = std::max(s.histogramWidth, 1);
  const float invW = 1.0f / s.tileW, invH = 1.0f / s.tileH;
  const int32_t maxTileX = std::max(transfer.imageSize.x / hw - 1, 0);
  const int32_t maxTileY = std::max(transfer.imageSize.y - 1, 0);
  // The Gaussian weight at 1.5 tile units, where the distance test cuts off; subtracting it lets a
  // tile fade to zero there instead of causing a seam.
  const float edge = fexp(-4.5f);
  const bool smooth = s.transferMode == 1 || s.transferMode == 2;
  const float* curves[5][5] = {};
  int32_t cellX = INT32_MIN, cellY = INT32_MIN;
  // The dither's inner waves depend on the column or the row alone.
  std::vector<float> columnWave(size_t(std::max(dstRect.width(), 0)));
  for (int32_t x = dstRect.mins.x; x < dstRect.maxs.x; ++x)
    columnWave[size_t(x - dstRect.mins.x)] = ditherWave(float(x) + 0.1f);
  for (int32_t y = dstRect.mins.y; y < dstRect.maxs.y; ++y) {
    const float* in = src + int64_t(y - dstRect.mins.y) * srcStride;
    float* out = dst + int64_t(y - dstRect.mins.y) * dstStride;
    const float rowWave = ditherWave(float(y) + 0.1f);
    for (int32_t x = dstRect.mins.x; x < dstRect.maxs.x; ++x, in += 4) {
      const float n = 0.4f * ditherWave(rowWave + columnWave[size_t(x - dstRect.mins.x)]);
      const float off = n * 1.5f / 256.0f;
      const float r = std::clamp(in[0] + off, 0.0f, 1.0f);
      const float g = std::clamp(in[1] + off, 0.0f, 1.0f);
      const float b = std::clamp(in[2] + off, 0.0f, 1.0f);
      const float l = luminance(r, g, b);
      const float tx = float(x) * invW, ty = float(y) * invH;
      const int32_t cx = int32_t(std::floor(tx)), cy = int32_t(std::floor(ty));
      const float fx = tx - float(cx), fy = ty - float(cy);
      // Curve pointers are looked up again only when the pixel enters another tile. Tiles beyond
      // the grid repeat the nearest border tile.
      if (cx != cellX || cy != cellY) {
        cellX = cx;
        cellY = cy;
        for (int32_t dl = -1; dl <= 1; ++dl)
          for (int32_t dm = -1; dm <= 1; ++dm)
            curves[dl + 2][dm + 2] =
                curveOf(transfer, std::clamp(cx + dm, 0, maxTileX), std::clamp(cy + dl, 0, maxTileY), hw);
      }
      const CurveTaps taps(s.transferMode, hw, l);
      float sw = 0.0f, sum = 0.0f;
      // Neighbours two cells away sit at least 1.5 tile units from the pixel and never pass the
      // distance test, so only the 3 x 3 block is visited.
      for (int32_t dl = -1; dl <= 1; ++dl) {
        // Distance to the tile's centre in tile units: at fraction 0.25 the own tile gives -0.25,
        // the previous one 0.75 and the next one -1.25.
        const float ay = fy - float(dl) - 0.5f;
        for (int32_t dm = -1; dm <= 1; ++dm) {
          const float ax = fx - float(dm) - 0.5f;
          const float d2 = ax * ax + ay * ay;
          if (!(-2.0f * d2 > -4.5f)) continue;
          const float* curve = curves[dl + 2][dm + 2];
          if (!curve) continue;
          const float w = fexp(-2.0f * d2) - edge;
          float c = 0.0f, slope = 0.0f;
          taps.evaluate(curve, c, slope);
          // Steep curves are pulled back toward the input level, by 80% at most from a slope of
          // 0.125 up: l 0.5 and c 0.9 then give 0.58.
          if (smooth) c = c + (l - c) * std::clamp(8.0f * slope, 0.0f, 1.0f) * 0.8f;
          sw += w;
          sum += w * c;
        }
      }
      // Dividing by the summed weights makes up for skipped curves; with none left the level
      // passes through.
      const float t = sw > 0.0f ? sum / sw : l;
      const float result = s.transferMode == 2 ? structureCurve(l, t, s.structureSpread, s.structureStrength) : t;
      if (s.outputMode == 1) {
        out[x - dstRect.mins.x] = std::clamp(result, 0.0f, 1.0f);
      } else {
        float col[3];
        transferColor(r, g, b, result, col);
        float* o = out + int64_t(x - dstRect.mins.x) * 4;
        o[0] = std::clamp(col[0], 0.0f, 1.0f);
        o[1] = std::clamp(col[1], 0.0f, 1.0f);
        o[2] = std::clamp(col[2], 0.0f, 1.0f);
        o[3] = 1.0f;
      }
    }
  }
}

FullTileGrid fullTileGrid(const FullResolutionSettings& s) {
  FullTileGrid g;
  const float ow = float(s.originalWidth), oh = float(s.originalHeight);
  const float d = std::sqrt(ow * ow + oh * oh);
  g.tileW = std::max(1, int32_t(s.tileSizeX * d));
  g.tileH = std::max(1, int32_t(s.tileSizeY * d));
  // Index of the tile holding the last pixel: with tiles of 100, 4000 pixels end in tile 39 and
  // 4001 in tile 40.
  g.lastX = s.originalWidth > 0 ? int32_t((s.originalWidth - 1) / g.tileW) : -1;
  g.lastY = s.originalHeight > 0 ? int32_t((s.originalHeight - 1) / g.tileH) : -1;
  return g;
}

float selectedChannelValue(int32_t channel, float r, float g, float b) { return channelValue(channel, r, g, b); }

math::Recti fullResolutionInputRect(const FullResolutionSettings& s, math::Recti dst, math::Vec2i transferSize) {
  const FullTileGrid g = fullTileGrid(s);
  const int64_t w = std::max(s.imageSize.x, 1), h = std::max(s.imageSize.y, 1);
  const int64_t hw = s.histogramWidth;
  const int64_t mx = s.originalWidth * dst.mins.x / w;
  const int64_t my = s.originalHeight * dst.mins.y / h;
  // The rectangle's end is exclusive, so the last pixel itself is mapped to the original.
  const int64_t ex = s.originalWidth * (std::min<int64_t>(dst.maxs.x, w) - 1) / w;
  const int64_t ey = s.originalHeight * (std::min<int64_t>(dst.maxs.y, h) - 1) / h;
  // With an original 4000 wide, an image 1000 wide, tiles of 100 and x from 100 to 200, the pixels
  // fall in tiles 4 to 7, so tiles 3 to 8 are requested. This margin must cover the neighbours
  // that fullResolutionRows blends.
  const int64_t x0 = std::max<int64_t>(0, hw * (mx / g.tileW - 1));
  const int64_t x1 = std::min<int64_t>(transferSize.x, hw * (ex / g.tileW + 2));
  const int64_t y0 = std::max<int64_t>(0, my / g.tileH - 1);
  const int64_t y1 = std::min<int64_t>(transferSize.y, ey / g.tileH + 2);
  if (x0 >= x1 || y0 >= y1) return math::Recti();
  return math::Recti(math::Vec2i(int32_t(x0), int32_t(y0)), math::Vec2i(int32_t(x1), int32_t(y1)));
}

}  // namespace oru::filtering
