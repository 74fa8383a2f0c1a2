// Cost per value of the table-driven power, logarithm and exponential against the library
// functions they replace in the per-pixel conversion and the tile-transfer curves.

#include "math/FastMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace oru::math;

// Starts at 1/n instead of 0, so the logarithm never receives zero; for n = 4096 the inputs rise
// evenly from 1/4096 to exactly 1.0.
std::vector<float> bases(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1) / static_cast<float>(n);
  return v;
}

// Taking the function as a template argument lets the compiler see the callee and inline it, and
// gives both powers the same loop.
template <float (*F)(float, float)>
void runPow(benchmark::State& state) {
  const std::vector<float> in = bases(4096);
  for (auto _ : state) {
    float acc = 0.0f;
    for (float a : in) acc += F(a, 2.2f);
    // Without this use of the sum, the optimizer could drop the whole inner loop.
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

float libraryPow(float a, float b) { return powf(a, b); }

void BM_FastPow(benchmark::State& state) { runPow<fastPow>(state); }
void BM_LibraryPow(benchmark::State& state) { runPow<libraryPow>(state); }
BENCHMARK(BM_FastPow);
BENCHMARK(BM_LibraryPow);

void BM_FastLog(benchmark::State& state) {
  const std::vector<float> in = bases(4096);
  for (auto _ : state) {
    float acc = 0.0f;
    for (float a : in) acc += fastLog(a);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_FastLog);

void BM_FastExp2(benchmark::State& state) {
  const std::vector<float> in = bases(4096);
  for (auto _ : state) {
    float acc = 0.0f;
    // Scaling turns the inputs into exponents from about -0.005 (-20/4096) down to -20, so only
    // results below 1 are timed.
    for (float a : in) acc += fastExp2(a * -20.0f);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_FastExp2);

void BM_DitherNoiseRow(benchmark::State& state) {
  for (auto _ : state) {
    float acc = 0.0f;
    // Hashed once per pass inside the timed region, so its cost is spread over 4096 pixels.
    const uint32_t hy = rowHash(77);
    for (int x = 0; x < 4096; ++x) acc += ditherNoise(pixelHashInRow(hy, x));
    benchmark::DoNotOptimize(acc);
  }
  // Must match the loop bound above, or the per-item rate is wrong.
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DitherNoiseRow);

}  // namespace
