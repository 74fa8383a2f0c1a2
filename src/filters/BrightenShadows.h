#pragma once

#include <cstdint>

// Lifting of dark parts by a local-contrast image: a target luminance per pixel from its own
// luminance and the local-contrast value there, the colour re-lit to it with its hue kept.
namespace oru::filtering {

// Target luminance of a pixel of luminance `l` where the local-contrast image holds `h`.
float brightenShadowsTarget(float l, float h, float strength);

// Colour re-lit from luminance `l` to `t`; black below 0.001 (and for NaN).
void rescaleLuminance(const float rgb[3], float l, float t, float out[3]);

// One pixel: rgb in [0, 1] in, re-lit colour out.
void brightenShadowsPixel(const float rgb[3], float h, float strength, float out[3]);

enum class BrightenShadowsLayout { Rgb8, Rgb16, Rgba8, Rgba16, Rgba32F };

// One row of `count` pixels in the given layout (the output has the input's layout, alpha opaque);
// `lsc` holds one float per pixel.
void brightenShadowsRow(BrightenShadowsLayout layout, const void* in, const float* lsc, float strength, void* out,
                        int32_t count);

}  // namespace oru::filtering
