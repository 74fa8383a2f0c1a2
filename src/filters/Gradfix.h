#pragma once

#include "math/Rect.h"

#include <cstdint>

// Re-integration of a processed luminance so that its gradients follow a target field derived from
// the input luminance: semi-implicit diffusion swept along rows, then columns.
namespace oru::filtering {

struct GradfixSettings {
  int32_t modifierMode = 0;  // 0 repair, 1 sharpen, 2 equalise, 3 band
  int32_t timesteps = 2;
  float deltaT = 10.0f;
  float sharpenStrength = 1.0f;
  float equalizeKappa = 0.12f;
  float equalizeGamma = 0.6f;
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;  // band modifiers (mode 3), b and d already in levels
  int32_t resultWidth = 0;    // width of the result at the level being computed
  float originalWidth = 0.0f;
};

// Margin around a tile: max(5, trunc(deltaT * timesteps)), unscaled by resolution.
int32_t gradfixMargin(float deltaT, float numberOfTimesteps);
math::Recti gradfixInputRect(float deltaT, float numberOfTimesteps, math::Vec2i sourceSize, math::Recti dst);

// The gradient a pair should have, from the input gradient a and the current gradient b.
float gradfixTargetGradient(const GradfixSettings& s, float a, float b);

// Coupling of neighbours in the line systems: (w / W0)^2 * deltaT; 0 when W0 is zero or NaN, so that
// no time step runs and the processed luminance passes through.
float gradfixCoupling(const GradfixSettings& s);

// Runs the time steps on u (n x m, row-major, starting as the processed luminance) against the input
// luminance l over the same work area.
void gradfixSolve(const GradfixSettings& s, const float* l, float* u, int32_t n, int32_t m);

// Colour result: the processed colour re-lit to level `level` and mixed by `strength`; alpha 1.
void gradfixRelight(float level, const float* rgb, float strength, float out[4]);

// Rgb16 reads as the 16-bit to float conversion of the pixel formats does (v * kInv65535).
enum class GradfixInput { Rgb8, Rgb16, Rgba16, Rgba32F };

// The work area of one tile as the job supplies it: both sources over `rect` (image coordinates),
// each pointer at rect.mins with its stride in samples. The processed image is one 16-bit channel
// in channel mode 1 and RGBA floats in channel mode 0.
struct GradfixWorkArea {
  const void* input = nullptr;
  int64_t inputStride = 0;
  GradfixInput inputLayout = GradfixInput::Rgba32F;
  const void* processed = nullptr;
  int64_t processedStride = 0;
  math::Recti rect;
  // When set, the input's luminance over rect (stride rect.width()), and input is not read: a job
  // that reads it straight from its tiles needs no copy of the input's pixels.
  const float* inputLuminance = nullptr;
  // In channel mode 1, when set: the processed levels over rect (stride rect.width()), which the
  // kernel solves in place; processed is then not read.
  float* processedLevels = nullptr;
};

// The luminance the kernel takes from `count` input pixels of `layout`.
void gradfixLuminance(GradfixInput layout, const void* pixels, int32_t count, float* out);
// The levels the kernel takes from `count` samples of a 16-bit processed image.
void gradfixLevels(const uint16_t* levels, int32_t count, float* out);

// Computes dstRect (inside the work area): one 16-bit channel in channel mode 1, RGBA floats in
// channel mode 0 (`strength` mixes the re-lit colours in). Any other channel mode writes nothing.
bool gradfixComputeTile(const GradfixSettings& s, int32_t channelMode, float strength, const GradfixWorkArea& area,
                        math::Recti dstRect, void* dst, int64_t dstStride);

}  // namespace oru::filtering
