#pragma once

// What a pixel of either tile transfer reads: its luminance or selected channel, and the curve of a
// tile. Inline, as the kernels of both files call them per pixel.

#include "filters/TileTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace oru::filtering::detail {

inline float luminance(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Curve of one tile, or null when the tile lies outside the supplied region.
inline const float* curveOf(const TransferRegion& t, int32_t tileX, int32_t tileY, int32_t hw) {
  const int64_t x = int64_t(tileX) * hw - t.rect.mins.x;
  const int64_t y = int64_t(tileY) - t.rect.mins.y;
  if (x < 0 || y < 0 || x + hw > t.rect.width() || y >= t.rect.height()) return nullptr;
  return t.data + y * t.stride + x;
}

inline float channelValue(int32_t channel, float r, float g, float b) {
  switch (channel) {
    case 2: return std::clamp(-0.169f * r - 0.331f * g + 0.5f * b + 0.5f, 0.0f, 1.0f);
    case 3: return std::clamp(0.5f * r - 0.419f * g - 0.081f * b + 0.5f, 0.0f, 1.0f);
    case 4: {
      const float m = 0.333f * (r + g + b);
      return 0.5f * (std::fabs(r - m) + std::fabs(g - m) + std::fabs(b - m));
    }
    default: return std::clamp(luminance(r, g, b), 0.0f, 1.0f);
  }
}

}  // namespace oru::filtering::detail
