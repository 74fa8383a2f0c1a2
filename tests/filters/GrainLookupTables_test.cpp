/*
 * Checks the numbers behind the grain tables: how many trials a strength and level give, the log
 * factorial, the table of binomial draws and the table of uniform noise. In the binomial table a
 * row stands for a probability, a column for one draw, and the value is the share of successes.
 * The draws are tested by their statistics and then by filling the table again, which must repeat
 * every value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filters/GrainLookupTables.h"
#include "math/FastMath.h"

using namespace oru;
using namespace oru::filtering;

namespace {

std::vector<float> binomialTable(float strength, float levelWidth, float originalWidth)
{
    // The -1 lies outside the range of grain values, so channels that the fill leaves alone can be
    // recognised.
    std::vector<float> rgba(static_cast<std::size_t>(kBinomialTableSize) * kBinomialTableSize * 4, -1.0f);
    fillBinomialLookupTable(strength, levelWidth, originalWidth, rgba.data(), kBinomialTableSize * 4);
    return rgba;
}

float entry(const std::vector<float>& t, int c, int r) { return t[(static_cast<std::size_t>(r) * kBinomialTableSize + c) * 4]; }

} // namespace

TEST(GrainLookupTables, TrialCountFollowsStrengthAndLevel)
{
    const struct {
        float strength;
        std::int32_t n;
    } full[] = {{500, 117}, {470, 111}, {465, 105}, {450, 90}, {400, 50}, {375, 37}, {350, 32}, {300, 26},
                {250, 20},  {200, 15},  {150, 9},   {125, 6},  {100, 5},  {50, 3},   {1, 1}};
    for (const auto& f : full) {
        EXPECT_EQ(grainTrialCount(f.strength, 1.0f), f.n) << f.strength;
        // Half the width gives a pixel the area of four full-size ones, hence four times the
        // trials: 117 becomes 468.
        EXPECT_EQ(grainTrialCount(f.strength, 0.5f), 4 * f.n) << f.strength;
    }
    // Dividing 117 by the square of 0.001 would give 117 million; the count stops at one million.
    EXPECT_EQ(grainTrialCount(500, 0.001f), 1000000);
    EXPECT_EQ(grainTrialCount(500, 1.0f / 0.0f), 0); // original width never set
    EXPECT_EQ(grainTrialCount(500, 0.0f / 0.0f), 0);
}

TEST(GrainLookupTables, LogFactorialJoinsStirlingAtTheTableEnd)
{
    BinomialSampler s;
    for (int k : {0, 1, 2, 10, 170, 2047, 2048, 5000, 1000000}) {
        const double exact = std::lgamma(k + 1.0);
        // The tolerance is absolute up to 1 and relative above: ln(1000000!) is about 12.8
        // million, so an error of about 1280 is allowed there.
        EXPECT_NEAR(s.logFactorial(k), exact, 1e-4 * std::max(1.0, exact)) << k;
    }
}

TEST(GrainLookupTables, BinomialTableRowsHaveTheMeanAndSpreadOfTheirProbability)
{
    const auto t = binomialTable(500, 1000, 1000); // n = 117
    for (int c = 0; c < kBinomialTableSize; ++c) {
        EXPECT_EQ(entry(t, c, 0), 0.0f);
        EXPECT_EQ(entry(t, c, 511), 1.0f);
        EXPECT_EQ(t[static_cast<std::size_t>(c) * 4 + 1], -1.0f); // other channels untouched
    }
    // Rows served by inversion (n p < 20) and by the rejection method (n p >= 20).
    for (int r : {5, 40, 100, 256, 400, 500}) {
        SCOPED_TRACE(r);
        const double p = r / 511.0;
        double sum = 0, sq = 0;
        for (int c = 0; c < kBinomialTableSize; ++c) {
            const double v = entry(t, c, r);
            const double k = v * 117;
            EXPECT_NEAR(k, std::round(k), 1e-3); // whole grains out of 117
            sum += v;
            sq += v * v;
        }
        const double mean = sum / kBinomialTableSize;
        const double var = sq / kBinomialTableSize - mean * mean;
        const double expectedVar = p * (1 - p) / 117;
        // Four standard errors of the mean of one row; in row 256 that is about 0.008. The quarter
        // allowed for the variance is also about four standard errors for 512 draws.
        EXPECT_NEAR(mean, p, 4 * std::sqrt(expectedVar / kBinomialTableSize));
        EXPECT_NEAR(var, expectedVar, 0.25 * expectedVar);
    }
    // The same every time, and independent of anything but strength and level.
    EXPECT_EQ(binomialTable(500, 1000, 1000), t);
    // Both level widths are half of their original, and only that ratio counts.
    EXPECT_EQ(binomialTable(500, 500, 1000), binomialTable(500, 250, 500));
}

TEST(GrainLookupTables, BinomialTableWithoutOriginalWidthIsAllZero)
{
    // 1000 / 0 is infinite, which gives no trials. Steps of 73 end exactly on row 511, which would
    // otherwise hold 1.
    const auto t = binomialTable(500, 1000, 0);
    for (int r = 0; r < kBinomialTableSize; r += 73)
        for (int c = 0; c < kBinomialTableSize; c += 31)
            EXPECT_EQ(entry(t, c, r), 0.0f);
}

TEST(GrainLookupTables, UniformNoiseTableHoldsTheMaskedPositionHash)
{
    std::vector<float> t(static_cast<std::size_t>(kUniformNoiseTableSize) * kUniformNoiseTableSize);
    fillUniformNoiseLut(t.data(), kUniformNoiseTableSize);
    double sum = 0;
    for (int y = 0; y < kUniformNoiseTableSize; ++y)
        for (int x = 0; x < kUniformNoiseTableSize; ++x) {
            const float v = t[static_cast<std::size_t>(y) * kUniformNoiseTableSize + x];
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            sum += v;
        }
    EXPECT_NEAR(sum / t.size(), 0.5, 0.01);
    // The low 16 bits of the hash times 1 / 65535. Exact equality needs the same float
    // multiplication; a division could differ in the last bit.
    EXPECT_EQ(t[255 * kUniformNoiseTableSize + 3], static_cast<float>(math::pixelHash(3, 255) & 65535u) * 1.52590219e-05f);
}
