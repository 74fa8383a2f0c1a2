#pragma once

#include "plugin/varnel/filters/CentralConversionFunctions.h"

namespace oru::varnel {

constexpr int kToningTableSize = 4096;

// Toning values as the table functions need them (already replaced by their defaults when toning is off).
struct ToningValues {
  float hueLow = 30.0f;
  float hueHigh = 50.0f;
  float balance = 0.0f;
  float strengthLow = 0.0f;
  float strengthHigh = 0.0f;
};

// Chooses the current values, or the declared defaults unless the enable switch is exactly 1.
ToningValues toningValues(float enabled, float hueLow, float hueHigh, float balance, float strengthLow,
                          float strengthHigh);

// Fully saturated colour of a hue in degrees (clamped to [0, 359]).
Rgb hueToRgb(float hue);

// Precomputed per-call values of the two table functions.
class ToningTableFunctions {
 public:
  explicit ToningTableFunctions(const ToningValues& values);

  // Toning saturation and hue (degrees, 0 to 359) for luminance entry k of 0..4095.
  float saturation(int k) const;
  float hue(int k) const;

  void fillSaturation(float* table) const;  // kToningTableSize entries
  void fillHue(float* table) const;

 private:
  Rgb colour(float l) const;

  float _hb, _sL, _sH, _p;
  Rgb _low, _high;
};

Rgb hsvToRgb(float h, float s, float v);

// Toned colour of one pixel from the two tables; pixels that still carry colour keep it in
// proportion to their colourfulness. maxStrength = max(toneStrengthLow, toneStrengthHigh) * 0.01.
Rgb tonePixel(const float* saturationTable, const float* hueTable, float maxStrength, float r, float g, float b);

}  // namespace oru::varnel
