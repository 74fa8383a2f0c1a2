#pragma once

#include "math/Rect.h"

#include <cstdint>

// Kernels that send pixels through the per-tile transfer curves of a transfer-function image
// (tilesX * hw by tilesY pixels, entry i of tile (tx, ty) at (tx * hw + i, ty), first channel only).
namespace oru::filtering {

// The first channel of a region of the transfer-function image, as floats.
struct TransferRegion {
  const float* data = nullptr;  // value of the region's first pixel
  int64_t stride = 0;           // floats per row
  math::Recti rect;             // region in transfer-image coordinates
  math::Vec2i imageSize;        // size of the whole transfer-function image
};

// Colour whose luminance becomes `v`, keeping hue and some of each channel's own curve.
void transferColor(float r, float g, float b, float v, float out[3]);

// Tile transfer at the size of the image the curves were built from.
struct TileTransferSettings {
  int32_t transferMode = 0;  // 0 linear, 1 smooth, 2 smooth with the structure curve
  int32_t outputMode = 1;    // 1 one channel, otherwise RGBA
  int32_t histogramWidth = 64;
  float tileW = 1.0f, tileH = 1.0f;  // pixels, at least 1
  float structureStrength = 4.0f;
  float structureSpread = 1.0f;
};

// Tile edge in pixels for an image: max(1, floor(tileSize * diagonal)) per axis.
math::Vec2i transferTileSize(math::Vec2i imageSize, float tileSizeX, float tileSizeY);

// Region of the transfer-function image that a destination rectangle needs: its tiles with two tiles
// of margin, clipped to the image; the all-zero rectangle when nothing remains.
math::Recti tileTransferInputRect(math::Vec2i tileSize, int32_t histogramWidth, math::Vec2i transferSize,
                                  math::Recti dstRect);

// The dither added before the curves: the same offset for R, G and B of one pixel.
float tileTransferDither(int32_t x, int32_t y);

// Evaluates one curve (hw entries) at level L: value and slope. Mode 1 and 2 interpolate with four
// Gaussian-weighted entries, any other mode linearly.
void evaluateTransferCurve(int32_t transferMode, const float* curve, int32_t hw, float level, float& value,
                           float& slope);

// Computes `dstRect` (image coordinates). `src` holds RGBA floats of dstRect (srcStride floats per row);
// `dst` receives one float (outputMode 1) or four floats per pixel.
void tileTransferRect(const TileTransferSettings& s, const float* src, int64_t srcStride, math::Recti dstRect,
                      const TransferRegion& transfer, float* dst, int64_t dstStride);

// Structure curve around the pivot of a blended level; 1 - q = 0 gives q.
float structureCurve(float level, float blended, float spread, float strength);

// Tile transfer for any scale of the original photograph.
struct FullResolutionSettings {
  int32_t options = 0;  // bit value 2: structure curve
  int32_t outputMode = 1;  // 1 one 16-bit channel, 0 RGBA floats
  int32_t histogramWidth = 64;
  int64_t originalWidth = 0, originalHeight = 0;
  float tileSizeX = 0.02f, tileSizeY = 0.02f;
  float structureStrength = 4.0f;
  int32_t selectedChannel = 1;
  math::Vec2i imageSize;  // size of the image being computed
};

// Full tile grid of the original photograph; last indices are -1 when it has no pixels.
struct FullTileGrid {
  int32_t tileW = 1, tileH = 1;
  int32_t lastX = -1, lastY = -1;
};
FullTileGrid fullTileGrid(const FullResolutionSettings& s);

// Channel value J of "selectedChannel" 1 to 4.
float selectedChannelValue(int32_t channel, float r, float g, float b);

// Transfer region a destination rectangle needs (tiles under it with one tile of margin).
math::Recti fullResolutionInputRect(const FullResolutionSettings& s, math::Recti dstRect, math::Vec2i transferSize);

// Luminance: one float per pixel, the luminance the selected channel 1 takes of the pixels (clamped
// to 0..1 here); it gives one channel whatever the output mode.
enum class FullResolutionInput { Rgb8, Rgb16, Rgba32F, Luminance };

// Computes `dstRect`. `src` points at the pixel of dstRect.mins (srcStride samples per row, samples of
// the given layout); `dst` gets uint16 (outputMode 1) or RGBA floats, dstStride samples per row.
void tileTransferFullResolutionRect(const FullResolutionSettings& s, FullResolutionInput inputLayout, const void* src,
                                    int64_t srcStride, math::Recti dstRect, const TransferRegion& transfer, void* dst,
                                    int64_t dstStride);

}  // namespace oru::filtering
