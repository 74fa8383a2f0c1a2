#pragma once
// The tables the grain reads instead of drawing random numbers per pixel: per resolution level a
// 512 x 512 table of binomial samples (row r: draws of B(n, r / 511) divided by n, with n the
// number of grains in one pixel of that level), and one fixed 256 x 256 table of uniform values
// hashed from the position. Both are the same on every run.

#include <cstddef>
#include <cstdint>

namespace oru::filtering {

constexpr int kBinomialTableSize = 512;
constexpr int kUniformNoiseTableSize = 256;

// Grains per pixel for a strength of 1..500 at a level whose width is `scale` times the original
// width; grows with the square of the reduction, capped at 1000000. 0 when the scale is not known.
std::int32_t grainTrialCount(float strength, float scale);

// The generator and log-factorial table of one table computation, seeded the same every time.
class BinomialSampler
{
public:
    BinomialSampler();

    // Back to the seed.
    void reset();
    // Uniform in [0, 1] from a linear congruential generator.
    float nextUniform();
    // One draw of B(n, p); draws nothing when the result is certain.
    std::int32_t binomialSample(std::int32_t n, float p);
    // ln(k!) from the table below 2048, from Stirling's series above.
    float logFactorial(std::int32_t k) const;

private:
    std::int32_t binomialInversion(std::int32_t n, float p);
    std::int32_t binomialRatioOfUniforms(std::int32_t n, float p);

    std::uint32_t _state = 42;
    float _logFactorial[2048];
};

// Writes the table of one level into the first channel of 512 rows of pixels `pixelStride` floats
// wide (4 for RGBA, 1 for one channel), `rowStride` floats apart; other channels are left alone.
void fillBinomialLookupTable(float strength, float levelWidth, float originalWidth, float* values,
                             std::size_t rowStride, std::size_t pixelStride = 4);

// Writes the 256 x 256 uniform table into one-channel float rows `rowStride` floats apart.
void fillUniformNoiseLut(float* values, std::size_t rowStride);

} // namespace oru::filtering
