/*
 * Checks the tile transfer kernels on small pictures held in plain vectors. A pixel's level is
 * looked up in the curves of the tiles around it, and the values are blended by distance to the
 * tile centres; the tests compare this with references written out here, with values worked out by
 * hand, or with a second kernel run that must agree exactly. The curve and colour helpers come
 * first, then the kernel with float output, then the full-resolution kernel. The last test changes
 * shared SIMD limits and has to put them back.
 */
#include "filters/TileTransfer.h"
#include "filters/SixteenLanes.h"
#include "math/FastMath.h"
#include "math/IntrinsicsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

// A transfer-function image of tilesX x tilesY tiles with hw entries each.
struct Curves {
  int tilesX, tilesY, hw;
  std::vector<float> px;
  Curves(int tx, int ty, int hw_) : tilesX(tx), tilesY(ty), hw(hw_), px(size_t(tx * hw_) * size_t(ty), 0.0f) {}
  // One row per tile row, the curves of a row side by side: with 4 tiles of 16 entries, at(2, 1,
  // 3) is element 1 * 64 + 2 * 16 + 3 = 99. Indices are not checked, so callers have to keep them
  // in range.
  float& at(int tx, int ty, int i) { return px[size_t(ty) * size_t(tilesX * hw) + size_t(tx * hw + i)]; }
  void constant(int tx, int ty, float v) {
    for (int i = 0; i < hw; ++i) at(tx, ty, i) = v;
  }
  // Borrows px without copying, so the Curves object must live as long as the region is in use.
  // rect covers the whole image, so tile 0 starts at data.
  TransferRegion region() const {
    return {px.data(), tilesX * hw, math::Recti(math::Vec2i(tilesX * hw, tilesY)), {tilesX * hw, tilesY}};
  }
};

std::vector<float> greyImage(int w, int h, float level) {
  std::vector<float> v(size_t(w) * size_t(h) * 4, level);
  return v;
}

TEST(TransferCurve, EndsAndInterpolation) {
  const int hw = 8;
  float c[hw];
  for (int i = 0; i < hw; ++i) c[i] = 0.1f * float(i) + 0.05f;
  float v = 0, s = 0;
  evaluateTransferCurve(0, c, hw, 1.0f, v, s);
  EXPECT_FLOAT_EQ(v, c[hw - 1]);
  evaluateTransferCurve(0, c, hw, 0.0f, v, s);
  EXPECT_FLOAT_EQ(v, c[0]);
  // Level 2.5 / 7 is position 2.5, halfway between c[2] = 0.25 and c[3] = 0.35, so the value is
  // 0.3. The slope is counted per entry, not per unit of level: 0.1, where per level it would be
  // 0.7.
  evaluateTransferCurve(0, c, hw, 2.5f / 7.0f, v, s);
  EXPECT_NEAR(v, 0.5f * (c[2] + c[3]), 1e-6f);
  EXPECT_NEAR(s, 0.1f, 1e-6f);
  // The Gaussian interpolation follows a straight curve closely and reports its slope.
  for (float level : {0.2f, 0.5f, 0.71f}) {
    // In terms of the level the line is 0.05 + 0.7 * level, since 7 steps of 0.1 span the range;
    // level 0.5 should give about 0.4. The wide tolerance leaves room for the smoothing, and the
    // slope is checked for its sign only.
    evaluateTransferCurve(1, c, hw, level, v, s);
    EXPECT_NEAR(v, 0.05f + 0.7f * level, 0.03f) << level;
    EXPECT_GT(s, 0.0f);
  }
}

TEST(StructureCurve, PivotAndWhiteEnd) {
  // Level and pivot both at 1 leave no range above the pivot, so a division by 1 - pivot would be
  // 0 / 0. The result has to be a number, and white.
  EXPECT_FLOAT_EQ(structureCurve(1.0f, 1.0f, 1.0f, 4.0f), 1.0f);
  EXPECT_FALSE(std::isnan(structureCurve(1.0f, 1.0f, 1.0f, 8.0f)));
  // Spread 0 puts the pivot at 0.5 whatever the blended level.
  EXPECT_FLOAT_EQ(structureCurve(0.5f, 0.1f, 0.0f, 4.0f), 0.5f);
  EXPECT_FLOAT_EQ(structureCurve(0.3f, 0.1f, 0.0f, 4.0f), structureCurve(0.3f, 0.9f, 0.0f, 4.0f));
  // Contrast rises around the pivot and the curve stays monotonic.
  float prev = -1.0f;
  for (float l = 0.0f; l <= 1.0f; l += 0.01f) {
    const float v = structureCurve(l, 0.5f, 1.0f, 4.0f);
    ASSERT_GE(v, prev) << l;
    prev = v;
  }
  // With spread 1 the blended level 0.5 is itself the pivot: a level below it gets darker, one
  // above it brighter.
  EXPECT_LT(structureCurve(0.4f, 0.5f, 1.0f, 4.0f), 0.4f);
  EXPECT_GT(structureCurve(0.6f, 0.5f, 1.0f, 4.0f), 0.6f);
}

TEST(TransferColor, FollowsTheNewLevel) {
  float out[3];
  // So close to black the ratios between the channels carry no useful hue. They must not be scaled
  // up to a strong colour, so the result is grey at the new level.
  transferColor(0.0005f, 0.0f, 0.001f, 0.4f, out);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[2], 0.4f);
  transferColor(1.0f, 1.0f, 1.0f, 0.5f, out);
  EXPECT_NEAR(out[1], 0.5f, 1e-6f);
  transferColor(0.6f, 0.3f, 0.2f, 0.6f, out);
  EXPECT_GT(out[0], out[1]);
  EXPECT_GT(out[1], out[2]);
}

// The rectangle reaches two tiles past those the pixels fall in. Columns 256..511 lie in tiles
// 1..3, widened to -1..5 and cut to 0..5, which gives an end of 64 * 6; rows 0..255 lie in tiles
// 0..1 and end at 4.
TEST(TileTransfer, InputRectOfCurves) {
  // Tiles of 144 pixels, 42 x 28 tiles of 64 entries.
  EXPECT_EQ(tileTransferInputRect({144, 144}, 64, {2688, 28}, math::Recti(math::Vec2i(256, 0), math::Vec2i(512, 256))),
            math::Recti(math::Vec2i(0, 0), math::Vec2i(64 * 6, 4)));
  // Column 5888 is in tile 40 and row 3840 in tile 26, so the rectangle starts at 38 and 24; its
  // end is cut to the 42 x 28 tiles there are.
  EXPECT_EQ(tileTransferInputRect({144, 144}, 64, {2688, 28}, math::Recti(math::Vec2i(5888, 3840), math::Vec2i(6000, 4000))),
            math::Recti(math::Vec2i(64 * 38, 24), math::Vec2i(2688, 28)));
  // With a single tile in the image the wanted range starts past its end, and the result has to be
  // empty.
  EXPECT_TRUE(tileTransferInputRect({144, 144}, 64, {64, 1}, math::Recti(math::Vec2i(5888, 3840), math::Vec2i(6000, 4000))).empty());
}

TEST(TileTransfer, DitherIsSmall) {
  float lo = 1, hi = -1;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      const float d = tileTransferDither(x, y) * 1.5f / 256.0f;
      lo = std::min(lo, d), hi = std::max(hi, d);
    }
  // The scaled dither must stay within 0.0071 and also go past 0.002 in both directions, so a
  // dither that is zero or constant fails.
  EXPECT_GE(lo, -0.0071f);
  EXPECT_LE(hi, 0.0071f);
  EXPECT_LT(lo, -0.002f);
  EXPECT_GT(hi, 0.002f);
}

// Blend of constant tile curves written out with library exponentials.
double referenceBlend(Curves& c, int x, int y, float tileW, float tileH) {
  const double tx = x / double(tileW), ty = y / double(tileH);
  const int cx = int(std::floor(tx)), cy = int(std::floor(ty));
  double sw = 0, sum = 0;
  for (int l = -2; l <= 2; ++l)
    for (int m = -2; m <= 2; ++m) {
      const double d2 = std::pow(tx - cx - m - 0.5, 2) + std::pow(ty - cy - l - 0.5, 2);
      if (d2 >= 2.25) continue;
      // Subtracting exp(-4.5) brings the weight to zero at d2 = 2.25, where the cutoff is, so a
      // tile enters the blend without a jump. Two tiles each way are enough, since one further
      // away is more than 1.5 tiles from the pixel.
      const double w = std::exp(-2 * d2) - std::exp(-4.5);
      sw += w;
      // Tiles outside the grid are replaced by the nearest border tile and keep their weight.
      // Entry 0 stands for the whole curve, so this works for constant curves only.
      sum += w * c.at(std::clamp(cx + m, 0, c.tilesX - 1), std::clamp(cy + l, 0, c.tilesY - 1), 0);
    }
  return sum / sw;
}

TEST(TileTransfer, BlendsTileCurvesLikeReference) {
  const int w = 40, h = 30;
  // The diagonal of 40 x 30 is 50, times 0.2 gives 10, so 4 x 3 tiles cover the picture exactly.
  const math::Vec2i ts = transferTileSize({w, h}, 0.2f, 0.2f);
  ASSERT_EQ(ts.x, 10);
  Curves c(4, 3, 16);
  // Twelve different values from 0.1 to 0.87, so a curve read from the wrong tile changes the
  // result.
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 4; ++tx) c.constant(tx, ty, 0.1f + 0.07f * float(tx + 4 * ty));
  const std::vector<float> src = greyImage(w, h, 0.5f);
  TileTransferSettings s;
  s.transferMode = 0;
  s.outputMode = 1;
  s.histogramWidth = 16;
  s.tileW = s.tileH = 10.0f;
  std::vector<float> out(size_t(w) * size_t(h), -1.0f);
  tileTransferRect(s, src.data(), w * 4, math::Recti(math::Vec2i(w, h)), c.region(), out.data(), w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_NEAR(out[size_t(y * w + x)], referenceBlend(c, x, y, 10, 10), 2e-3) << x << "," << y;

  // A sub-rectangle gives the same pixels as the whole.
  std::vector<float> part(size_t(13) * 7, -1.0f);
  // The source pointer is at the first pixel of the rectangle, while the rectangle keeps its
  // position in the picture, from which the tile weights follow. Strides count floats: w * 4 in
  // the source, 13 in the output.
  tileTransferRect(s, src.data() + (size_t(11) * w + 17) * 4, w * 4, math::Recti(17, 11, 13, 7), c.region(), part.data(),
                   13);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(part[size_t(y * 13 + x)], out[size_t((y + 11) * w + x + 17)]);
}

TEST(TileTransfer, ModesOnIdentityCurves) {
  const int w = 24, h = 24;
  Curves c(2, 2, 32);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 32; ++i) c.at(t % 2, t / 2, i) = float(i) / 31.0f;
  // Alpha keeps the 0 it gets from the vector, so the alpha of 1 checked below must have been
  // written by the kernel.
  std::vector<float> src(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) src[size_t(y * w + x) * 4 + size_t(k)] = float(x) / float(w - 1);
  TileTransferSettings s;
  s.histogramWidth = 32;
  s.tileW = s.tileH = 12.0f;
  for (int mode : {0, 1}) {
    s.transferMode = mode;
    s.outputMode = 0;
    std::vector<float> out(size_t(w) * size_t(h) * 4);
    tileTransferRect(s, src.data(), w * 4, math::Recti(math::Vec2i(w, h)), c.region(), out.data(), w * 4);
    for (int x = 0; x < w; ++x) {
      const float* o = &out[size_t(5 * w + x) * 4];
      EXPECT_NEAR(o[0], float(x) / float(w - 1), 0.02f) << mode << " " << x;
      EXPECT_EQ(o[3], 1.0f);
    }
  }
  // The structure curve steepens a ramp around the blended level of flat curves.
  for (int t = 0; t < 4; ++t) c.constant(t % 2, t / 2, 0.5f);
  s.transferMode = 2;
  s.outputMode = 1;
  std::vector<float> out(size_t(w) * size_t(h));
  tileTransferRect(s, src.data(), w * 4, math::Recti(math::Vec2i(w, h)), c.region(), out.data(), w);
  // With the pivot at 0.5, column 8 has level 8 / 23 = 0.348 and must fall below 0.328; column 15
  // has 0.652 and must rise above 0.672.
  EXPECT_LT(out[size_t(5 * w + 8)], float(8) / float(w - 1) - 0.02f) << out[size_t(5 * w + 8)];
  EXPECT_GT(out[size_t(5 * w + 15)], float(15) / float(w - 1) + 0.02f) << out[size_t(5 * w + 15)];
}

// --- full resolution ---

FullResolutionSettings fullSettings(int wo, int ho, math::Vec2i size, int hw) {
  FullResolutionSettings s;
  s.originalWidth = wo;
  s.originalHeight = ho;
  s.imageSize = size;
  s.histogramWidth = hw;
  s.tileSizeX = s.tileSizeY = 0.2f;
  return s;
}

std::vector<uint16_t> runFull(const FullResolutionSettings& s, const std::vector<float>& src, const Curves& c) {
  std::vector<uint16_t> out(size_t(s.imageSize.x) * size_t(s.imageSize.y), 1);
  tileTransferFullResolutionRect(s, FullResolutionInput::Rgba32F, src.data(), s.imageSize.x * 4,
                                 math::Recti(s.imageSize), c.region(), out.data(), s.imageSize.x);
  return out;
}

TEST(TileTransferFullResolution, GridAndInputRect) {
  const FullResolutionSettings s = fullSettings(6000, 4000, {1500, 1000}, 64);
  const FullTileGrid g = fullTileGrid(s);
  // The diagonal 7211.1 times 0.2 is cut to 1442. lastX and lastY are indices, not counts: 5999 /
  // 1442 gives 4, so there are five columns.
  EXPECT_EQ(g.tileW, 1442);
  EXPECT_EQ(g.lastX, 4);
  EXPECT_EQ(g.lastY, 2);
  // Rows 300..399 of the preview are original rows 1200..1596, in tiles 0..1; with the margin, cut
  // at the top, that is 0..2.
  const math::Recti r = fullResolutionInputRect(s, math::Recti(400, 300, 100, 100), {5 * 64, 3});
  // Original columns 1600..1996, tile 1, one tile of margin each side.
  EXPECT_EQ(r, math::Recti(math::Vec2i(0, 0), math::Vec2i(192, 3)));
}

TEST(TileTransferFullResolution, BlendsLikeReferenceAndPreviewMatchesFullSize) {
  const int wo = 50, ho = 40;
  FullResolutionSettings full = fullSettings(wo, ho, {wo, ho}, 16);
  const FullTileGrid g = fullTileGrid(full);
  // The diagonal 64.03 times 0.2 is cut to 12. The last column then holds only pixels 48 and 49,
  // so blending at an incomplete tile is covered too.
  ASSERT_EQ(g.tileW, 12);
  Curves c(g.lastX + 1, g.lastY + 1, 16);
  for (int ty = 0; ty < c.tilesY; ++ty)
    for (int tx = 0; tx < c.tilesX; ++tx)
      for (int i = 0; i < 16; ++i) c.at(tx, ty, i) = 0.05f + 0.04f * float(tx + ty) + 0.02f * float(i) / 15.0f;
  std::vector<float> src(size_t(wo) * ho * 4);
  for (int y = 0; y < ho; ++y)
    for (int x = 0; x < wo; ++x)
      for (int k = 0; k < 4; ++k) src[size_t(y * wo + x) * 4 + size_t(k)] = float((x * 3 + y) % 17) / 16.0f;
  full.outputMode = 0;
  std::vector<float> out(size_t(wo) * ho * 4);
  tileTransferFullResolutionRect(full, FullResolutionInput::Rgba32F, src.data(), wo * 4, math::Recti(math::Vec2i(wo, ho)),
                                 c.region(), out.data(), wo * 4);
  for (int y = 0; y < ho; ++y)
    for (int x = 0; x < wo; ++x) {
      // The channels of a pixel are all equal, so red can serve as its level.
      const float j = src[size_t(y * wo + x) * 4];
      const double v = 15.0 * j;
      // For example j = 5 / 16 gives v = 4.6875: entry 5 with weight 0.6875 and entry 4 with
      // 0.3125. On a whole v both indices are equal and hi - v is 0, which picks that entry alone.
      const int lo = int(std::floor(v)), hi = int(std::ceil(v));
      const double tx = x / 12.0, ty = y / 12.0;
      double sw = 0, sum = 0;
      // Unlike in referenceBlend, tiles outside the grid are left out instead of repeated, and
      // dividing by sw makes up for them. A pixel in the corner tile has at most four tiles to
      // blend.
      for (int row = std::max(int(ty) - 1, 0); row <= std::min(int(ty) + 1, g.lastY); ++row)
        for (int col = std::max(int(tx) - 1, 0); col <= std::min(int(tx) + 1, g.lastX); ++col) {
          const double d = std::pow(tx - 0.5 - col, 2) + std::pow(ty - 0.5 - row, 2);
          if (d >= 2.25) continue;
          // This polynomial falls from 1 at the tile centre to practically 0 at d = 2.25, so the
          // cutoff makes no visible step.
          const double wt = ((0.65641505 - 0.10530279 * d) * d - 1.3882829) * d + 1;
          sw += wt;
          sum += wt * (c.at(col, row, hi) * (1 - (hi - v)) + c.at(col, row, lo) * (hi - v));
        }
      ASSERT_NEAR(out[size_t(y * wo + x) * 4], sum / sw, 1e-4) << x << "," << y;
      ASSERT_EQ(out[size_t(y * wo + x) * 4 + 3], 1.0f);
    }

  // A half-size preview takes the tile position of original pixel (2x, 2y).
  full.outputMode = 1;
  const std::vector<uint16_t> fullOut = runFull(full, src, c);
  FullResolutionSettings half = full;
  // Only the image size changes; the original size stays 50 x 40, so both runs use the same tile
  // grid.
  half.imageSize = {wo / 2, ho / 2};
  std::vector<float> halfSrc(size_t(wo / 2) * (ho / 2) * 4);
  for (int y = 0; y < ho / 2; ++y)
    for (int x = 0; x < wo / 2; ++x)
      for (int k = 0; k < 4; ++k) halfSrc[size_t(y * (wo / 2) + x) * 4 + size_t(k)] = src[size_t(2 * y * wo + 2 * x) * 4 + size_t(k)];
  const std::vector<uint16_t> halfOut = runFull(half, halfSrc, c);
  for (int y = 0; y < ho / 2; ++y)
    for (int x = 0; x < wo / 2; ++x) ASSERT_EQ(halfOut[size_t(y * (wo / 2) + x)], fullOut[size_t(2 * y * wo + 2 * x)]);
}

TEST(TileTransferFullResolution, LevelsOptionsAndEncoding) {
  FullResolutionSettings s = fullSettings(20, 20, {20, 20}, 8);
  // One tile for the whole picture: the diagonal 28.28 is cut to 28, more than the 20 pixels. The
  // blend is then the curve value itself, and the encoded result can be worked out by hand.
  s.tileSizeX = s.tileSizeY = 1.0f;
  ASSERT_EQ(fullTileGrid(s).lastX, 0);
  Curves c(1, 1, 8);
  for (int i = 0; i < 8; ++i) c.at(0, 0, i) = i == 0 ? 0.25f : (i == 7 ? 0.75f : 0.5f);
  std::vector<float> black = greyImage(20, 20, 0.0f), white = greyImage(20, 20, 1.0f);
  // The ends of the curve differ from its middle, which shows that black reads entry 0 and white
  // entry 7. Encoding adds 0.5 and cuts: 0.25 * 65535 + 0.5 = 16384.25 is stored as 16384.
  EXPECT_EQ(runFull(s, black, c)[0], uint16_t(0.25f * 65535 + 0.5f));
  EXPECT_EQ(runFull(s, white, c)[210], uint16_t(0.75f * 65535 + 0.5f));
  c.constant(0, 0, 0.5f);
  EXPECT_EQ(runFull(s, greyImage(20, 20, 0.3f), c)[0], 32768);
  c.constant(0, 0, 1.0f);
  // Full scale plus the 0.5 for rounding must end at 65535 and not wrap to 0.
  EXPECT_EQ(runFull(s, white, c)[0], 65535);
  // The structure curve at its white end stays white; option bit 1 changes nothing.
  s.options = 2;
  EXPECT_EQ(runFull(s, white, c)[0], 65535);
  for (int i = 0; i < 8; ++i) c.at(0, 0, i) = float(i) / 7.0f;
  const std::vector<float> grey = greyImage(20, 20, 0.4f);
  s.options = 0;
  const std::vector<uint16_t> plain = runFull(s, grey, c);
  s.options = 1;
  EXPECT_EQ(runFull(s, grey, c), plain);
}

TEST(TileTransferFullResolution, SelectedChannels) {
  EXPECT_NEAR(selectedChannelValue(1, 0.2f, 0.4f, 0.6f), 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.6f, 1e-7f);
  EXPECT_NEAR(selectedChannelValue(2, 0.5f, 0.5f, 0.5f), 0.5f, 1e-6f);
  EXPECT_NEAR(selectedChannelValue(3, 0.5f, 0.5f, 0.5f), 0.5f, 1e-6f);
  // Channel 4 scales grey down to 0.0015 of its value, while channels 2 and 3 leave it as it is.
  EXPECT_NEAR(selectedChannelValue(4, 0.6f, 0.6f, 0.6f), 0.0015f * 0.6f, 1e-6f);
  // Pure blue has the full level on channel 2, where the luma of channel 1 would give 0.114.
  EXPECT_EQ(selectedChannelValue(2, 0.0f, 0.0f, 1.0f), 1.0f);
}

TEST(TileTransferFullResolution, UnsetOriginalSizeAndShortCurvesStayInside) {
  // No original size yet: no tiles, the level passes through (not black), and nothing is read.
  FullResolutionSettings s = fullSettings(0, 0, {16, 16}, 8);
  Curves none(1, 1, 8);
  // A curve of zeros makes a lookup visible: if it took part, the result would be 0 and not near
  // 32768.
  none.constant(0, 0, 0.0f);
  EXPECT_NEAR(runFull(s, greyImage(16, 16, 0.5f), none)[5], 32768, 2);
  // A transfer image with fewer tiles than the grid: reads stay inside the (exactly sized) buffer.
  s = fullSettings(100, 100, {100, 100}, 8);
  Curves few(2, 1, 8);
  few.constant(0, 0, 0.25f);
  few.constant(1, 0, 0.25f);
  const std::vector<uint16_t> out = runFull(s, greyImage(100, 100, 0.5f), few);
  // The grid for 100 x 100 is 4 x 4 tiles of 28, the image has 2 x 1. Missing tiles must add
  // neither value nor weight: counted as zeros they would pull the result below 0.25.
  EXPECT_EQ(out[0], uint16_t(0.25f * 65535 + 0.5f));
  // Channel 4 above 1 still reads the curve's last entry at most.
  std::vector<float> bright = greyImage(100, 100, 0.0f);
  for (size_t i = 0; i < bright.size(); i += 4) bright[i] = 4.0f;
  s.selectedChannel = 4;
  // Nothing is compared here; the call is made for the reads it does.
  runFull(s, bright, few);
}

}  // namespace

namespace {

// The full-resolution kernel as it was first written, for one RGB16 row layout: every pixel divides
// its position into the tile grid. The kernel that prepares the columns once must match it bit for bit.
void fullResolutionPerPixel(const FullResolutionSettings& s, const uint16_t* src, int64_t srcStride,
                            math::Recti dstRect, const TransferRegion& transfer, uint16_t* dst, int64_t dstStride) {
  const FullTileGrid g = fullTileGrid(s);
  const int32_t hw = std::max(s.histogramWidth, 1);
  const int64_t w = std::max(s.imageSize.x, 1), h = std::max(s.imageSize.y, 1);
  const float invTW = 1.0f / float(g.tileW), invTH = 1.0f / float(g.tileH);
  const bool structure = (s.options & 2) != 0;
  auto curveAt = [&](int32_t tileX, int32_t tileY) -> const float* {
    // data stands at the corner of transfer.rect, so positions in the transfer image are shifted
    // by rect.mins: with 64 entries and a region from x = 128, tile 3 starts at 192 - 128 = 64. A
    // curve that is not completely inside the region gives null, and the tile is skipped.
    const int64_t x = int64_t(tileX) * hw - transfer.rect.mins.x;
    const int64_t y = int64_t(tileY) - transfer.rect.mins.y;
    if (x < 0 || y < 0 || x + hw > transfer.rect.width() || y >= transfer.rect.height()) return nullptr;
    return transfer.data + y * transfer.stride + x;
  };
  for (int32_t y = dstRect.mins.y; y < dstRect.maxs.y; ++y) {
    const uint16_t* inRow = src + int64_t(y - dstRect.mins.y) * srcStride;
    // The product is taken in 64 bits before the division, so large pictures do not overflow. At a
    // third of the original size, row 10 maps to original row 30.
    const int64_t Y = int64_t(y) * s.originalHeight / h;
    const int32_t O = int32_t(Y / g.tileH);
    const float yt = float(Y) * invTH;
    // The whole part comes from an integer division and the fraction from a float product. Both
    // roundings are part of the result; one float division in their place could change the last
    // bit.
    const float ty = float(O) + (yt - std::floor(yt));
    const int32_t row0 = std::min(std::max(O - 1, 0), g.lastY), row1 = std::min(std::max(O + 1, 0), g.lastY);
    for (int32_t x = dstRect.mins.x; x < dstRect.maxs.x; ++x) {
      const uint16_t* p = inRow + int64_t(x - dstRect.mins.x) * 3;
      const float k = 1.0f / 65535.0f;
      const float r = float(p[0]) * k, gg = float(p[1]) * k, b = float(p[2]) * k;
      const float j = selectedChannelValue(s.selectedChannel, r, gg, b);
      const int64_t X = int64_t(x) * s.originalWidth / w;
      const int32_t N = int32_t(X / g.tileW);
      const float xt = float(X) * invTW;
      const float tx = float(N) + (xt - std::floor(xt));
      const float v = float(hw - 1) * j;
      // A level below 0 or above 1 puts both indices on the same end entry. wl may then leave
      // 0..1, but the two weights still add up to 1, so the end entry comes out.
      const int32_t lo = std::clamp(int32_t(std::floor(v)), 0, hw - 1);
      const int32_t hi = std::clamp(int32_t(std::ceil(v)), 0, hw - 1);
      const float wl = float(hi) - v;
      float sw = 0.0f, sum = 0.0f;
      const int32_t col0 = std::min(std::max(N - 1, 0), g.lastX), col1 = std::min(std::max(N + 1, 0), g.lastX);
      for (int32_t row = row0; row <= row1; ++row) {
        const float ay = ty - 0.5f - float(row);
        for (int32_t col = col0; col <= col1; ++col) {
          const float ax = tx - 0.5f - float(col);
          const float d = ax * ax + ay * ay;
          if (!(d < 2.25f)) continue;
          const float* c = curveAt(col, row);
          if (!c) continue;
          const float wt = ((0.65641505f - 0.10530279f * d) * d - 1.3882829f) * d + 1.0f;
          sw += wt;
          sum += wt * (c[hi] * (1.0f - wl) + c[lo] * wl);
        }
      }
      // Without any tile in reach the level passes through, and the structure step below is left
      // out as well.
      const float t = sw > 0.0f ? sum / sw : j;
      float out = t;
      if (structure && sw > 0.0f) {
        // e1 is near 1 for t close to 0, e2 for t close to 1, and both vanish in between. The
        // exponent is therefore the full strength at middle levels and about half of it at the two
        // ends.
        const float e1 = math::fastExp2(-118.300995f * (t * t));
        const float e2 = math::fastExp2(-118.300995f * ((t - 1.0f) * (t - 1.0f)));
        const float pw = (2.0f - e1 - e2) * 0.5f * s.structureStrength;
        // The blended level t is the pivot, and each side is bent within its own range. With t =
        // 0.5 and strength 5, j = 0.25 gives about 0.5^5 * 0.5 = 0.016, and j = 0.75 the mirrored
        // 0.984.
        out = j >= t ? (1.0f - math::fastPow(1.0f - (j - t) / (1.0f - t), pw)) * (1.0f - t) + t
                     : math::fastPow(j / t, pw) * t;
      }
      // Clamped before the cast, since converting a float outside the range of uint16_t is
      // undefined.
      dst[int64_t(y - dstRect.mins.y) * dstStride + (x - dstRect.mins.x)] =
          uint16_t(std::clamp(out * 65535.0f + 0.5f, 0.0f, 65535.0f));
    }
  }
}

TEST(TileTransferFullResolution, GivesThePerPixelResultBitForBit) {
  // A 16-bit picture with texture, full and reduced levels, rectangles at the edges and inside, a
  // transfer region cut to what each rectangle needs.
  const int wo = 900, ho = 600, hw = 64;
  struct Case {
    // The size of the picture being rendered; rect is in its pixels, not in those of the original.
    math::Vec2i level;
    math::Recti rect;
    int options, channel;
  };
  const Case cases[] = {
      {{wo, ho}, math::Recti(math::Vec2i(0, 0), math::Vec2i(256, 256)), 0, 1},
      {{wo, ho}, math::Recti(math::Vec2i(512, 256), math::Vec2i(900, 512)), 2, 1},
      {{wo, ho}, math::Recti(math::Vec2i(768, 512), math::Vec2i(900, 600)), 0, 4},
      {{wo / 3, ho / 3}, math::Recti(math::Vec2i(0, 0), math::Vec2i(300, 200)), 2, 1},
      {{wo, ho}, math::Recti(math::Vec2i(300, 100), math::Vec2i(301, 350)), 0, 2},
  };
  for (const Case& c : cases) {
    FullResolutionSettings s;
    s.originalWidth = wo, s.originalHeight = ho;
    s.tileSizeX = s.tileSizeY = 0.07f;
    s.histogramWidth = hw;
    s.options = c.options;
    s.selectedChannel = c.channel;
    s.imageSize = c.level;
    const FullTileGrid g = fullTileGrid(s);
    Curves curves(g.lastX + 1, g.lastY + 1, hw);
    for (int ty = 0; ty <= g.lastY; ++ty)
      for (int tx = 0; tx <= g.lastX; ++tx)
        for (int i = 0; i < hw; ++i)
          curves.at(tx, ty, i) = std::clamp(float(i) / float(hw - 1) + 0.08f * std::sin(0.9f * float(tx * 3 + ty * 5 + i)), 0.0f, 1.0f);
    const math::Vec2i transferSize(curves.tilesX * hw, curves.tilesY);
    const math::Recti region = fullResolutionInputRect(s, c.rect, transferSize);
    const TransferRegion whole = curves.region();
    // The pointer moves to the corner of region while the stride stays that of the whole image,
    // because the kernel subtracts region.mins when it looks up a tile.
    const TransferRegion cut{whole.data + int64_t(region.mins.y) * whole.stride + region.mins.x, whole.stride, region,
                             transferSize};
    const int w = c.rect.width(), h = c.rect.height();
    std::vector<uint16_t> src(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          src[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(k)] =
              uint16_t((((x + c.rect.mins.x) * 211 + (y + c.rect.mins.y) * 97) * (k + 3) + ((x * y) % 4099)) & 0xFFFF);
    std::vector<uint16_t> want(size_t(w) * size_t(h)), got(want.size());
    fullResolutionPerPixel(s, src.data(), int64_t(w) * 3, c.rect, cut, want.data(), w);
    tileTransferFullResolutionRect(s, FullResolutionInput::Rgb16, src.data(), int64_t(w) * 3, c.rect, cut, got.data(), w);
    EXPECT_EQ(want, got) << c.rect.mins.x << "," << c.rect.mins.y << " level " << c.level.x;
  }
}

TEST(TileTransferFullResolution, EightAndSixteenLanesGiveTheScalarResultForEveryLayout) {
  // Without an eight-lane kernel the comparison below would say nothing about lanes.
  if (!__builtin_cpu_supports("avx2") || math::intrinsicsSupport().kernelLevel() != math::SimdLevel::Avx)
    GTEST_SKIP() << "no eight-lane kernel on this processor";
  // Float pixels include negatives and levels above 1, which leave the curve for channel 4.
  const int wo = 700, ho = 300;
  // 700 is a multiple of neither 16 nor 8: 12 or 4 pixels are left at the end of a row, so the
  // rest after the last whole group is compared too.
  const math::Recti rect(math::Vec2i(0, 0), math::Vec2i(wo, ho));
  std::vector<float> f32(size_t(wo) * ho * 4);
  std::vector<uint16_t> u16(size_t(wo) * ho * 3);
  std::vector<uint8_t> u8(u16.size());
  for (size_t p = 0; p < size_t(wo) * ho; ++p)
    for (size_t k = 0; k < 4; ++k) {
      const float v = 0.5f + 0.5f * std::sin(0.37f * float(p) + 1.9f * float(k)) + 0.01f * float(p % 7);
      f32[p * 4 + k] = p % 41 == 0 ? 3.0f * v : p % 37 == 0 ? -v : v;
      if (k < 3) u16[p * 3 + k] = uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f), u8[p * 3 + k] = uint8_t(u16[p * 3 + k] >> 8);
    }
  // White and black in the last tile: levels at both ends of the last curve in the buffer.
  for (int y = ho - 40; y < ho; ++y)
    for (int x = wo - 64; x < wo; ++x) {
      const size_t p = size_t(y) * wo + size_t(x);
      const float v = (x / 8 + y) % 2 ? 1.0f : 0.0f;
      for (size_t k = 0; k < 3; ++k) f32[p * 4 + k] = v, u16[p * 3 + k] = uint16_t(v * 65535.0f), u8[p * 3 + k] = uint8_t(v * 255.0f);
    }
  struct Layout {
    FullResolutionInput layout;
    const void* pixels;
    int64_t stride;
  };
  const Layout layouts[] = {{FullResolutionInput::Rgb8, u8.data(), int64_t(wo) * 3},
                            {FullResolutionInput::Rgb16, u16.data(), int64_t(wo) * 3},
                            {FullResolutionInput::Rgba32F, f32.data(), int64_t(wo) * 4}};
  math::IntrinsicsSupport& simd = math::intrinsicsSupport();
  // simd refers to shared state, so a copy is kept to undo the limit set for the scalar run.
  const math::IntrinsicsSupport saved = simd;
  for (const Layout& l : layouts)
    for (int options : {0, 2})
      for (int channel : {1, 4})
        // Up to 64 levels the curves are read from registers where the processor has AVX-512, past
        // that by gathers.
        for (int hw : {64, 32, 2, 100}) {
          FullResolutionSettings s;
          s.originalWidth = wo, s.originalHeight = ho;
          // Tiles of 42 pixels put groups of eight across two tile columns; at 32 levels tiles under
          // three pixels wide put them across more.
          s.tileSizeX = s.tileSizeY = hw == 32 ? 0.004f : 0.06f;
          s.histogramWidth = hw;
          s.options = options;
          s.selectedChannel = channel;
          s.imageSize = {wo, ho};
          const FullTileGrid g = fullTileGrid(s);
          Curves curves(g.lastX + 1, g.lastY + 1, hw);
          for (int ty = 0; ty <= g.lastY; ++ty)
            for (int tx = 0; tx <= g.lastX; ++tx)
              for (int i = 0; i < hw; ++i)
                curves.at(tx, ty, i) = std::clamp(float(i) / float(hw - 1) + 0.1f * std::sin(float(tx * 7 + ty * 3 + i)), 0.0f, 1.0f);
          std::vector<uint16_t> scalar(size_t(wo) * ho);
          simd.setLimitLevel(0);
          tileTransferFullResolutionRect(s, l.layout, l.pixels, l.stride, rect, curves.region(), scalar.data(), wo);
          // Restored before the lane runs; under the limit of 0 they would repeat the scalar run
          // and match it trivially.
          simd = saved;
          // Sixteen lanes where the processor has AVX-512, then eight; groups of sixteen run into
          // tile columns 42 pixels wide more often than groups of eight.
          for (int width : {16, 8}) {
            std::vector<uint16_t> lanes(scalar.size());
            // The vector above has the same name as the namespace, but lookup before :: ignores
            // variables, so this still calls the function.
            lanes::limitLaneGroups(width);
            tileTransferFullResolutionRect(s, l.layout, l.pixels, l.stride, rect, curves.region(), lanes.data(), wo);
            // Back to sixteen before the check, so that neither the next scalar run nor a later
            // test works under the limit of eight.
            lanes::limitLaneGroups(16);
            EXPECT_EQ(lanes, scalar) << "layout " << int(l.layout) << " options " << options << " channel " << channel
                                     << " levels " << hw << " lanes " << width;
          }
        }
}

}  // namespace
