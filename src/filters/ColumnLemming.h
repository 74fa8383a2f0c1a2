#pragma once

#include "math/Rect.h"

#include <cstdint>
#include <vector>

// Bounded-slope rewrite of the curves held in the columns of an RGBA8 column image; every byte
// channel is a curve of its own. Integer arithmetic only.
namespace oru::filtering {

struct LemmingSettings {
  int32_t columnSize = 64;
  int32_t leftLimit = 0;   // 256 * allowed rise per column
  int32_t rightLimit = 0;
  int32_t type = 0;        // 0 both ends free, 1 white end pinned, 2 black end pinned
};

// From the parameters "columnWidth", "maxDeriv", "maxDerivLeft", "maxDerivRight", "lemmingType" and
// the width of the source.
LemmingSettings lemmingSettings(float columnWidth, int32_t sourceWidth, float maxDeriv, float maxDerivLeft,
                                float maxDerivRight, float lemmingType);

// Rewrites one column of n RGBA8 pixels. Answers false (and writes nothing) for an unknown type.
// `scratch` is reused between calls; any n is accepted.
bool lemmingColumn(const LemmingSettings& s, const uint8_t* in, uint8_t* out, int32_t n, std::vector<int32_t>& scratch);

// Source x range a destination range needs, and the destination range a source range fully determines.
math::Recti lemmingInputRect(int32_t columnSize, math::Recti rect);
math::Recti lemmingOutputRect(int32_t columnSize, math::Recti rect);

// Computes dstRect (image coordinates). `src` is the RGBA8 pixel of srcRect.mins; `dst` the pixel of
// dstRect.mins. Columns are taken whole from the source; a last column cut by the source's right
// edge is computed as a shorter column.
void lemmingRect(const LemmingSettings& s, const uint8_t* src, int64_t srcStrideBytes, math::Recti srcRect,
                 uint8_t* dst, int64_t dstStrideBytes, math::Recti dstRect);

}  // namespace oru::filtering
