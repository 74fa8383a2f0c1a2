/*
 * Works one pixel at a time: brightenShadowsRow picks the rows instantiation for the layout, which
 * turns the channels into floats, has brightenShadowsPixel re-light them and stores the result in
 * the input's type. The pixel step takes a weighted luminance, asks brightenShadowsTarget for the
 * new one and passes both to rescaleLuminance. No state is kept between pixels.
 */
#include "filters/BrightenShadows.h"

#include <algorithm>
#include <cmath>

namespace oru::filtering {

float brightenShadowsTarget(float l, float h, float a) {
  const float c = std::pow(0.5f - 0.5f * std::cos(3.1415f * h), 0.4f) + 1.0f / (800.0f * h * h + 1.0f);
  // m takes the place of h: with a = 0 it is h itself, so the pixel stays about as it was. With a
  // = 1 and h = 0.5, c is about 0.763 and m about 0.619, so l = 0.25 is lifted to about 0.309.
  const float m = std::clamp(1.0f - (1.0f - h) * (c * a + 1.0f - a), 0.0f, 1.0f);
  return (l - h) * (m / (h + 0.000001f)) + m;
}

void rescaleLuminance(const float rgb[3], float l, float t, float out[3]) {
  if (!(static_cast<double>(l) >= 0.001)) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float k = t / l;
  // Close to 1 the logarithm of l nears zero and the exponent below would blow up, so here the
  // colour is only scaled.
  if (l > 0.999f) {
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(k * rgb[i], 0.0f, 1.0f);
    return;
  }
  const float lambda = std::log(l);
  // Mean of a power curve that takes l to t and a plain scale by k. With l = 0.25, t = 0.5 and a
  // channel of 0.0625 the exponent is 2, which gives 0.125 + 0.0625 = 0.1875.
  for (int i = 0; i < 3; ++i)
    out[i] = std::clamp(0.5f * std::pow(t, std::log(rgb[i]) / lambda) + 0.5f * k * rgb[i], 0.0f, 1.0f);
}

void brightenShadowsPixel(const float rgb[3], float h, float strength, float out[3]) {
  const float l = 0.33333331f * rgb[0] + 0.5f * rgb[1] + 0.16666666f * rgb[2];
  rescaleLuminance(rgb, l, brightenShadowsTarget(l, h, strength), out);
}

namespace {

template <class T, int C>
void rows(const void* in, const float* lsc, float strength, void* out, int32_t count) {
  const T* p = static_cast<const T*>(in);
  T* o = static_cast<T*>(out);
  for (int32_t i = 0; i < count; ++i, p += C, o += C) {
    float rgb[3], res[3];
    if constexpr (sizeof(T) == 1) {
      for (int c = 0; c < 3; ++c) rgb[c] = float(p[c]) * 0.003921569f;
    } else if constexpr (sizeof(T) == 2) {
      for (int c = 0; c < 3; ++c) rgb[c] = float(p[c]) * 1.5259022e-5f;
    } else {
      for (int c = 0; c < 3; ++c) rgb[c] = p[c];
    }
    brightenShadowsPixel(rgb, lsc[i], strength, res);
    if constexpr (sizeof(T) == 1) {
      for (int c = 0; c < 3; ++c) o[c] = T(std::clamp(res[c], 0.0f, 1.0f) * 255.0f + 0.5f);
      if constexpr (C == 4) o[3] = 255;
    } else if constexpr (sizeof(T) == 2) {
      for (int c = 0; c < 3; ++c) o[c] = T(std::clamp(res[c], 0.0f, 1.0f) * 65535.0f + 0.5f);
      if constexpr (C == 4) o[3] = 65535;
    } else {
      for (int c = 0; c < 3; ++c) o[c] = res[c];
      // Written without a test of C, so a float layout must have four channels.
      o[3] = 1.0f;
    }
  }
}

}  // namespace

void brightenShadowsRow(BrightenShadowsLayout layout, const void* in, const float* lsc, float strength, void* out,
                        int32_t count) {
  switch (layout) {
    case BrightenShadowsLayout::Rgb8: rows<uint8_t, 3>(in, lsc, strength, out, count); break;
    case BrightenShadowsLayout::Rgb16: rows<uint16_t, 3>(in, lsc, strength, out, count); break;
    case BrightenShadowsLayout::Rgba8: rows<uint8_t, 4>(in, lsc, strength, out, count); break;
    case BrightenShadowsLayout::Rgba16: rows<uint16_t, 4>(in, lsc, strength, out, count); break;
    case BrightenShadowsLayout::Rgba32F: rows<float, 4>(in, lsc, strength, out, count); break;
  }
}

}  // namespace oru::filtering
