#include "imaging/Half.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using oru::imaging::floatToHalf;
using oru::imaging::Half;
using oru::imaging::halfToFloat;

namespace {

std::uint16_t h(float f)
{
    return floatToHalf(f).bits;
}

TEST(Half, FloatToHalfRoundsTiesAwayAndSaturatesToInfinity)
{
    struct Case
    {
        float in;
        std::uint16_t out;
    };
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x0000},                 // negative zero gives +0
        {1e-10f, 0x0000},                // below 2^-25
        {-1e-10f, 0x0000},               // tiny negatives too
        {3e-8f, 0x0001},                 // just above 2^-25: smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001}, // exact tie rounds away from zero
        {-3e-8f, 0x8001},
        {std::ldexp(1.0f, -14), 0x0400}, // smallest normal
        {1.0f, 0x3C00},
        {0.5f, 0x3800},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00}, // rounds beyond the largest finite half
        {1e6f, 0x7C00},
        {-1e6f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        // 1 + 2^-11 lies exactly between two halves: away from zero.
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {1.0f + std::ldexp(1.0f, -12), 0x3C00},
        // Rounding carries into the exponent.
        {std::bit_cast<float>(0x3FFFF000u), 0x4000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h(c.in), c.out) << c.in;
}

TEST(Half, NaNStaysNaN)
{
    const std::uint16_t quiet = h(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(quiet & 0x7C00, 0x7C00);
    EXPECT_NE(quiet & 0x03FF, 0);
    // A payload only in the low bits must not turn into infinity.
    const std::uint16_t low = h(std::bit_cast<float>(0x7F800001u));
    EXPECT_EQ(low & 0x7C00, 0x7C00);
    EXPECT_NE(low & 0x03FF, 0);
}

TEST(Half, WideningIsExactForEveryPattern)
{
    for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
        const Half in{static_cast<std::uint16_t>(bits)};
        const float f = halfToFloat(in);
        const std::uint32_t exp = (bits >> 10) & 0x1F;
        if (exp == 31 && (bits & 0x3FF)) {
            ASSERT_TRUE(std::isnan(f)) << bits;
            // The payload becomes the top of the float mantissa.
            EXPECT_EQ((std::bit_cast<std::uint32_t>(f) >> 13) & 0x3FF, bits & 0x3FF);
            continue;
        }
        // Every non-NaN half survives the round trip, except -0 which narrows to +0.
        const std::uint16_t back = floatToHalf(f).bits;
        if (bits == 0x8000)
            EXPECT_EQ(back, 0);
        else
            ASSERT_EQ(back, bits) << std::hex << bits;
    }
    EXPECT_EQ(halfToFloat(Half{0x0001}), std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::signbit(halfToFloat(Half{0x8000})));
    EXPECT_EQ(halfToFloat(Half{0x7C00}), std::numeric_limits<float>::infinity());
    EXPECT_EQ(halfToFloat(Half{0x3BFF}), 0.99951171875f);
}

} // namespace
