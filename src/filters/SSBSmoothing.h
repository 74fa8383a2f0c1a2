#pragma once

#include "math/Rect.h"

#include <cstdint>

// Sparse edge-preserving smoothing in full-range YCbCr: three passes of a 17-sample mean in which each
// sample is pulled towards the centre in proportion to its colour distance.
namespace oru::filtering {

// Full-range YCbCr with three-decimal coefficients, each output clamped to [0, 1] (NaN to 0).
void rgbToYCbCr(float r, float g, float b, float out[3]);

enum class SsbInput { Rgb8, Rgb16, Rgba32F };

// The source region as the task receives it: `data` is the pixel of rect.mins, `stride` in samples.
// The vector path may instead read it a row at a time: `row(rowContext, y)` gives the samples of
// row y from rect.mins.x, valid until the next call (then `data` may be null).
struct SsbSource {
  const void* data = nullptr;
  int64_t stride = 0;
  math::Recti rect;
  SsbInput layout = SsbInput::Rgba32F;
  const void* (*row)(void* rowContext, int32_t y) = nullptr;
  void* rowContext = nullptr;
};

// Whether the vector path runs: vector code allowed, "forceNoSimd" not 1. It works in 16-bit fixed
// point (thirty-two lanes with AVX-512, sixteen with AVX2, else pixel by pixel, the same words) and is within a few
// sixty-five-thousandths of the float scalar path.
bool ssbUsesSimd(float forceNoSimd);

// Margin of source pixels around a destination rectangle: 84 for the scalar path, 96 for the vector one.
int32_t ssbMargin(bool simd);
math::Recti ssbInputRect(bool simd, math::Vec2i imageSize, math::Recti dst);

// Fill dstRect (Y, Cb, Cr as unsigned 16 bits, `dstStride` samples per row, `dst` at dstRect.mins).
// The scalar path clamps every sample to the image; the vector path replicates the image edge once.
void ssbComputeScalar(const SsbSource& src, math::Vec2i imageSize, math::Recti dstRect, uint16_t* dst,
                      int64_t dstStride);
void ssbComputeSimd(const SsbSource& src, math::Vec2i imageSize, math::Recti dstRect, uint16_t* dst,
                    int64_t dstStride);

// The widest lane group the vector path may use: 32 (AVX-512), 16, or 1 for its pixel-by-pixel model.
// All give the same words; tests compare them.
void ssbLimitLaneGroup(int lanes);

}  // namespace oru::filtering
