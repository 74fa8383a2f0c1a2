// Central monochrome conversion over a 24-megapixel 16-bit RGBA image, one thread, row by row as a
// tile task runs it: default parameters (input only), a full set of stages with all prepared images and a
// film type.

#include "plugin/varnel/filters/CentralConversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace oru::varnel;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Images {
  std::vector<uint16_t> input, denoised, plane;
  std::vector<float> out;
  Images() : input(4 * kWidth), denoised(3 * kWidth), plane(kWidth), out(4 * kWidth) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        input[4 * x + c] = static_cast<uint16_t>((x * 97 + c * 20011) % 65536);
        denoised[3 * x + c] = static_cast<uint16_t>((x * 61 + c * 15013) % 65536);
      }
      input[4 * x + 3] = 65535;
      plane[x] = static_cast<uint16_t>((x * 131) % 65536);
    }
  }
};

std::vector<float> identityCurve() {
  std::vector<float> t(256);
  for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
  return t;
}

// Rows of the image share one synthetic row of data; the coordinates still vary per row.
void run(benchmark::State& state, const CentralConversionParameters& p, bool allSources,
         const ControlPointRecord* records, int n) {
  Images img;
  const std::vector<float> curve = identityCurve();
  const CentralConversion conv(p, kWidth, kHeight, curve.data(), records, n);
  CentralConversionRow row;
  row.input = img.input.data();
  if (allSources) {
    row.denoised = img.denoised.data();
    for (auto& plane : row.planes) plane = img.plane.data();
  }
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) conv.convertRow(row, kWidth, 0, y, img.out.data());
    benchmark::DoNotOptimize(img.out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void BM_CentralConversionDefaults(benchmark::State& state) { run(state, {}, false, nullptr, 0); }

void BM_CentralConversionAllStages(benchmark::State& state) {
  CentralConversionParameters p;
  p.globalBrightness = 10;
  p.loBrightness = 20;
  p.adaptiveBrightness = 30;
  p.globalContrast = 25;
  p.adaptiveWP = 20;
  p.adaptiveBP = 10;
  p.softContrast = 15;
  p.globalStructure = 30;
  p.hiStructure = 20;
  p.fineStructure = 10;
  p.protectShadows = 30;
  p.protectHighlights = 30;
  p.colorFilterHue = 40;
  p.colorFilterStrength = 50;
  p.sensR = 20;
  p.vigStrength = -40;
  p.beStrengthTop = 30;
  run(state, p, true, nullptr, 0);
}

// A film type: its six colour sensitivities on the noise-reduced colour and its curve.
void BM_CentralConversionFilmType(benchmark::State& state) {
  CentralConversionParameters p;
  p.filmTypesSectionEnabled = 1;
  p.sensR = 20;
  p.sensYe = 10;
  p.sensG = -15;
  p.sensCy = 5;
  p.sensB = -30;
  p.sensMg = 12;
  run(state, p, true, nullptr, 0);
}

void BM_CentralConversionEightControlPoints(benchmark::State& state) {
  ControlPointRecord records[8] = {};
  for (int i = 0; i < 8; ++i) {
    records[i].px = 700.0f * i;
    records[i].py = 500.0f * i;
    records[i].scale = 0.01f;
    records[i].offset = 1.0f;
    records[i].first[0] = 0.1f * i;
    records[i].first[2] = 0.5f;
  }
  CentralConversionParameters p;
  p.handleCount = 8;
  run(state, p, true, records, 8);
}

}  // namespace

BENCHMARK(BM_CentralConversionDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CentralConversionAllStages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CentralConversionFilmType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CentralConversionEightControlPoints)->Unit(benchmark::kMillisecond);
