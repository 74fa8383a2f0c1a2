/*
 * Works out which vector kernels may run by combining what the processor reports with what the
 * environment and the application permit. Two separate detections feed this: the SSE/AVX flags
 * come from the CpuProbe passed to the constructor, while the scalar/AVX2/AVX-512 path comes from
 * the compiler's built-in checks. The path is settled once per process, whereas the application's
 * limits can change later and are looked at on every query. The two meet in vectorPathAllows(),
 * which wants both to agree before a wide kernel runs.
 */
#include "math/IntrinsicsSupport.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ORU_HAVE_CPUID 1
#endif

namespace oru::math {

namespace {

// Without CPUID the registers stay zero, which the constructor reads as "no leaves", leaving every
// has flag false.
CpuidRegisters nativeCpuid([[maybe_unused]] uint32_t leaf) {
  CpuidRegisters r;
#ifdef ORU_HAVE_CPUID
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// XGETBV is an invalid instruction unless the system has set OSXSAVE, so callers test that bit
// first.
uint64_t nativeXgetbv([[maybe_unused]] uint32_t index) {
#ifdef ORU_HAVE_CPUID
  uint32_t lo = 0;
  uint32_t hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
  return (uint64_t(hi) << 32) | lo;
#else
  return 0;
#endif
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

CpuProbe CpuProbe::native() { return CpuProbe{&nativeCpuid, &nativeXgetbv}; }

IntrinsicsSupport::IntrinsicsSupport(const CpuProbe& probe) {
  ORU_LOG(2, "Test for availability of SSE/AVX in Windows code");
  if (probe.cpuid(0).eax != 0) {
    const CpuidRegisters r = probe.cpuid(1);
    const bool cpuAvx = (r.ecx >> 28) & 1;
    // AVX code also needs the operating system to save the YMM registers: OSXSAVE set and XCR0
    // enabling both the SSE and the AVX state. Otherwise AVX instructions fault.
    const bool osxsave = (r.ecx >> 27) & 1;
    // The order of the && operands matters: xgetbv is reached only once osxsave is known to be
    // set. Both state bits are required, so an XCR0 of 7 passes (7 & 6 is 6) but 3 does not (3 & 6
    // is 2).
    hasAvx = cpuAvx && osxsave && (probe.xgetbv(0) & 6) == 6;
    hasSse41 = (r.ecx >> 19) & 1;
    hasSse2 = (r.edx >> 26) & 1;
  }
  ORU_LOG(2, "The cpu supports the following SIMD instructions:");
  ORU_LOG(2, "  SSE2: %*,  SSE4.1: %*,  AVX: %*") % yesNo(hasSse2) % yesNo(hasSse41) % yesNo(hasAvx);
}

#if defined(__x86_64__) || defined(__i386__)
const bool kSlowGathers = [] {
  __builtin_cpu_init();  // may run before the runtime's own start-up call
  return __builtin_cpu_is("amdfam17h") != 0;
}();
#else
const bool kSlowGathers = false;
#endif

IntrinsicsSupport& IntrinsicsSupport::instance() {
  static IntrinsicsSupport& support = [] () -> IntrinsicsSupport& {
    static IntrinsicsSupport s;
    // Done inside the initialiser so that no caller sees the record before the flag is set.
    // vectorPath() must therefore never call instance(), which would re-enter this initialisation.
    s.environmentScalar = vectorPath() == VectorPath::Scalar;
    return s;
  }();
  return support;
}

VectorPath processorVectorPath() {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's detection checks that the operating system saves the wider registers too.
  static const VectorPath path = [] {
    __builtin_cpu_init();
    // AVX2 is required here as well, because vectorPathAllows() compares by order and lets AVX2
    // kernels run on an Avx512 path.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2"))
      return VectorPath::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
    return VectorPath::Scalar;
  }();
  return path;
#else
  return VectorPath::Scalar;
#endif
}

// The match is exact and case-sensitive; on failure `path` keeps its old value.
bool parseVectorPath(const char* text, VectorPath& path) {
  if (!text) return false;
  static const std::pair<const char*, VectorPath> names[] = {
      {"avx512", VectorPath::Avx512}, {"avx2", VectorPath::Avx2}, {"scalar", VectorPath::Scalar}};
  for (const auto& [name, value] : names)
    if (std::strcmp(text, name) == 0) {
      path = value;
      return true;
    }
  return false;
}

VectorPath chooseVectorPath(VectorPath processor, const char* asked) {
  if (!asked || !*asked) return processor;
  VectorPath wanted = processor;
  if (!parseVectorPath(asked, wanted)) {
    // Said on standard error too: whoever sets it is timing kernels and reads that first.
    std::fprintf(stderr, "ORU_SIMD=%s is not avx512, avx2 or scalar: using %s\n", asked, vectorPathName(processor));
    ORU_LOG(debug::LogWarning, "ORU_SIMD=%* is unknown; the processor's %* kernels run") % asked %
        vectorPathName(processor);
    return processor;
  }
  // Relies on the enumerators rising with width: avx512 (2) asked of an Avx2 processor (1) stays
  // at Avx2.
  if (wanted > processor) {
    std::fprintf(stderr, "ORU_SIMD=%s: this processor has no such instructions, using %s\n", asked,
                 vectorPathName(processor));
    ORU_LOG(debug::LogWarning, "ORU_SIMD=%* exceeds the processor: %* kernels run") % asked %
        vectorPathName(processor);
    return processor;
  }
  return wanted;
}

VectorPath vectorPath() {
  // Being static, this also limits the warnings to one per process.
  static const VectorPath path = chooseVectorPath(processorVectorPath(), std::getenv("ORU_SIMD"));
  return path;
}

bool vectorPathAllows(VectorPath path) {
  if (vectorPath() < path) return false;
  if (path == VectorPath::Scalar) return true;
  // Asked afresh each time, so a new setLimitLevel() takes effect at the next call.
  return intrinsicsSupport().kernelLevel() == SimdLevel::Avx;
}

const char* vectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::Avx512:
      return "avx512";
    case VectorPath::Avx2:
      return "avx2";
    case VectorPath::Scalar:
      break;
  }
  return "scalar";
}

// Takes the first matching line; the pointer stays valid because the string is static. An
// unreadable file gives an empty string.
const char* processorModel() {
  static const std::string model = [] {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("model name", 0) != 0) continue;
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::size_t start = line.find_first_not_of(" \t", colon + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string();
  }();
  return model.c_str();
}

// Limits add up and the lowest wins: 1 followed by 2 still gives Sse2, so pass -1 first to raise
// the level.
void IntrinsicsSupport::setLimitLevel(int simdLevel) {
  if (!ORU_VERIFY(simdLevel >= -1 && simdLevel <= 3)) return;
  switch (simdLevel) {
    case -1:
      limitScalar = limitSse2 = limitSse41 = limitAvx = false;
      break;
    case 0:
      limitScalar = true;
      break;
    case 1:
      limitSse2 = true;
      break;
    case 2:
      limitSse41 = true;
      break;
    case 3:
      limitAvx = true;
      break;
  }
}

// Each limit rules out all levels above its own, hence the shrinking lists of tests. With hasAvx,
// hasSse41 and only limitSse41 set, the first test fails and the second returns Sse41.
SimdLevel IntrinsicsSupport::kernelLevel() const {
  if (environmentScalar) return SimdLevel::Scalar;
  if (hasAvx && !limitScalar && !limitSse2 && !limitSse41) return SimdLevel::Avx;
  if (hasSse41 && !limitScalar && !limitSse2) return SimdLevel::Sse41;
  if (hasSse2 && !limitScalar) return SimdLevel::Sse2;
  return SimdLevel::Scalar;
}

}  // namespace oru::math
