/*
 * Checks the histogram code below the filter: grid metrics, gathering of input tiles into shared
 * tile data, scattering of the finished bins into an output buffer, and the processor-specific
 * counting loops. Histogrammer ties the steps together: it derives grid and width from the
 * parameters, gathers an image piece by piece, then scatters the whole grid at once. Scattering
 * takes the histograms out of the data, so all gathering must be done first and a second scatter
 * needs a fresh object. Expected values come from hand counts or from double-precision loops.
 * Tests that limit the processor level change shared settings and must put them back.
 */
#include "filters/TileHistogram.h"

#include "PhotoPixels.h"

#include "filtering/FilterData.h"
#include "filters/SixteenLanes.h"
#include "math/IntrinsicsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

// The values under test are declared as the parameters' defaults, so no later set call is needed.
// The bounds are part of the declaration: tile sizes from 0.005 to 1, widths from 1 to 512, modes
// 0 to 3.
FilterData histogramParams(float tile, int w, int rgbMode, bool normalise) {
  FilterData f;
  const float ts[2] = {tile, tile}, tsLo[2] = {0.005f, 0.005f}, tsHi[2] = {1, 1};
  f.addParameter("tileSize", 2, ts, tsLo, tsHi);
  const float hw = float(w), hwLo = 1, hwHi = 512;
  f.addParameter("histogramWidth", 1, &hw, &hwLo, &hwHi);
  const float m = float(rgbMode), mLo = 0, mHi = 3;
  f.addParameter("rgbMode", 1, &m, &mLo, &mHi, 1);
  const float n = normalise ? 1.0f : 0.0f, nLo = 0, nHi = 1;
  f.addParameter("applySqrtAndScaleFnc", 1, &n, &nLo, &nHi, 1);
  return f;
}

// An RGBA8 image with its own pixels.
struct Rgba8Image {
  int w, h;
  std::vector<uint8_t> px;
  Rgba8Image(int w_, int h_, uint8_t v = 0) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, v) {}
  // Pixels are packed row by row with no padding, so a row is w * 4 bytes, the stride the tests
  // pass on. Coordinates are not checked against the image size.
  uint8_t* at(int x, int y) { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
  void fill(uint8_t r, uint8_t g, uint8_t b) {
    // The fourth byte keeps its value from construction.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y)[0] = r, at(x, y)[1] = g, at(x, y)[2] = b;
  }
};

// The order of the members matters, because they are initialised in order of declaration: grid
// reads params, metrics and size, w reads params and metrics, and data needs both grid and w.
struct Histogrammer {
  FilterData params;
  DefaultHistogramMetrics metrics;
  math::Vec2i size;
  math::Vec2i grid;
  int w;
  LockedTileHistogramData data;

  Histogrammer(const FilterData& p, math::Vec2i imageSize)
      : params(p),
        size(imageSize),
        grid(metrics.tileCount(params, size)),
        w(metrics.histogramWidth(params)),
        data(new TileHistogramData(grid.x, grid.y, w, int(params.parameterValues("rgbMode")[0]))) {}

  // Gathers the image in input tiles of tw x th pixels.
  void gather(Rgba8Image& img, int tw, int th) {
    for (int y = 0; y < img.h; y += th)
      for (int x = 0; x < img.w; x += tw) {
        // Input tiles at the right and lower edges are cut to the image. The rectangle stays in
        // image coordinates, because the grid tile of a pixel depends on its place in the whole
        // image.
        const math::Recti r(math::Vec2i(x, y), math::Vec2i(std::min(x + tw, img.w), std::min(y + th, img.h)));
        // The pointer addresses the first pixel of the rectangle, not of the image, while the
        // stride is still that of a full image row.
        const HistogramGatherInput in{img.at(x, y), int64_t(img.w) * 4, 4, r};
        gatherTileHistograms(params, metrics, nullptr, size, in, data);
      }
  }

  template <class T>
  std::vector<T> scatter(HistogramOutputFormat format, int channels) {
    const int outW = grid.x * w;
    // The buffer starts out as 77 everywhere, so a value that scattering did not write can be told
    // from a written zero.
    std::vector<T> out(size_t(outW) * size_t(grid.y) * size_t(channels), T(77));
    // The rectangle covers the complete output. The row stride is given in channel values of type
    // T, not in bytes.
    scatterTileHistograms(params, metrics, nullptr, math::Recti(math::Vec2i(outW, grid.y)), data, format, out.data(),
                          int64_t(outW) * channels);
    return out;
  }
};

TEST(TileHistogramMetrics, GridFromDiagonal) {
  struct Case {
    int w, h;
    float tile;
    int tileSize, columns, rows;
  };
  // The tile side is the diagonal times the parameter, cut to whole pixels but at least 1: for
  // 6000 x 4000 the diagonal is 7211.1, times 0.02 gives 144. Column and row counts round up, 6000
  // / 144 = 41.7 to 42, so a cut tile at the edge still counts. For 1 x 1 the product is 0.03 and
  // the minimum applies.
  const Case cases[] = {{1, 1, 0.02f, 1, 1, 1},          {6000, 4000, 0.02f, 144, 42, 28},
                        {6000, 4000, 0.005f, 36, 167, 112}, {4000, 3000, 0.05f, 250, 16, 12},
                        {300, 400, 1.0f, 500, 1, 1}};
  for (const Case& c : cases) {
    const FilterData p = histogramParams(c.tile, 64, 0, true);
    DefaultHistogramMetrics m;
    const math::Vec2i ts = m.tileSizeInPixels(p, {c.w, c.h});
    EXPECT_EQ(ts.x, c.tileSize) << c.w << "x" << c.h << " @" << c.tile;
    EXPECT_EQ(ts.y, c.tileSize);
    const math::Vec2i n = m.tileCount(p, {c.w, c.h});
    EXPECT_EQ(n.x, c.columns);
    EXPECT_EQ(n.y, c.rows);
  }
  // Rectangular tiles from different components.
  EXPECT_EQ(histogramTileSizeInPixels({3000, 4000}, {0.1f, 0.02f}).x, 500);
  // Both components scale the same diagonal, here 5000, and not the image's own width or height:
  // 0.1 gives 500 and 0.02 gives 100.
  EXPECT_EQ(histogramTileSizeInPixels({3000, 4000}, {0.1f, 0.02f}).y, 100);
  // The index rounds down, also below zero: -1 / 10 in plain integer division would give 0 and put
  // a pixel left of the image into the first column.
  EXPECT_EQ(histogramTileIndex({10, 10}, {-1, 25}).x, -1);
}

TEST(TileHistogramMetrics, DeclaredParametersAndImageSize) {
  FilterData f;
  declareTileHistogramParameters(f);
  EXPECT_EQ(f.sourceCount(), 1u);
  EXPECT_EQ(f.getParameterCount(), 4);
  EXPECT_FLOAT_EQ(f.parameterValues("tileSize")[1], 0.02f);
  EXPECT_FLOAT_EQ(f.parameterValues("applySqrtAndScaleFnc")[0], 1.0f);
  DefaultHistogramMetrics m;
  // With the declared defaults this is 42 columns of 64 bins, 2688 pixels, by 28 rows.
  EXPECT_EQ(tileHistogramImageSize(f, m, {6000, 4000}), math::Vec2i(2688, 28));
  EXPECT_EQ(tileHistogramImageSize(f, m, {1, 1}), math::Vec2i(64, 1));
  // The created data belongs to the caller, hence the unique_ptr.
  std::unique_ptr<TileHistogramData> d(createTileHistogramData(f, m, {6000, 4000}));
  EXPECT_EQ(d->columns(), 42);
  EXPECT_EQ(d->rows(), 28);
  EXPECT_EQ(d->histogramWidth(), 64);
}

TEST(TileHistogramMetrics, RequiredInputRect) {
  // Output x from 64 to 192 covers the strips of columns 1 and 2, and y from 1 to 3 covers grid
  // rows 1 and 2. Times 144 that is input from 144 to 432 both ways.
  const math::Recti r = histogramRequiredInputRect(math::Recti(math::Vec2i(64, 1), math::Vec2i(192, 3)),
                                                   {6000, 4000}, {144, 144}, 64);
  EXPECT_EQ(r, math::Recti(math::Vec2i(144, 144), math::Vec2i(432, 432)));
  // The last two columns, 40 and 41, would reach from 5760 to 42 * 144 = 6048, and row 27 from
  // 3888 to 4032. Both ends are cut to the image.
  const math::Recti edge = histogramRequiredInputRect(math::Recti(math::Vec2i(2560, 27), math::Vec2i(2688, 28)),
                                                      {6000, 4000}, {144, 144}, 64);
  EXPECT_EQ(edge, math::Recti(math::Vec2i(5760, 3888), math::Vec2i(6000, 4000)));
}

TEST(TileHistogram, BlackAndWhiteLandInEndBins) {
  Rgba8Image img(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) img.at(x, y)[0] = img.at(x, y)[1] = img.at(x, y)[2] = 255;
  // Tiles of 10 pixels (diagonal 22.36 * 0.45): the left tile black, the right one white.
  Histogrammer h(histogramParams(0.45f, 64, 0, false), {20, 10});
  ASSERT_EQ(h.grid, math::Vec2i(2, 1));
  h.gather(img, 20, 10);
  const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::RGBA32, 4);
  EXPECT_EQ(out[0], 100u);
  EXPECT_EQ(out[3], 0u);
  // White is at 255 * 64 / 256 = 63.75. Bin 63 takes the quarter share and also the three quarters
  // meant for a bin 64 that does not exist, so all 100 pixels land here and none in bin 62.
  EXPECT_EQ(out[(64 + 63) * 4], 100u);
  EXPECT_EQ(out[(64 + 62) * 4], 0u);
  // Taken out once scattered.
  EXPECT_FALSE(h.data.lockForReading()->touched({0, 0}));
}

TEST(TileHistogram, NormalisedOutputs) {
  Rgba8Image img(16, 16);
  // Of the 256 pixels, 12 * 16 = 192 are black and 64 are grey 128. The diagonal of 22.6 gives one
  // grid tile of 22 pixels that holds them all.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) img.at(x, y)[0] = img.at(x, y)[1] = img.at(x, y)[2] = uint8_t(x < 12 ? 0 : 128);
  {
    Histogrammer h(histogramParams(1.0f, 64, 0, true), {16, 16});
    h.gather(img, 16, 16);
    const std::vector<uint8_t> out = h.scatter<uint8_t>(HistogramOutputFormat::RGBA8, 4);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[3], 0);
    // Normalised output starts at 1, so an empty bin of a counted tile differs from a pixel that
    // was left at zero.
    EXPECT_EQ(out[5 * 4], 1);  // an empty bin
    // sqrt(64 / 192) of the full scale for the bin of grey 128 (position 32).
    EXPECT_EQ(out[32 * 4], uint8_t(std::sqrt(64.0f / 192.0f) * 254.0f + 1.0f + 0.5f));
  }
  {
    // A new object is needed because the first scatter emptied the data.
    Histogrammer h(histogramParams(1.0f, 64, 0, true), {16, 16});
    h.gather(img, 16, 16);
    const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::Red32, 1);
    // The fullest bin reaches full scale, which for this format is 2^32 - 1.
    EXPECT_EQ(out[0], 4294967295u);
  }
}

TEST(TileHistogram, RgbModesPlaceChannels) {
  Rgba8Image img(8, 8);
  img.fill(1, 200, 3);
  {
    // With 256 bins a byte value is its own bin, so the 64 pixels are found whole at 1, 200 and 3,
    // each in the output channel of its colour.
    Histogrammer h(histogramParams(1.0f, 256, 1, false), {8, 8});
    h.gather(img, 8, 8);
    const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::RGBA32, 4);
    EXPECT_EQ(out[1 * 4 + 0], 64u);
    EXPECT_EQ(out[200 * 4 + 1], 64u);
    EXPECT_EQ(out[3 * 4 + 2], 64u);
    EXPECT_EQ(out[3 * 4 + 3], 0u);
  }
  {
    // A value of 1 at W = 128 splits evenly between bins 0 and 1; ties go to the even neighbour.
    Rgba8Image five(5, 1);
    // Byte 1 sits at 1 * 128 / 256 = 0.5. Five pixels leave 2.5 in both bins, which rounds to the
    // even 2; the seven below leave 3.5, which rounds to 4. Rounding halves up would give 3 in the
    // first case, so the two together pin the rule.
    five.fill(1, 1, 1);
    Histogrammer h(histogramParams(1.0f, 128, 1, false), {5, 1});
    h.gather(five, 5, 1);
    const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::RGBA32, 4);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[4], 2u);
    Rgba8Image seven(7, 1);
    seven.fill(1, 1, 1);
    Histogrammer h7(histogramParams(1.0f, 128, 1, false), {7, 1});
    h7.gather(seven, 7, 1);
    EXPECT_EQ(h7.scatter<uint32_t>(HistogramOutputFormat::RGBA32, 4)[0], 4u);
  }
  {
    Rgba8Image grey(10, 10);
    grey.fill(90, 90, 90);
    Histogrammer h(histogramParams(1.0f, 64, 2, false), {10, 10});
    h.gather(grey, 10, 10);
    const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::RGBA32, 4);
    // Cb and Cr of grey sit at 31.5.
    EXPECT_NEAR(double(out[31 * 4 + 1]), 50.0, 1.0);
    EXPECT_NEAR(double(out[32 * 4 + 1]), 50.0, 1.0);
    EXPECT_NEAR(double(out[31 * 4 + 2]), 50.0, 1.0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[size_t(i) * 4 + 3], 0u);
  }
}

// Straightforward count of the luminance histograms of every grid tile.
std::vector<double> referenceHistograms(Rgba8Image& img, int tileSize, int w, int columns, int rows) {
  std::vector<double> bins(size_t(columns) * size_t(rows) * size_t(w), 0.0);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const uint8_t* p = img.at(x, y);
      const double pos = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * w / 256.0;
      const int i = int(std::floor(pos));
      // Grid tiles follow each other row by row with w bins each. A one-channel scatter output has
      // the same order, since its rows are columns * w wide, so the tests can compare both index
      // by index.
      const size_t base = (size_t(y / tileSize) * size_t(columns) + size_t(x / tileSize)) * size_t(w);
      bins[base + size_t(i)] += 1.0 - (pos - i);
      bins[base + size_t(std::min(i + 1, w - 1))] += pos - i;
    }
  return bins;
}

TEST(TileHistogram, AnyInputTilingGivesTheReferenceCounts) {
  Rgba8Image img(123, 77);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      img.at(x, y)[0] = uint8_t((x * 7 + y * 3) % 256);
      img.at(x, y)[1] = uint8_t((x * x + y) % 256);
      img.at(x, y)[2] = uint8_t((y * 11) % 256);
    }
  const FilterData p = histogramParams(0.1f, 32, 0, false);
  DefaultHistogramMetrics m;
  const int ts = m.tileSizeInPixels(p, {123, 77}).x;
  const math::Vec2i grid = m.tileCount(p, {123, 77});
  // The diagonal 145.1 times 0.1 is 14.5, cut to 14, which makes a grid of 9 x 6.
  ASSERT_EQ(ts, 14);
  const std::vector<double> ref = referenceHistograms(img, ts, 32, grid.x, grid.y);
  // The three tilings are the whole image at once, pieces smaller than a grid tile, and pieces
  // that span several grid tiles.
  for (math::Vec2i tiling : {math::Vec2i(123, 77), math::Vec2i(9, 11), math::Vec2i(40, 64)}) {
    Histogrammer h(p, {123, 77});
    h.gather(img, tiling.x, tiling.y);
    const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::Red32, 1);
    ASSERT_EQ(out.size(), ref.size());
    // Scattered counts are whole numbers while the reference keeps fractions, hence the half. The
    // extra thousandth covers float sums against double ones.
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(double(out[i]), ref[i], 0.5 + 1e-3) << i;
  }
}

TEST(TileHistogram, ConcurrentGathersSumEveryTileOnce) {
  Rgba8Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) img.at(x, y)[0] = img.at(x, y)[1] = img.at(x, y)[2] = uint8_t(x * 4);
  // The grid tiles are 18 pixels (90.5 * 0.2) while a thread has a band of 16 rows. The first grid
  // row so takes rows 0 to 15 from one thread and 16 and 17 from the next, and several threads add
  // to the same histograms.
  Histogrammer h(histogramParams(0.2f, 16, 0, false), {64, 64});
  std::vector<std::thread> threads;
  for (int part = 0; part < 4; ++part)
    threads.emplace_back([&, part] {
      for (int y = part * 16; y < part * 16 + 16; y += 8)
        for (int x = 0; x < 64; x += 5) {
          const math::Recti r(math::Vec2i(x, y), math::Vec2i(std::min(x + 5, 64), y + 8));
          gatherTileHistograms(h.params, h.metrics, nullptr, h.size, {img.at(x, y), 64 * 4, 4, r}, h.data);
        }
    });
  for (auto& t : threads) t.join();
  // Once the threads are done, no access to the shared data may remain open.
  EXPECT_EQ(h.data.openAccesses(), 0);
  const std::vector<uint32_t> out = h.scatter<uint32_t>(HistogramOutputFormat::Red32, 1);
  const std::vector<double> ref = referenceHistograms(img, 18, 16, h.grid.x, h.grid.y);
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(double(out[i]), ref[i], 0.5 + 1e-3) << i;
}

TEST(TileHistogram, InputTilesInAnyOrderGiveTheSameBinsToTheBit) {
  // Small input tiles put many fractional parts into every grid tile; the normalised 32-bit output
  // keeps every bit of the float sums. Workers finish tiles in any order.
  Rgba8Image img(123, 77);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      img.at(x, y)[0] = uint8_t((x * 37 + y * 101) % 256);
      img.at(x, y)[1] = uint8_t((x * x + 3 * y) % 256);
      img.at(x, y)[2] = uint8_t((y * 11 + x) % 256);
    }
  std::vector<math::Recti> tiles;
  for (int y = 0; y < img.h; y += 3)
    for (int x = 0; x < img.w; x += 5)
      tiles.emplace_back(math::Vec2i(x, y), math::Vec2i(std::min(x + 5, img.w), std::min(y + 3, img.h)));
  // Each order gets its own data. Float addition depends on the order of its terms, so plain
  // running sums could differ in the last bits between the two passes; the 650 tiles of 5 x 3
  // pixels give that many chances to show.
  auto binsInOrder = [&](bool reversed) {
    Histogrammer h(histogramParams(0.1f, 32, 0, true), {img.w, img.h});
    for (size_t i = 0; i < tiles.size(); ++i) {
      const math::Recti& r = tiles[reversed ? tiles.size() - 1 - i : i];
      gatherTileHistograms(h.params, h.metrics, nullptr, h.size,
                           {img.at(r.mins.x, r.mins.y), int64_t(img.w) * 4, 4, r}, h.data);
    }
    return h.scatter<uint32_t>(HistogramOutputFormat::Red32, 1);
  };
  EXPECT_EQ(binsInOrder(false), binsInOrder(true));
}

TEST(TileHistogram, RgbModeThreeWithoutCalculatorWritesNothing) {
  Rgba8Image img(4, 4, 100);
  // Mode 3 relies on a calculator, and Histogrammer passes nullptr. Gathering must then leave the
  // tile untouched, and scattering must leave the buffer as it was, at 77.
  Histogrammer h(histogramParams(1.0f, 8, 3, true), {4, 4});
  h.gather(img, 4, 4);
  EXPECT_FALSE(h.data.lockForReading()->touched({0, 0}));
  const std::vector<uint8_t> out = h.scatter<uint8_t>(HistogramOutputFormat::RGBA8, 4);
  for (uint8_t v : out) ASSERT_EQ(v, 77);
}

}  // namespace

namespace {

// The eight-lane luminance path against the pixel-by-pixel one: the same bins to the bit, for 3 and
// 4 bytes a pixel, rows whose length and start are not multiples of eight, black and white among
// textured levels, smooth rows where runs of pixels share a bin and step to the next one, and curve
// widths where the top bin takes both shares.
TEST(TileHistogram, EightLanesGiveThePixelByPixelLuminanceBins) {
  if (!__builtin_cpu_supports("avx2") || math::intrinsicsSupport().kernelLevel() != math::SimdLevel::Avx)
    GTEST_SKIP() << "no eight-lane kernel on this processor";
  const int width = 61, height = 9;
  std::vector<uint8_t> textured(size_t(width) * height * 4), smooth(textured.size());
  // The buffer has four bytes per pixel, so the runs with three bytes per pixel read only its
  // first part.
  for (size_t i = 0; i < textured.size(); ++i) textured[i] = uint8_t((i * 37 + i / 5 * 11) % 256);
  // At four bytes a pixel this makes pixel 0 white and pixel 10 black, which falls within the
  // second group of eight.
  for (int k = 0; k < 4; ++k) textured[size_t(k)] = 255, textured[size_t(40 + k)] = 0;
  for (size_t i = 0; i < smooth.size(); ++i) {
    const size_t pixel = i / 4, x = pixel % size_t(width), y = pixel / size_t(width);
    // The first row is white throughout. Below it the level rises by 3 a pixel, which at 64 bins
    // is 0.75 of a bin, so neighbours stay in one bin or move to the next.
    smooth[i] = y == 0 ? 255 : uint8_t(std::min<size_t>(255, x * 3 + y * 20 + i % 4));
  }
  math::IntrinsicsSupport& simd = math::intrinsicsSupport();
  // The settings object is shared, so a copy is kept to restore it after each limited run.
  const math::IntrinsicsSupport saved = simd;
  for (const std::vector<uint8_t>* pattern : {&textured, &smooth})
  for (int bpp : {3, 4})
    for (int w : {64, 7, 1})
      for (const math::Recti& rect : {math::Recti(math::Vec2i(0, 0), math::Vec2i(width, height)),
                                      math::Recti(math::Vec2i(3, 2), math::Vec2i(50, 9))}) {
        Histograms lanes(1, std::vector<float>(size_t(w), 0.0f)), scalar = lanes;
        const int64_t stride = int64_t(width) * bpp;
        accumulateHistograms(0, w, pattern->data(), stride, bpp, rect, lanes);
        // The limit applies only to the second count. Without restoring it right afterwards, the
        // next round would compare the pixel-by-pixel path with itself.
        simd.setLimitLevel(0);
        accumulateHistograms(0, w, pattern->data(), stride, bpp, rect, scalar);
        simd = saved;
        // Comparing bit patterns is stricter than comparing floats, where 0 and -0 are equal.
        for (int i = 0; i < w; ++i)
          EXPECT_EQ(std::bit_cast<uint32_t>(lanes[0][size_t(i)]), std::bit_cast<uint32_t>(scalar[0][size_t(i)]))
              << (pattern == &smooth ? "smooth" : "textured") << " bytes " << bpp << " width " << w << " bin " << i
              << " from x " << rect.mins.x;
      }
  // 16-bit RGB is counted as the 8-bit values it stands for (v / 257): the low parts, up to 256,
  // never move a value to the next byte, in lanes or pixel by pixel.
  for (const std::vector<uint8_t>* pattern : {&textured, &smooth}) {
    std::vector<uint8_t> rgb8(size_t(width) * height * 3);
    std::vector<uint16_t> rgb16(rgb8.size());
    for (size_t i = 0; i < rgb8.size(); ++i) {
      // Skips the fourth byte of each source pixel: index 7 is channel 1 of pixel 2 and reads byte
      // 2 * 4 + 1 = 9.
      rgb8[i] = (*pattern)[i / 3 * 4 + i % 3];
      rgb16[i] = uint16_t(rgb8[i] * 257 + (rgb8[i] == 255 ? 0 : i % 257));
    }
    for (int w : {64, 7}) {
      const math::Recti rect(math::Vec2i(3, 2), math::Vec2i(50, 9));
      Histograms bytes(1, std::vector<float>(size_t(w), 0.0f)), lanes = bytes, eight = bytes, scalar = bytes;
      accumulateHistograms(0, w, rgb8.data(), int64_t(width) * 3, 3, rect, bytes);
      const auto* words = reinterpret_cast<const uint8_t*>(rgb16.data());
      // The widest lanes the processor has (sixteen with AVX-512), eight, and pixel by pixel.
      accumulateHistograms(0, w, words, int64_t(width) * 6, 6, rect, lanes);
      filtering::lanes::limitLaneGroups(8);
      accumulateHistograms(0, w, words, int64_t(width) * 6, 6, rect, eight);
      // The group limit is lifted again before the processor level is lowered, so the next width
      // starts with the widest lanes once more.
      filtering::lanes::limitLaneGroups(16);
      simd.setLimitLevel(0);
      accumulateHistograms(0, w, words, int64_t(width) * 6, 6, rect, scalar);
      simd = saved;
      for (int i = 0; i < w; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(bytes[0][size_t(i)]), std::bit_cast<uint32_t>(lanes[0][size_t(i)])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(bytes[0][size_t(i)]), std::bit_cast<uint32_t>(eight[0][size_t(i)])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(bytes[0][size_t(i)]), std::bit_cast<uint32_t>(scalar[0][size_t(i)])) << i;
      }
    }
  }
}

// Luminance bins are sums taken without rounding on the way: on a photograph, counted in input tiles
// as the filter does, each bin is within a float step (and the rounding of each pixel's share to 2^-24)
// of the sum of the pixels' shares in double precision, for tiles of many pixels and of few, 16-bit
// pixels as their bytes, and every processor path.
TEST(TileHistogram, LuminanceBinsOfAPhotographAreTheirPixelsExactSums) {
  math::Vec2i size;
  const std::vector<uint8_t> rgb8 = test_photos::rgb8("Kite.jpg", size);
  // Stops the test here if the photograph gave no pixels, since size and all later steps depend on
  // it.
  ASSERT_FALSE(rgb8.empty());
  std::vector<uint16_t> rgb16(rgb8.size());
  for (size_t i = 0; i < rgb8.size(); ++i) rgb16[i] = uint16_t(rgb8[i] * 257 + (rgb8[i] == 255 ? 0 : i % 257));
  math::IntrinsicsSupport& simd = math::intrinsicsSupport();
  const math::IntrinsicsSupport saved = simd;
  for (float tile : {0.02f, 0.167f})
    for (int bytes : {3, 6})
      for (bool lanes : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "tile " << tile << " bytes " << bytes << " lanes " << lanes);
        const FilterData params = histogramParams(tile, 64, 0, false);
        DefaultHistogramMetrics metrics;
        const math::Vec2i grid = metrics.tileCount(params, size);
        const math::Vec2i ts = metrics.tileSizeInPixels(params, size);
        LockedTileHistogramData data(new TileHistogramData(grid.x, grid.y, 64, 0));
        if (!lanes) simd.setLimitLevel(0);
        const uint8_t* pixels = bytes == 3 ? rgb8.data() : reinterpret_cast<const uint8_t*>(rgb16.data());
        for (int y = 0; y < size.y; y += 256)
          for (int x = 0; x < size.x; x += 256) {
            const math::Recti r(math::Vec2i(x, y), math::Vec2i(std::min(x + 256, size.x), std::min(y + 256, size.y)));
            const int64_t stride = int64_t(size.x) * bytes;
            // The start pointer is moved to the input tile's first pixel, y rows down and x pixels
            // across, and the stride remains that of the full image.
            const HistogramGatherInput in{pixels + y * stride + int64_t(x) * bytes, stride, bytes, r};
            gatherTileHistograms(params, metrics, nullptr, size, in, data);
          }
        // Restored before the checks, so a failing assertion that leaves the test early does not
        // leave later tests limited.
        simd = saved;
        std::vector<double> exact(size_t(grid.x) * size_t(grid.y) * 64, 0.0);
        for (int y = 0; y < size.y; ++y)
          for (int x = 0; x < size.x; ++x) {
            const uint8_t* p = &rgb8[(size_t(y) * size_t(size.x) + size_t(x)) * 3];
            // The position is computed in float on purpose of comparison: only the summing is done
            // in double, so a difference shows an error in the sums and not in the luminance. The
            // factor 0.25 is 64 bins / 256 levels.
            const float pos = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) * 0.25f;
            const int i = std::clamp(int(std::floor(pos)), 0, 63);
            const double f = double(pos - float(i));
            double* bins = &exact[(size_t(y / ts.y) * size_t(grid.x) + size_t(x / ts.x)) * 64];
            bins[i] += 1.0 - f;
            bins[std::min(i + 1, 63)] += f;
          }
        // Write access is needed because the lookup below may create a histogram.
        util::SharedPtr<TileHistogramData> locked = data.lockForWriting();
        for (int r = 0; r < grid.y; ++r)
          for (int c = 0; c < grid.x; ++c) {
            const Histograms& h = locked->getOrCreate({c, r}, 1);
            // Tiles at the right and lower edges hold fewer pixels, which tightens their
            // tolerance.
            const double pixels = double(std::min(ts.x, size.x - c * ts.x)) * double(std::min(ts.y, size.y - r * ts.y));
            for (int j = 0; j < 64; ++j) {
              const double want = exact[(size_t(r) * size_t(grid.x) + size_t(c)) * 64 + size_t(j)];
              // One float step for each input tile's part merged, and half a share step per pixel.
              const double slack = 4.0 * std::ldexp(std::max(want, 1.0), -23) + pixels * std::ldexp(1.0, -25);
              ASSERT_NEAR(double(h[0][size_t(j)]), want, slack) << "grid tile " << c << "," << r << " bin " << j;
            }
          }
      }
}

}  // namespace
