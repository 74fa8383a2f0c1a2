/*
 * Turns a strength and a pair of widths into a grain count n, then fills a table with binomial
 * samples divided by n. One sampler serves a whole table, so its generator state runs on from cell
 * to cell and a value depends on how many draws came before it. The samples come from one of two
 * algorithms, chosen by the mean n * p, and both give integers from 0 to n. The uniform table
 * shares none of this state.
 */
#include "filters/GrainLookupTables.h"

#include <algorithm>
#include <cmath>

#include "assert/Assert.h"
#include "math/FastMath.h"

namespace oru::filtering {

namespace {
float ln(float x) { return math::fastLog2(x) * 0.6931472f; }
} // namespace

std::int32_t grainTrialCount(float strength, float scale)
{
    // Strength 500 gives c = 0 and d = 55, strength 1 gives c = 99 and d = 1: a higher value means
    // more grains and so less variation.
    const std::int32_t c = static_cast<std::int32_t>((500.0f - strength) * 0.2f);
    std::int32_t d = 0;
    if (c < 0)
        ORU_ASSERT(false);
    else if (c <= 5)
        d = 55;
    else if (c <= 25)
        d = 60 - c;
    else if (c <= 50)
        d = 35 + 15 * (25 - c) / 25;
    else if (c <= 75)
        d = 20 + 14 * (50 - c) / 25;
    else
        d = 6 + 6 * (75 - c) / 25;
    // Above 30 a quadratic term is added: d = 55 becomes 55 + 625 / 10 = 117. At half the original
    // width that makes 117 / 0.25 = 468.
    const std::int32_t nFull = d <= 30 ? d : d + (d - 30) * (d - 30) / 10;
    const float n = static_cast<float>(nFull) / (scale * scale);
    // An unknown original width makes the scale infinite (n 0) or not a number.
    if (!(n >= 0.0f))
        return 0;
    // The cap comes before the cast, since a scale of 0 makes n infinite.
    return static_cast<std::int32_t>(std::min(n, 1000000.0f));
}

BinomialSampler::BinomialSampler() { reset(); }

void BinomialSampler::reset()
{
    _state = 42;
    _logFactorial[0] = 0.0f;
    for (int i = 1; i < 2048; ++i)
        _logFactorial[i] = _logFactorial[i - 1] + ln(static_cast<float>(i));
}

float BinomialSampler::nextUniform()
{
    _state = _state * 1664525u + 1013904223u;
    return static_cast<float>(_state) * (1.0f / 4294967296.0f);
}

float BinomialSampler::logFactorial(std::int32_t k) const
{
    if (k < 2048)
        return k <= 1 ? 0.0f : _logFactorial[k];
    const float x = static_cast<float>(k);
    return (x + 0.5f) * ln(x) - x + 0.9189385f + (0.083333336f - 0.0027777778f / (x * x)) / x;
}

std::int32_t BinomialSampler::binomialSample(std::int32_t n, float p)
{
    bool flipped = false;
    // B(10, 0.75) is drawn as 10 minus a draw of B(10, 0.25). This keeps q at 0.5 or more, so p /
    // q cannot exceed 1.
    if (p > 0.5f) {
        p = 1.0f - p;
        flipped = true;
    }
    if (n == 0 || p == 0.0f)
        return flipped ? n : 0;
    if (n < 0 || p < 0.0f) {
        ORU_ASSERT(false);
        return 0;
    }
    const std::int32_t k =
        static_cast<float>(n) * p >= 20.0f ? binomialRatioOfUniforms(n, p) : binomialInversion(n, p);
    return flipped ? n - k : k;
}

std::int32_t BinomialSampler::binomialInversion(std::int32_t n, float p)
{
    const float q = 1.0f - p;
    // r0 becomes q^n, the probability of k = 0, by repeated squaring.
    float r0 = 1.0f;
    float base = q;
    for (std::int32_t e = n; e != 0; e >>= 1) {
        if (e & 1)
            r0 *= base;
        base *= base;
    }
    const float f = static_cast<float>(n + 1) * p;
    const std::int32_t bound = std::min(n, static_cast<std::int32_t>((std::sqrt(f) + 1.0f) * 11.0f + f));
    for (;;) {
        // u and r both carry the factor k!, so this is the plain cumulative inversion.
        float u = nextUniform();
        std::int32_t k = 0;
        std::int32_t m = n;
        float r = r0;
        // With n = 2, p = 0.5 and u = 0.6, subtracting 0.25 leaves 0.35; the next term is 0.5, so
        // k = 1 is returned.
        for (;;) {
            u -= r;
            if (u <= 0.0f)
                return k;
            ++k;
            r = r * (p / q) * static_cast<float>(m);
            --m;
            u *= static_cast<float>(k);
            // Rounding can leave u positive after the last useful term; then a fresh u is drawn.
            // As bound is at most n, k stays within n.
            if (k > bound)
                break;
        }
    }
}

std::int32_t BinomialSampler::binomialRatioOfUniforms(std::int32_t n, float p)
{
    const float q = 1.0f - p;
    const float mu = static_cast<float>(n) * p;
    const std::int32_t mode = static_cast<std::int32_t>(mu + p);
    const float a = mu + 0.5f;
    // 8/e, 4/e and 3 - 2 sqrt(3/e).
    const float h = std::sqrt(2.9430356f * q * mu + 1.4715178f) + 0.8989162f;
    const std::int32_t bound = std::min(n, static_cast<std::int32_t>(a + 6.0f * h));
    const float base = logFactorial(n - mode) + logFactorial(mode);
    const float logRatio = ln(p / q);
    for (;;) {
        float u = nextUniform();
        while (u == 0.0f)
            u = nextUniform();
        const float v = nextUniform();
        const float x = a + (v - 0.5f) * h / u;
        // Tested before the cast, as truncation would turn x = -0.5 into k = 0.
        if (x > static_cast<float>(bound) || x < 0.0f)
            continue;
        const std::int32_t k = static_cast<std::int32_t>(x);
        // w is the log of the probability of k relative to the mode's, and k is accepted when 2
        // ln(u) <= w. The two comparisons before that bound 2 ln(u) from above and below, so they
        // can decide without a logarithm.
        const float w = base + logRatio * static_cast<float>(k - mode) - logFactorial(n - k) - logFactorial(k);
        if (u * (4.0f - u) - 3.0f <= w)
            return k;
        if (u * (u - w) > 1.0f)
            continue;
        if (2.0f * ln(u) <= w)
            return k;
    }
}

void fillBinomialLookupTable(float strength, float levelWidth, float originalWidth, float* values, std::size_t rowStride,
                             std::size_t pixelStride)
{
    BinomialSampler sampler;
    const std::int32_t n = grainTrialCount(strength, levelWidth / originalWidth);
    const float inverseN = 1.0f / static_cast<float>(n);
    for (int r = 0; r < kBinomialTableSize; ++r) {
        float* row = values + static_cast<std::size_t>(r) * rowStride;
        const float p = static_cast<float>(r) * (1.0f / 511.0f);
        for (int c = 0; c < kBinomialTableSize; ++c) {
            const float v = inverseN * static_cast<float>(sampler.binomialSample(n, p));
            // With n = 0, infinity times 0 is not a number and becomes 0, so the whole table is 0.
            row[static_cast<std::size_t>(c) * pixelStride] = std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), 1.0f);
        }
    }
}

void fillUniformNoiseLut(float* values, std::size_t rowStride)
{
    for (int y = 0; y < kUniformNoiseTableSize; ++y) {
        float* row = values + static_cast<std::size_t>(y) * rowStride;
        for (int x = 0; x < kUniformNoiseTableSize; ++x)
            row[x] = static_cast<float>(math::pixelHash(x, y) & 65535u) * 1.52590219e-05f;
    }
}

} // namespace oru::filtering
