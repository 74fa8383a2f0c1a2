/*
 * Drives the processor feature detection with a fake CPU, then checks how limits and the
 * environment narrow the chosen SIMD level. Detection runs in the constructor through two function
 * pointers, so each case sets the fake's answers first and builds a fresh object from them. A
 * second group of tests covers the separate vector path, which a text setting may narrow but not
 * widen, and a few checks run on the real processor.
 */
#include "math/IntrinsicsSupport.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

namespace {

using namespace oru::math;

// Feature bits of CPUID leaf 1: SSE2 is reported in edx, the other three in ecx.
constexpr uint32_t kAvx = 1u << 28;
constexpr uint32_t kOsxsave = 1u << 27;
constexpr uint32_t kSse41 = 1u << 19;
constexpr uint32_t kSse2 = 1u << 26;

// A processor whose answers the test sets.
struct FakeCpu {
  // The state is static because the probe takes plain function pointers, which cannot carry an
  // object.
  static inline uint32_t maxLeaf = 1;
  static inline uint32_t ecx = 0;
  static inline uint32_t edx = 0;
  static inline uint64_t xcr0 = 0;
  static inline int xgetbvCalls = 0;

  static CpuidRegisters cpuid(uint32_t leaf) {
    CpuidRegisters r;
    if (leaf == 0) r.eax = maxLeaf;
    // Leaves other than 0 and 1 return default registers.
    if (leaf == 1) r.ecx = ecx, r.edx = edx;
    return r;
  }
  static uint64_t xgetbv(uint32_t) {
    ++xgetbvCalls;
    return xcr0;
  }
  static IntrinsicsSupport make(uint32_t leaf, uint32_t c, uint32_t d, uint64_t x = 0) {
    // The answers must be in place before the constructor asks for them, and resetting the counter
    // makes it count one construction only.
    maxLeaf = leaf, ecx = c, edx = d, xcr0 = x, xgetbvCalls = 0;
    return IntrinsicsSupport(CpuProbe{&cpuid, &xgetbv});
  }
};

TEST(IntrinsicsSupport, OnlyLeafZeroMeansNothingAndLogsNo) {
  oru::test::TestLogWriter log;
  // Leaf 1 would announce every feature, but the highest leaf is 0, so those bits must not be
  // believed.
  const IntrinsicsSupport s = FakeCpu::make(0, kAvx | kOsxsave | kSse41, kSse2, 6);
  EXPECT_FALSE(s.hasAvx || s.hasSse41 || s.hasSse2);
  const auto records = log.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "Test for availability of SSE/AVX in Windows code");
  EXPECT_EQ(records[1].text, "The cpu supports the following SIMD instructions:");
  EXPECT_EQ(records[2].text, "  SSE2: no,  SSE4.1: no,  AVX: no");
  for (const auto& r : records) EXPECT_EQ(r.level, 2);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Scalar);
}

TEST(IntrinsicsSupport, AvxNeedsTheOperatingSystemsRegisterState) {
  struct Case {
    uint32_t ecx;
    // Bit 1 is the XMM state and bit 2 the YMM state, and AVX needs both: 6 and 7 pass, while 2
    // and 4 each lack one.
    uint64_t xcr0;
    bool avx;
  } cases[] = {
      {kAvx | kOsxsave, 6, true},
      {kAvx | kOsxsave, 7, true},
      {kAvx | kOsxsave, 2, false},  // YMM state off
      {kAvx | kOsxsave, 4, false},
      {kAvx, 6, false},             // no OSXSAVE: XGETBV itself would fault
      {kOsxsave, 6, false},
  };
  for (const Case& c : cases) {
    const IntrinsicsSupport s = FakeCpu::make(1, c.ecx | kSse41, kSse2, c.xcr0);
    EXPECT_EQ(s.hasAvx, c.avx) << std::hex << c.ecx << " " << c.xcr0;
    EXPECT_TRUE(s.hasSse41 && s.hasSse2);
    if (!(c.ecx & kOsxsave)) {
      EXPECT_EQ(FakeCpu::xgetbvCalls, 0);
    }
  }
  // Created after the loop, so the count sees only the next construction. AVX is reported even
  // without SSE4.1, as each bit is read on its own.
  oru::test::TestLogWriter log;
  FakeCpu::make(1, kAvx | kOsxsave, kSse2, 6);
  EXPECT_EQ(log.countContaining("  SSE2: yes,  SSE4.1: no,  AVX: yes"), 1u);
}

TEST(IntrinsicsSupport, LimitLevelsChooseTheKernel) {
  IntrinsicsSupport s = FakeCpu::make(1, kAvx | kOsxsave | kSse41, kSse2, 6);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Avx);
  s.setLimitLevel(1);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Sse2);
  EXPECT_TRUE(s.useSse2());
  // -1 clears the limits set so far; other levels only add a flag.
  s.setLimitLevel(-1);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Avx);
  s.setLimitLevel(3);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Avx) << "the AVX limit restricts nothing";
  s.setLimitLevel(2);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Sse41);
  s.setLimitLevel(0);
  // The flags from levels 3 and 2 are still set here, and the lowest limit wins. limitSse2 is
  // clear because -1 came after level 1.
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Scalar);
  EXPECT_FALSE(s.useSse2());
  EXPECT_TRUE(s.limitSse41 && s.limitAvx && !s.limitSse2) << "other limit flags are left as they are";

  s.setLimitLevel(-1);
  oru::test::TestLogWriter log;
  // An out-of-range level is logged as a failed condition and sets no flag.
  s.setLimitLevel(4);
  EXPECT_EQ(log.countContaining("\"simdLevel >= -1 && simdLevel <= 3\""), 1u);
  EXPECT_FALSE(s.limitScalar || s.limitSse2 || s.limitSse41 || s.limitAvx);
}

TEST(IntrinsicsSupport, InstanceIsOneRecord) {
  EXPECT_EQ(&IntrinsicsSupport::instance(), &intrinsicsSupport());
#if defined(__x86_64__)
  EXPECT_TRUE(intrinsicsSupport().hasSse2) << "every x86-64 processor has SSE2";
#endif
}

}  // namespace

namespace {

TEST(IntrinsicsSupport, TheEnvironmentNarrowsTheVectorPath) {
  struct Case {
    VectorPath processor;
    const char* asked;
    VectorPath expected;
    // The number of log messages naming ORU_SIMD: one when the request is unknown or wider than
    // the processor, none when it is unset, empty or granted.
    int warnings;
  } cases[] = {
      {VectorPath::Avx512, nullptr, VectorPath::Avx512, 0},
      {VectorPath::Avx512, "", VectorPath::Avx512, 0},
      {VectorPath::Avx512, "avx2", VectorPath::Avx2, 0},
      {VectorPath::Avx512, "scalar", VectorPath::Scalar, 0},
      {VectorPath::Avx2, "avx512", VectorPath::Avx2, 1},  // not widened past the processor
      {VectorPath::Avx2, "avx2", VectorPath::Avx2, 0},
      {VectorPath::Scalar, "avx2", VectorPath::Scalar, 1},
      {VectorPath::Avx2, "AVX2", VectorPath::Avx2, 1},  // unknown: the processor's path
      {VectorPath::Avx512, "sse", VectorPath::Avx512, 1},
  };
  for (const Case& c : cases) {
    // A new log for each case keeps earlier warnings out of the count.
    oru::test::TestLogWriter log;
    EXPECT_EQ(chooseVectorPath(c.processor, c.asked), c.expected) << (c.asked ? c.asked : "(unset)");
    EXPECT_EQ(log.countContaining("ORU_SIMD"), std::size_t(c.warnings)) << (c.asked ? c.asked : "(unset)");
  }
  EXPECT_STREQ(vectorPathName(VectorPath::Avx512), "avx512");
  EXPECT_STREQ(vectorPathName(VectorPath::Avx2), "avx2");
  EXPECT_STREQ(vectorPathName(VectorPath::Scalar), "scalar");
}

TEST(IntrinsicsSupport, ScalarFromTheEnvironmentOutlastsTheApplicationsLimits) {
  IntrinsicsSupport s = FakeCpu::make(1, kAvx | kOsxsave | kSse41, kSse2, 6);
  s.environmentScalar = true;
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Scalar);
  EXPECT_FALSE(s.useSse2());
  // Lifting the application's limits leaves environmentScalar set, so the level stays scalar.
  s.setLimitLevel(-1);
  EXPECT_EQ(s.kernelLevel(), SimdLevel::Scalar);
}

TEST(IntrinsicsSupport, TheProcessPathIsNoWiderThanTheProcessor) {
  // The comparison relies on the paths being ordered from narrow to wide.
  EXPECT_LE(vectorPath(), processorVectorPath());
  // A wider path being allowed implies the narrower ones; scalar is allowed on any machine.
  if (vectorPathAllows(VectorPath::Avx512)) {
    EXPECT_TRUE(vectorPathAllows(VectorPath::Avx2));
  }
  EXPECT_TRUE(vectorPathAllows(VectorPath::Scalar));
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_STRNE(processorModel(), "") << "/proc/cpuinfo names the model";
#endif
}

}  // namespace
