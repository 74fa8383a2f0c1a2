#pragma once

#include <cstdint>

// Per-row kernels of the column filters: rows cut into blocks ("columns") of W pixels that are never
// read across. Pixels are RGBA floats; x positions are image columns.
namespace oru::filtering {

enum class ColumnBlurMode : int32_t { GaussianPadded = 0, GaussianInColumn = 1, Box = 2 };

// One row of the column blur. `src` holds the pixels of image columns [srcX0, srcX1), which must be
// whole columns around [x0, x1); pixels outside that span are treated as outside the column.
// Writes dst[0 .. x1 - x0). An unknown mode writes nothing and answers false.
bool columnBlurRow(int32_t mode, bool left, float histogramWidth, float sigma, const float* src, int32_t srcX0,
                   int32_t srcX1, float* dst, int32_t x0, int32_t x1);

// Multiplies bin i of every column by its centre (i + 0.5) / W; alpha becomes 1.
void columnIdentityScaleRow(float columnWidth, const float* src, float* dst, int32_t x0, int32_t x1);

// Channel-wise numerator / (denominator + 0.00001), clamped to [0, 1]; NaN gives 0.
void divideRow(const float* numerator, const float* denominator, float* dst, int32_t count);

// Reciprocal through the processor's estimate refined by one Newton-Raphson step, as the blur divides.
float reciprocalEstimate(float a);

// Source columns [floor(x0 / Wi) * Wi, ceil(x1 / Wi) * Wi) that a blur of [x0, x1) reads.
void columnBlurInputSpan(float histogramWidth, int32_t x0, int32_t x1, int32_t& srcX0, int32_t& srcX1);

}  // namespace oru::filtering
