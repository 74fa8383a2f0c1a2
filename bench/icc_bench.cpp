#include "icc/ColorCube.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// The colour-management cube: 32 points per axis, filled with a non-trivial mapping.
oru::icc::ColorCube& cube() {
  static oru::icc::ColorCube c = [] {
    oru::icc::ColorCube cube(32, 32, 32);
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j)
        for (int k = 0; k < 32; ++k)
          cube.at(i, j, k) = {float(k) / 31.0f, float(i) / 31.0f * 0.9f, float(j) / 31.0f};
    return cube;
  }();
  return c;
}

// Channel values over the whole range of the type, as smooth gradients with a little noise, so that
// neighbouring pixels fall in nearby cells as in a photograph.
template <class T>
T spread(uint32_t h) {
  const uint32_t v = h % 65536;
  if constexpr (std::is_same_v<T, float>) return float(v) / 65535.0f;
  else return T(v * std::numeric_limits<T>::max() / 65535);
}

// Arguments: channels, then 0 for the best kernel or 1 for the scalar one. The counter s_per_pixel
// is the figure to compare (in seconds: "18n" is 18 ns).
template <class T>
void BM_ApplyToLine(benchmark::State& state) {
  const int width = 4096;
  const int channels = int(state.range(0));
  const auto kernel = state.range(1) ? oru::icc::ColorCube::LineKernel::Scalar : oru::icc::ColorCube::LineKernel::Best;
  std::vector<T> src(size_t(width) * channels);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < channels; ++c) {
      const uint32_t noise = (uint32_t(x * channels + c) * 2654435761u) >> 26;
      src[size_t(x) * channels + c] = spread<T>(uint32_t(x) * (16 + 5 * c) + noise);
    }
  std::vector<T> dst(src.size());
  for (auto _ : state) {
    cube().applyToLine(src.data(), dst.data(), width, channels, kernel);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * width);
  state.counters["s_per_pixel"] =
      benchmark::Counter(double(state.iterations()) * width, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_ApplyToLine, uint8_t)->ArgsProduct({{3, 4}, {0, 1}});
BENCHMARK_TEMPLATE(BM_ApplyToLine, uint16_t)->ArgsProduct({{3, 4}, {0, 1}});
BENCHMARK_TEMPLATE(BM_ApplyToLine, float)->ArgsProduct({{4}, {0, 1}});

}  // namespace
