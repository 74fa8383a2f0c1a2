// The local-contrast chain on a 24-megapixel photograph (6000 x 4000): tile histograms, the column
// filters over the histogram image, transfer curves at full resolution, the gradient fix and the
// edge-preserving smoothing, each computed tile by tile as the filter tasks do (256-pixel tiles).

#include "filtering/FilterData.h"
#include "filters/ColumnFilterKernels.h"
#include "filters/ColumnLemming.h"
#include "filters/Gradfix.h"
#include "filters/SSBSmoothing.h"
#include "filters/TileHistogram.h"
#include "filters/TileTransfer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

constexpr int kW = 6000, kH = 4000, kTile = 256;

// A synthetic photograph: smooth gradients with texture, 8 bits per channel.
const std::vector<uint8_t>& photoRgb8() {
  // The pixels are built on the first call and shared afterwards. The benchmarks fetch them before
  // their timing loops, so this work is not measured.
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &v[(size_t(y) * kW + size_t(x)) * 3];
        // Channels wrap at 256 instead of saturating. Red reaches 5999 / 24 + 3999 / 31 = 249 +
        // 129 = 378, stored as 122, so the gradient has a sharp edge where it wraps.
        p[0] = uint8_t((x / 24 + y / 31) & 255);
        p[1] = uint8_t(((x ^ y) >> 3) & 255);
        p[2] = uint8_t((x * 3 + y) >> 6 & 255);
      }
    return v;
  }();
  return px;
}

// The same with fine texture, a few levels either way as in a photograph's grain and detail: about
// every other pixel falls in another bin than the one before, which the smooth pattern hardly does.
const std::vector<uint8_t>& texturedRgb8() {
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v = photoRgb8();
    uint32_t h = 12345u;
    for (uint8_t& c : v) {
      // The generator wraps modulo 2^32 by design, and its fixed seed gives the same texture in
      // each run. Only the top four bits are used, as the low bits of such a generator repeat
      // after short periods.
      h = h * 1664525u + 1013904223u;
      // The shift yields 0 to 15, so the offset is -8 to 7. The sum is taken in int and clamped,
      // since in 8 bits a level of 3 minus 8 would wrap to 251 instead of becoming 0.
      c = uint8_t(std::clamp(int(c) + int(h >> 28) - 8, 0, 255));
    }
    return v;
  }();
  return px;
}

// Visits the tiles row by row on the calling thread, with edge tiles cut to the image. That makes
// 24 x 16 = 384 calls; the last column is 112 pixels wide and the last row 160 high.
template <class F>
void forEachTile(F f) {
  for (int y = 0; y < kH; y += kTile)
    for (int x = 0; x < kW; x += kTile) f(math::Recti(math::Vec2i(x, y), math::Vec2i(std::min(x + kTile, kW), std::min(y + kTile, kH))));
}

FilterData histogramParams() {
  FilterData f;
  const float ts[2] = {0.02f, 0.02f}, lo[2] = {0.005f, 0.005f}, hi[2] = {1, 1};
  f.addParameter("tileSize", 2, ts, lo, hi);
  // This width must equal the literal 64 that BM_TileHistograms uses for its histogram data and
  // output size.
  const float hw = 64, hwLo = 1, hwHi = 512;
  f.addParameter("histogramWidth", 1, &hw, &hwLo, &hwHi);
  const float m = 0, mLo = 0, mHi = 3;
  f.addParameter("rgbMode", 1, &m, &mLo, &mHi, 1);
  const float n = 1, nLo = 0, nHi = 1;
  f.addParameter("applySqrtAndScaleFnc", 1, &n, &nLo, &nHi, 1);
  return f;
}

// Arg 0: the smooth pattern; 1: the textured one.
void BM_TileHistograms(benchmark::State& state) {
  const std::vector<uint8_t>& img = state.range(0) ? texturedRgb8() : photoRgb8();
  const FilterData params = histogramParams();
  DefaultHistogramMetrics metrics;
  const math::Vec2i grid = metrics.tileCount(params, {kW, kH});
  for (auto _ : state) {
    // A fresh accumulator per iteration keeps counts from one pass out of the next. The tiles
    // gather into this one object, so the scatter step has to wait until the tile loop is done.
    LockedTileHistogramData data(new TileHistogramData(grid.x, grid.y, 64, 0));
    forEachTile([&](math::Recti r) {
      // The pointer addresses the tile's first pixel while the stride stays that of the whole
      // image, 18000 bytes. The rectangle tells the gatherer where in the photograph it is.
      const HistogramGatherInput in{&img[(size_t(r.mins.y) * kW + size_t(r.mins.x)) * 3], int64_t(kW) * 3, 3, r};
      gatherTileHistograms(params, metrics, nullptr, {kW, kH}, in, data);
    });
    std::vector<uint8_t> out(size_t(grid.x) * 64 * size_t(grid.y) * 4);
    // The output has one row per row of tiles and 64 RGBA pixels per tile. A 42 x 28 grid gives
    // 2688 x 28 pixels, or 301056 bytes.
    scatterTileHistograms(params, metrics, nullptr, math::Recti(math::Vec2i(grid.x * 64, grid.y)), data,
                          HistogramOutputFormat::RGBA8, out.data(), int64_t(grid.x) * 64 * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TileHistograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The histogram image of the photograph: 42 x 28 tiles of 64 bins.
void BM_ColumnFiltersOnHistogramImage(benchmark::State& state) {
  const int w = 42 * 64, h = 28;
  std::vector<float> src(size_t(w) * h * 4), a(src.size()), b(src.size());
  // Scattered values from 0 to 0.999: the product is taken modulo 1000, so samples 1 and 2 become
  // 0.761 and 0.522.
  for (size_t i = 0; i < src.size(); ++i) src[i] = float((i * 2654435761u) % 1000) / 1000.0f;
  for (auto _ : state) {
    for (int y = 0; y < h; ++y) {
      const float* s = &src[size_t(y) * w * 4];
      // The order matters: the blur fills a from the source row, the scale step goes from a to b,
      // and the divide needs both before it overwrites b.
      columnBlurRow(0, false, 64.0f, 20.0f, s, 0, w, &a[size_t(y) * w * 4], 0, w);
      columnIdentityScaleRow(64.0f, &a[size_t(y) * w * 4], &b[size_t(y) * w * 4], 0, w);
      divideRow(&b[size_t(y) * w * 4], &a[size_t(y) * w * 4], &b[size_t(y) * w * 4], w);
    }
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_ColumnFiltersOnHistogramImage)->Unit(benchmark::kMillisecond);

void BM_ColumnLemming(benchmark::State& state) {
  const int w = 42 * 64, h = 28;
  std::vector<uint8_t> src(size_t(w) * h * 4), dst(src.size());
  // The shift and the cast keep bits 24 to 31 of the product, so neighbouring samples differ
  // widely: samples 1 and 2 are 158 and 60.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t((i * 2654435761u) >> 24);
  const LemmingSettings s = lemmingSettings(64, w, 2, 0, 0, float(state.range(0)));
  for (auto _ : state) {
    lemmingRect(s, src.data(), w * 4, math::Recti(math::Vec2i(w, h)), dst.data(), w * 4, math::Recti(math::Vec2i(w, h)));
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_ColumnLemming)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Lays the curves out one after another, hw entries per tile, so a row of tiles spans tilesX * hw
// floats, the stride the transfer benchmarks pass on. hw must be at least 2, or the division by hw
// - 1 has a zero divisor.
std::vector<float> smoothCurves(int tilesX, int tilesY, int hw) {
  std::vector<float> c(size_t(tilesX) * hw * size_t(tilesY));
  for (int t = 0; t < tilesX * tilesY; ++t)
    for (int i = 0; i < hw; ++i) {
      const float v = float(i) / float(hw - 1);
      // The factor v * (1 - v) vanishes at both ends, so each curve still runs from 0 to 1. The
      // tile index gives a strength of -3 to 3: around v = 0.5, tile 0 bends down to about 0.425
      // and tile 6 up to about 0.575.
      c[size_t(t) * hw + size_t(i)] = std::clamp(v + 0.1f * float(t % 7 - 3) * v * (1 - v), 0.0f, 1.0f);
    }
  return c;
}

void BM_TileTransferFullResolution(benchmark::State& state) {
  const std::vector<uint8_t>& img = photoRgb8();
  FullResolutionSettings s;
  s.options = int32_t(state.range(0));
  s.outputMode = 1;
  s.originalWidth = kW, s.originalHeight = kH;
  s.imageSize = {kW, kH};
  // The grid is derived from the settings, so the sizes must be filled in first. It reports last
  // indices, hence the + 1 for the tile counts that size the curves.
  const FullTileGrid g = fullTileGrid(s);
  const int tx = g.lastX + 1, ty = g.lastY + 1;
  const std::vector<float> curves = smoothCurves(tx, ty, 64);
  const TransferRegion all{curves.data(), int64_t(tx) * 64, math::Recti(math::Vec2i(tx * 64, ty)), {tx * 64, ty}};
  // One tile-sized buffer is reused, so each tile overwrites the one before. The row stride stays
  // kTile, and narrower edge tiles leave the rest of each row untouched.
  std::vector<uint16_t> out(size_t(kTile) * kTile);
  for (auto _ : state) {
    forEachTile([&](math::Recti r) {
      tileTransferFullResolutionRect(s, FullResolutionInput::Rgb8, &img[(size_t(r.mins.y) * kW + size_t(r.mins.x)) * 3],
                                     int64_t(kW) * 3, r, all, out.data(), kTile);
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TileTransferFullResolution)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_TileTransfer(benchmark::State& state) {
  const std::vector<uint8_t>& img = photoRgb8();
  TileTransferSettings s;
  s.transferMode = int32_t(state.range(0));
  s.outputMode = 1;
  const math::Vec2i ts = transferTileSize({kW, kH}, 0.02f, 0.02f);
  s.tileW = float(ts.x), s.tileH = float(ts.y);
  // Rounded up so that a partial tile at the edge has a curve too. A tile width of 143, for
  // example, would give (6000 + 142) / 143 = 42 columns.
  const int tx = (kW + ts.x - 1) / ts.x, ty = (kH + ts.y - 1) / ts.y;
  const std::vector<float> curves = smoothCurves(tx, ty, 64);
  const TransferRegion all{curves.data(), int64_t(tx) * 64, math::Recti(math::Vec2i(tx * 64, ty)), {tx * 64, ty}};
  std::vector<float> in(size_t(kTile) * kTile * 4), out(size_t(kTile) * kTile);
  for (auto _ : state) {
    // Converting bytes to floats is inside the timed loop and counts towards the result. The loop
    // fills three of four channels; the fourth keeps the zero from the vector's construction.
    forEachTile([&](math::Recti r) {
      // The framework hands the task float views of its tile.
      for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
          for (int c = 0; c < 3; ++c)
            in[(size_t(y) * r.width() + size_t(x)) * 4 + size_t(c)] =
                float(img[(size_t(y + r.mins.y) * kW + size_t(x + r.mins.x)) * 3 + size_t(c)]) / 255.0f;
      // Both strides follow the tile's own width here, unlike the fixed stride in the
      // full-resolution benchmark. A 112-pixel edge tile is packed with 448 floats per input row.
      tileTransferRect(s, in.data(), int64_t(r.width()) * 4, r, all, out.data(), r.width());
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TileTransfer)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Gradfix(benchmark::State& state) {
  const std::vector<uint8_t>& img = photoRgb8();
  GradfixSettings s;
  s.modifierMode = int32_t(state.range(0));
  s.deltaT = 3.0f;
  s.timesteps = 2;
  s.resultWidth = kW;
  s.originalWidth = float(kW);
  const int margin = gradfixMargin(s.deltaT, float(s.timesteps));
  // Kept outside the loops so that their capacity survives from tile to tile; a smaller edge tile
  // shrinks the size without releasing memory.
  std::vector<float> l, u;
  for (auto _ : state) {
    forEachTile([&](math::Recti r) {
      // The solver works on an input rectangle derived from the tile, the time step and the step
      // count. The copy below indexes the photograph with it directly, so it must lie within the
      // image.
      const math::Recti a = gradfixInputRect(s.deltaT, float(s.timesteps), {kW, kH}, r);
      const int n = a.width(), m = a.height();
      l.resize(size_t(n) * m);
      u.resize(l.size());
      for (int y = 0; y < m; ++y)
        for (int x = 0; x < n; ++x) {
          const uint8_t* p = &img[(size_t(y + a.mins.y) * kW + size_t(x + a.mins.x)) * 3];
          // The luma weights add up to 1, so white maps to 1.0. Both planes are refilled for each
          // tile, so no solve starts from values left by an earlier one.
          l[size_t(y) * n + size_t(x)] = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
          u[size_t(y) * n + size_t(x)] = float(p[1]) / 255.0f;
        }
      gradfixSolve(s, l.data(), u.data(), n, m);
      benchmark::DoNotOptimize(u.data());
    });
  }
  state.counters["margin"] = margin;
  // Only photograph pixels are counted. Work on input areas that overlap between tiles shows up as
  // a lower rate, not as more items.
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_Gradfix)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SSBSmoothing(benchmark::State& state) {
  const std::vector<uint8_t>& img = photoRgb8();
  const bool simd = state.range(0) != 0;
  std::vector<uint16_t> out(size_t(kTile) * kTile * 3);
  for (auto _ : state) {
    forEachTile([&](math::Recti r) {
      // The input rectangle depends on the variant, so the same flag must choose both it and the
      // compute function. The source pointer below starts at this rectangle's corner, not at the
      // tile's.
      const math::Recti in = ssbInputRect(simd, {kW, kH}, r);
      const SsbSource src{&img[(size_t(in.mins.y) * kW + size_t(in.mins.x)) * 3], int64_t(kW) * 3, in, SsbInput::Rgb8};
      if (simd)
        ssbComputeSimd(src, {kW, kH}, r, out.data(), int64_t(r.width()) * 3);
      else
        ssbComputeScalar(src, {kW, kH}, r, out.data(), int64_t(r.width()) * 3);
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_SSBSmoothing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
