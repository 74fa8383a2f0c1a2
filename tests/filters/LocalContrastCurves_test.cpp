/*
 * Checks the reference curves in three ways: against a direct double-precision sum, through a
 * whole run from pixels to histograms to curves and back to pixels, and by the shape of the sinter
 * curve at chosen bins. The middle test feeds each stage's output to the next, so its tile size,
 * bin count and strides have to agree at every step. Images and histograms come from formulas,
 * which makes the expected values easy to work out by hand.
 */
#include "filters/LocalContrastCurves.h"

#include "filtering/FilterData.h"
#include "filters/TileHistogram.h"
#include "filters/TileTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

// The local-contrast curve written out from its definition, in double precision.
double referenceCurve(const std::vector<float>& h, int tile, int i, int w, double sigma) {
  // Level of bin i on a scale that reaches exactly 1 at the last bin, hence w - 1 and not w.
  const double v = double(i) / (w - 1);
  double num = 0, den = 0;
  // For sigma 7 the start is floor(-13.5) = -14 and the end is below 14, so 28 bins from -14 to 13
  // are visited.
  for (int d = int(std::floor(0.5 - 2 * sigma)); d < 2 * sigma; ++d) {
    const int u = i + d;
    // A bin outside the tile is left out of both sums, so a neighbouring tile never contributes
    // and the mean stays normalised near the tile's ends.
    if (u < 0 || u >= w) continue;
    // The Gaussian's centre slides with the level: t is d + 1 at the first bin and d at the last.
    const double t = d + 1 - v;
    const double g = std::exp(-t * t / (sigma * sigma));
    const double hv = h[size_t(tile * w + u) * 4];
    num += g * (u + 0.5) / w * hv;
    den += g * hv;
  }
  return den > 0 ? num / den : 0.0;
}

TEST(LocalContrastCurves, MeanOfBinCentresNearEachLevel) {
  const int w = 64, tiles = 3;
  std::vector<float> h(size_t(w) * tiles * 4);
  for (int t = 0; t < tiles; ++t)
    for (int i = 0; i < w; ++i) {
      // The peaks sit at bins 15, 32 and 49 of the three tiles, and the 0.05 floor keeps every
      // bin, and so the divisor, above zero.
      const float v = 0.05f + 0.9f * float(std::exp(-std::pow((i - 15 - 17 * t) / 6.0, 2)));
      for (int c = 0; c < 4; ++c) h[size_t(t * w + i) * 4 + size_t(c)] = v;
    }
  std::vector<float> curves(h.size());
  // The three tiles lie side by side in one row of 192 bins; the separate histogram width of 64
  // tells where one ends and the next begins.
  localContrastCurves(h.data(), w * tiles, 1, float(w), 7.0f, curves.data());
  for (int t = 0; t < tiles; ++t)
    for (int i = 0; i < w; ++i) {
      ASSERT_NEAR(curves[size_t(t * w + i) * 4], referenceCurve(h, t, i, w, 7.0), 4e-3) << t << " " << i;
      ASSERT_EQ(curves[size_t(t * w + i) * 4 + 3], 1.0f);
    }
}

TEST(LocalContrastCurves, FlatTilesMapToTheirOwnLevel) {
  // Four flat tiles of different levels with a little texture.
  const int size = 64;
  std::vector<uint8_t> img(size_t(size) * size * 4);
  const int level[4] = {40, 100, 170, 220};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The texture term runs from -2 to 2, so the tile of level 40 holds 38 to 42 and the
      // brightest stays at 222 or less, within a byte.
      const int v = level[(y / 32) * 2 + x / 32] + (x * 7 + y * 3) % 5 - 2;
      for (int c = 0; c < 3; ++c) img[(size_t(y) * size + size_t(x)) * 4 + size_t(c)] = uint8_t(v);
    }
  FilterData p;
  const float ts[2] = {0.3536f, 0.3536f}, lo[2] = {0.005f, 0.005f}, hi[2] = {1, 1};
  p.addParameter("tileSize", 2, ts, lo, hi);
  const float hw = 64, hwLo = 1, hwHi = 512, m = 0, mLo = 0, mHi = 3, n = 1, nLo = 0, nHi = 1;
  p.addParameter("histogramWidth", 1, &hw, &hwLo, &hwHi);
  p.addParameter("rgbMode", 1, &m, &mLo, &mHi, 1);
  p.addParameter("applySqrtAndScaleFnc", 1, &n, &nLo, &nHi, 1);
  DefaultHistogramMetrics metrics;
  // The level pattern, the 2 x 2 histogram grid and the transfer settings below all assume
  // 32-pixel tiles, so the test stops here if the metrics give another size.
  ASSERT_EQ(metrics.tileSizeInPixels(p, {size, size}).x, 32);
  LockedTileHistogramData data(new TileHistogramData(2, 2, 64, 0));
  gatherTileHistograms(p, metrics, nullptr, {size, size}, {img.data(), size * 4, 4, math::Recti(math::Vec2i(size, size))},
                       data);
  std::vector<uint8_t> hist8(size_t(128) * 2 * 4);
  scatterTileHistograms(p, metrics, nullptr, math::Recti(math::Vec2i(128, 2)), data, HistogramOutputFormat::RGBA8,
                        hist8.data(), 128 * 4);
  std::vector<float> hist(hist8.size()), curves(hist8.size());
  for (size_t i = 0; i < hist8.size(); ++i) hist[i] = float(hist8[i]) / 255.0f;
  localContrastCurves(hist.data(), 128, 2, 64.0f, 5.0f, curves.data());

  std::vector<float> rgba(size_t(size) * size * 4), out(size_t(size) * size);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = float(img[i]) / 255.0f;
  TileTransferSettings s;
  s.transferMode = 1;
  s.outputMode = 1;
  s.histogramWidth = 64;
  s.tileW = s.tileH = 32.0f;
  const TransferRegion region{curves.data(), 128 * 4, math::Recti(math::Vec2i(128, 2)), {128, 2}};
  // The curve image is RGBA; the transfer reads the first channel of each pixel.
  std::vector<float> first(size_t(128) * 2);
  for (size_t i = 0; i < first.size(); ++i) first[i] = curves[i * 4];
  // With one float per pixel the stride is 128, not the 512 of the RGBA region, which lends just
  // its rectangle and image size.
  const TransferRegion firstChannel{first.data(), 128, region.rect, region.imageSize};
  tileTransferRect(s, rgba.data(), size * 4, math::Recti(math::Vec2i(size, size)), firstChannel, out.data(), size);
  for (int t = 0; t < 4; ++t) {
    // Tile centres, (16, 16) for tile 0 and (48, 48) for tile 3, where the result should be
    // closest to the tile's own curve.
    const int cx = (t % 2) * 32 + 16, cy = (t / 2) * 32 + 16;
    EXPECT_NEAR(out[size_t(cy) * size + size_t(cx)], level[t] / 255.0f, 0.03f) << "tile " << t;
  }
}

TEST(SinterCurves, ShareBelowEachLevelAndPinnedEnds) {
  const int w = 64;
  // The floor of 1/255 keeps the blurred divisor above zero far from the eight full bins 28 to 35.
  std::vector<float> h(size_t(w) * 4, 1.0f / 255.0f);
  for (int i = 28; i < 36; ++i)
    for (int c = 0; c < 4; ++c) h[size_t(i) * 4 + size_t(c)] = 1.0f;
  std::vector<uint8_t> curves(h.size());
  // Steep limits leave the share itself: just below the mass the window's mass lies above the level,
  // just above it nearly all of it lies at or below; in flat stretches it is the Gaussian's own split.
  sinterCurves(h.data(), w, 1, 64.0f, 5.0f, lemmingSettings(64, w, 10, 0, 0, 0), curves.data());
  EXPECT_LT(curves[size_t(24) * 4], 30);
  EXPECT_GT(curves[size_t(37) * 4], 240);
  EXPECT_NEAR(curves[size_t(10) * 4], 141, 15);
  // A gentle limit spreads the rise over the tile.
  std::vector<uint8_t> gentle(h.size());
  sinterCurves(h.data(), w, 1, 64.0f, 5.0f, lemmingSettings(64, w, 0.5f, 0, 0, 0), gentle.data());
  // Largest rise between neighbouring bins; starting from 0 means that falls are ignored.
  int steepest = 0, gentlest = 0;
  for (int i = 1; i < w; ++i) {
    steepest = std::max(steepest, int(curves[size_t(i) * 4]) - int(curves[size_t(i - 1) * 4]));
    gentlest = std::max(gentlest, int(gentle[size_t(i) * 4]) - int(gentle[size_t(i - 1) * 4]));
  }
  EXPECT_LT(gentlest, steepest);
  // Only the last argument differs between the next two calls: 1 must pin the top bin to 255, and
  // 2 must pin the bottom bin to 0.
  sinterCurves(h.data(), w, 1, 64.0f, 5.0f, lemmingSettings(64, w, 2, 0, 0, 1.0f), curves.data());
  EXPECT_EQ(curves[size_t(w - 1) * 4], 255);
  sinterCurves(h.data(), w, 1, 64.0f, 5.0f, lemmingSettings(64, w, 2, 0, 0, 2.0f), curves.data());
  EXPECT_EQ(curves[0], 0);
}

}  // namespace
