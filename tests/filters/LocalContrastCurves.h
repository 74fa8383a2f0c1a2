#pragma once

#include "filters/ColumnLemming.h"

#include <cstdint>
#include <vector>

// Reference for the filter tests: the curve stages of the local-contrast and sinter composites over
// a tile-histogram image (RGBA floats, W bins per tile, one row per row of tiles). Intermediate images are stored in half floats,
// as the column filters' results are, so the curves carry the same rounding.
namespace oru::filtering {

// Local contrast: per bin, the histogram-weighted mean of the bin centres near it,
// blur(identityScale(h)) / blur(h), clamped to [0, 1]. Output RGBA floats, same layout.
void localContrastCurves(const float* histograms, int32_t width, int32_t rows, float histogramWidth, float sigma,
                         float* curves);

// Sinter: the share of the blurred histogram at or below each bin, leftBlur(h) / blur(h), read as
// 8 bits and then slope-limited by the column lemming rule. Output RGBA8.
void sinterCurves(const float* histograms, int32_t width, int32_t rows, float histogramWidth, float sigma,
                  const LemmingSettings& lemming, uint8_t* curves);

}  // namespace oru::filtering
