#include "icc/ColorCube.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

template <class T>
void BM_ApplyToLine(benchmark::State& state) {
  const int width = 4096;
  const int channels = int(state.range(0));
  std::vector<T> src(size_t(width) * channels);
  for (size_t i = 0; i < src.size(); ++i) src[i] = T((i * 2654435761u) % 251);
  std::vector<T> dst(src.size());
  for (auto _ : state) {
    cube().applyToLine(src.data(), dst.data(), width, channels);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * width);
}

BENCHMARK_TEMPLATE(BM_ApplyToLine, uint8_t)->Arg(3)->Arg(4);
BENCHMARK_TEMPLATE(BM_ApplyToLine, uint16_t)->Arg(4);
BENCHMARK_TEMPLATE(BM_ApplyToLine, float)->Arg(4);

}  // namespace
