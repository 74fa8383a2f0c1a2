// Every benchmark's context names the processor that ran it and the widest vector kernels taken
// (ORU_SIMD=avx512|avx2|scalar narrows them): figures of different machines are told apart.

#include "math/IntrinsicsSupport.h"

#include <benchmark/benchmark.h>

namespace {

const bool kContextAdded = [] {
    const char* model = oru::math::processorModel();
    benchmark::AddCustomContext("processor", *model ? model : "unknown");
    benchmark::AddCustomContext("vector_path", oru::math::vectorPathName(oru::math::vectorPath()));
    return true;
}();

} // namespace
