/*
 * Holds the arithmetic of toning: it derives a saturation and a hue for each of 4096 luminance
 * steps, then tones a pixel by looking both up. The table functions blend two fully saturated end
 * colours along the luminance and measure the blend. tonePixel rebuilds a colour from the
 * looked-up values and mixes it with a relit version of the original. The tables passed to it must
 * have been filled beforehand.
 */
#include "plugin/varnel/filters/ToningTables.h"

#include <algorithm>
#include <cmath>

namespace oru::varnel {

ToningValues toningValues(float enabled, float hueLow, float hueHigh, float balance, float strengthLow,
                          float strengthHigh) {
  if (enabled != 1.0f) return ToningValues{};
  return ToningValues{hueLow, hueHigh, balance, strengthLow, strengthHigh};
}

Rgb hueToRgb(float hue) {
  // The clamp keeps the sector within 0 to 5, as 359 / 60 is just below 6. Hue 90 gives sector 1
  // and f = 0.5, so the result is (0.5, 1, 0).
  const float h = std::min(std::max(hue, 0.0f), 359.0f);
  const float t = h * 0.016666668f;
  const float s = std::floor(t);
  const float f = t - s;
  switch (static_cast<int>(s)) {
    case 0: return {1.0f, f, 0.0f};
    case 1: return {1.0f - f, 1.0f, 0.0f};
    case 2: return {0.0f, 1.0f, f};
    case 3: return {0.0f, 1.0f - f, 1.0f};
    case 4: return {f, 0.0f, 1.0f};
    default: return {1.0f, 0.0f, 1.0f - f};
  }
}

// _p is computed from _hb, so _hb must stay declared before it. Balance 100 gives an exponent of
// 0.5, 0 gives 1 and -100 gives 2.
ToningTableFunctions::ToningTableFunctions(const ToningValues& v)
    : _hb(v.balance * 0.01f),
      _sL(v.strengthLow * 0.01f),
      _sH(v.strengthHigh * 0.01f),
      _p(std::pow(2.0f, -_hb)),
      _low(hueToRgb(v.hueLow)),
      _high(hueToRgb(v.hueHigh)) {}

Rgb ToningTableFunctions::colour(float l) const {
  // A positive balance favours the high colour: at l = 0.25 and balance 100 its weight is 0.5
  // instead of 0.25.
  const float d = std::pow(l, _p);
  return {_low.r + (_high.r - _low.r) * d, _low.g + (_high.g - _low.g) * d, _low.b + (_high.b - _low.b) * d};
}

float ToningTableFunctions::saturation(int k) const {
  // The factor is 1 / 4095, which maps the last entry to 1.
  const float l = static_cast<float>(k) * 0.00024420026f;
  const Rgb c = colour(l);
  const float mx = std::max(std::max(c.r, c.g), c.b);
  const float mn = std::min(std::min(c.r, c.g), c.b);
  const float colourSat = mx == 0.0f ? 0.0f : 1.0f - mn / mx;
  // The strength runs in two straight pieces, from _sL through mid at l = 0.5 to _sH. With
  // strengths 0.2 and 0.6, mid is 0.4 at balance 0 and 0.6 at balance 100.
  const float mid = ((_hb + 1.0f) * _sH + (1.0f - _hb) * _sL) * 0.5f;
  const float curve = l < 0.5f ? (mid - _sL) * (l + l) + _sL : ((l + l) - 1.0f) * (_sH - mid) + mid;
  const float s = curve * colourSat;
  // Needed before the clamp, because std::max and std::min called in this order would pass NaN on.
  if (std::isnan(s)) return 0.0f;
  return std::min(std::max(s, 0.0f), 1.0f);
}

float ToningTableFunctions::hue(int k) const {
  const float l = static_cast<float>(k) * 0.00024420026f;
  const Rgb c = colour(l);
  const float mx = std::max(std::max(c.r, c.g), c.b);
  const float mn = std::min(std::min(c.r, c.g), c.b);
  // Grey has no hue, and the divisions below would be by 0.
  if (mx == mn) return 0.0f;
  const float d = mx - mn;
  float h = 0.0f;
  // On a tie the later test wins. Equal red and blue above green end at 300, not at -60.
  if (c.r >= c.g && c.r >= c.b) h = (c.g - c.b) / d * 60.0f;
  if (c.g >= c.r && c.g >= c.b) h = (c.b - c.r) / d * 60.0f + 120.0f;
  if (c.b >= c.r && c.b >= c.g) h = (c.r - c.g) / d * 60.0f + 240.0f;
  if (h >= 0.0f) return std::min(h, 359.0f);
  // Hues wrap at 359, the largest hue of toning.
  h = h + 359.0f;
  return h >= 0.0f ? std::min(h, 359.0f) : 0.0f;
}

// For h = 90, s = 0.5, v = 0.8 the sector is 1 and f is 0.5, which gives (0.6, 0.8, 0.4).
Rgb hsvToRgb(float h, float s, float v) {
  const float sector = std::floor(h * 0.016666668f);
  const float f = (h - sector * 60.0f) * 0.016666668f;
  const float p = (1.0f - s) * v;
  const float q = (1.0f - f * s) * v;
  const float t = (1.0f - (1.0f - f) * s) * v;
  if (sector < 1.0f) return {v, t, p};
  if (sector < 2.0f) return {q, v, p};
  if (sector < 3.0f) return {p, v, t};
  if (sector < 4.0f) return {p, q, v};
  if (sector < 5.0f) return {t, p, v};
  return {v, p, q};
}

Rgb tonePixel(const float* saturationTable, const float* hueTable, float maxStrength, float r, float g, float b) {
  const float f = (0.299f * r + 0.587f * g) + 0.114f * b;
  const float kf = std::floor(f * 4095.0f + 0.5f);
  // Rounds to the nearest entry and caps at the last one. A luminance above 1 uses entry 4095 but
  // keeps its own value as the brightness in hsvToRgb.
  const int k = kf >= 0.0f ? static_cast<int>(std::min(kf, 4095.0f)) : 0;  // NaN gives 0
  const Rgb t = hsvToRgb(hueTable[k], maxStrength * saturationTable[k], f);
  // A grey pixel has no colour to keep: its spread is 0, not the rounding of the luminance's weights,
  // which made every grey pixel relight itself by a trace.
  const float spread =
      r == g && g == b ? 0.0f : std::max(std::max(std::fabs(r - f), std::fabs(g - f)), std::fabs(b - f));
  // The root makes slight colour count early: a spread of 0.02 gives 0.4, and 0.125 already gives
  // 1, which drops the toned colour entirely.
  const float c = clamp01(std::sqrt(8.0f * spread));
  // At c = 0 the second colour has no weight, so t merely fills the place and the relighting is
  // skipped.
  const Rgb kc = c > 0.0f ? relightColor(r, g, b, f, f) : t;
  return {(1.0f - c) * t.r + c * kc.r, (1.0f - c) * t.g + c * kc.g, (1.0f - c) * t.b + c * kc.b};
}

void ToningTableFunctions::fillSaturation(float* table) const {
  for (int k = 0; k < kToningTableSize; ++k) table[k] = saturation(k);
}

void ToningTableFunctions::fillHue(float* table) const {
  for (int k = 0; k < kToningTableSize; ++k) table[k] = hue(k);
}

}  // namespace oru::varnel
