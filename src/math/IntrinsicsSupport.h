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
  bool useSse2() const { return hasSse2 && !limitScalar; }

  bool hasAvx = false;
  bool hasSse41 = false;
  bool hasSse2 = false;
  bool limitScalar = false;
  bool limitSse2 = false;
  bool limitSse41 = false;
  bool limitAvx = false;
};

inline IntrinsicsSupport& intrinsicsSupport() { return IntrinsicsSupport::instance(); }

// Whether the processor's vector gathers are slower than as many scalar loads: on AMD's family 17h
// an eight-element gather takes twice as long. Eight-lane kernels then read their tables element by
// element; the values are the same either way. Set once as the program loads.
extern const bool kSlowGathers;

}  // namespace oru::math
