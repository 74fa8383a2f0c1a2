#pragma once

#include <cstdint>

namespace oru::math {

// Vector instruction levels of the image kernels, lowest first.
enum class SimdLevel { Scalar = 0, Sse2 = 1, Sse41 = 2, Avx = 3 };

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// How detection asks the processor; tests pass their own answers.
struct CpuProbe {
  CpuidRegisters (*cpuid)(uint32_t leaf);
  // Extended control register; only asked when the processor reports OSXSAVE.
  uint64_t (*xgetbv)(uint32_t index);

  static CpuProbe native();
};

// Which vector instruction sets the image kernels may use: what the processor offers, and four
// limits with which the application forces a lower level.
class IntrinsicsSupport {
 public:
  explicit IntrinsicsSupport(const CpuProbe& probe = CpuProbe::native());

  // The process-wide record, created on the first call. The application's start-up makes that call
  // on the host thread before any image work.
  static IntrinsicsSupport& instance();

  // Sets the limit from the application's setting "useSimdInstructions": -1 clears all four limit
  // flags, 0 to 3 set one flag each (the others stay). Anything else is reported and changes nothing.
  void setLimitLevel(int simdLevel);

  // The kernel to run when AVX, SSE4.1, SSE2 and plain kernels exist.
  SimdLevel kernelLevel() const;
  // For users that have only an SSE2 and a plain kernel.
  bool useSse2() const { return hasSse2 && !limitScalar && !environmentScalar; }

  bool hasAvx = false;
  bool hasSse41 = false;
  bool hasSse2 = false;
  bool limitScalar = false;
  bool limitSse2 = false;
  bool limitSse41 = false;
  bool limitAvx = false;
  // Set by ORU_SIMD=scalar; the application's limits do not clear it.
  bool environmentScalar = false;
};

inline IntrinsicsSupport& intrinsicsSupport() { return IntrinsicsSupport::instance(); }

// The widest vector kernels that may run, for timing each on one machine: the processor's own
// unless the environment variable ORU_SIMD (avx512, avx2 or scalar) asks for a narrower one.
enum class VectorPath { Scalar = 0, Avx2 = 1, Avx512 = 2 };

// What the processor offers: AVX-512 means the F, VL, DQ and BW subsets the kernels use.
VectorPath processorVectorPath();
// The path asked for by a value of ORU_SIMD; false for an empty or unknown value.
bool parseVectorPath(const char* text, VectorPath& path);
// The processor's path lowered to the one ORU_SIMD asks for (read once); a wider path than the
// processor has is reported and not taken. ORU_SIMD=scalar also turns off the SSE kernels.
VectorPath vectorPath();
// The path for a processor's and the value of ORU_SIMD (null when unset).
VectorPath chooseVectorPath(VectorPath processor, const char* asked);
// Whether kernels of `path` may run: the processor has it, the environment allows it, and for
// AVX2 and wider the application forces no level below AVX.
bool vectorPathAllows(VectorPath path);
const char* vectorPathName(VectorPath path);
// The processor's model as /proc/cpuinfo names it; empty where unknown.
const char* processorModel();

// Whether the processor's vector gathers are slower than as many scalar loads: on AMD's family 17h
// an eight-element gather takes twice as long. Eight-lane kernels then read their tables element by
// element; the values are the same either way. Set once as the program loads.
extern const bool kSlowGathers;

}  // namespace oru::math
