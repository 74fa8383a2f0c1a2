#pragma once

#include <algorithm>
#include <cmath>

#include "math/FastMath.h"

// Per-pixel building blocks of the central monochrome conversion. All single precision, evaluated in
// a fixed order: their rounding is part of the picture.
namespace oru::varnel {

inline bool isNaN(float v) { return std::isnan(v); }

// v in [0, 1); 1 at and above 1; 0 below 0 and for NaN.
inline float clamp01(float v) {
  if (v >= 1.0f) return 1.0f;
  return v >= 0.0f ? v : 0.0f;
}

// The conversion's limits of working values.
inline float clamp2(float v) { return v >= 0.0f ? std::min(v, 2.0f) : 0.0f; }
inline float clampK(float v) { return v >= 0.003921568f ? std::min(v, 0.99607843f) : 0.003921568f; }
inline float clampL(float v) { return v >= 2e-05f ? std::min(v, 1.0f) : 2e-05f; }
inline float clamp8(float v) { return v >= 0.125f ? std::min(v, 8.0f) : 0.125f; }

inline const float kInvLog4 = 1.0f / math::fastLog(4.0f);
// The float below 1: v times its rounded reciprocal is off 1 by at most half the spacing above 1, so it
// rounds to 1 or to this.
constexpr float kBelowOne = 0.99999994f;

struct Rgb {
  float r, g, b;
};

// One active control point as the conversion reads it from the control-point parameter image.
struct ControlPointRecord {
  float px, py;          // centre in pixels of the level
  float scale;           // distance scale
  float offset;          // diameter term (at least 1)
  float key[3];          // colour key around the point
  float first[4];        // brightness, contrast, pivot, structure
  float second[4];       // adaptive_wp, adaptive_bp, fine_structure, selective_colorization
};

constexpr int kMaxControlPoints = 99;

// Luma with chroma centred at 0.5 to clamped RGB. Inline: it runs once or twice per pixel.
// Column 0 of the matrix is (1, 1, 1).
inline Rgb yccToRgb(float y, float cb, float cr) {
  constexpr float m[3][2] = {{-0.000927f, 1.402f}, {-0.344f, -0.714f}, {1.772f, 0.00099f}};
  const float b = cb - 0.5f;
  const float r = cr - 0.5f;
  return {clamp01((y + b * m[0][0]) + r * m[0][1]), clamp01((y + b * m[1][0]) + r * m[1][1]),
          clamp01((y + b * m[2][0]) + r * m[2][1])};
}

// The colour filter's cosine of a hue distance x in radians (0 <= x <= pi) as -sin(x - pi/2), the sine's
// series to the fifteenth power worked out in double and rounded once to float: within an ulp of the
// true cosine, and lanes of doubles give each pixel's value. D is double or a vector of doubles.
template <class D>
inline D colourFilterCosine(D x) {
  const D y = x - 1.5707963267948966;
  const D y2 = y * y;
  D p = y2 * (-1.0 / 1307674368000.0) + 1.0 / 6227020800.0;
  p = p * y2 + -1.0 / 39916800.0;
  p = p * y2 + 1.0 / 362880.0;
  p = p * y2 + -1.0 / 5040.0;
  p = p * y2 + 1.0 / 120.0;
  p = p * y2 + -1.0 / 6.0;
  p = p * y2 + 1.0;
  return -(y * p);
}

inline float colourFilterCosine(float x) { return static_cast<float>(colourFilterCosine(static_cast<double>(x))); }

// Colour filter and the six hue sensitivities applied to the brightness exponent w.
float applyColorFilter(float r, float g, float b, float w, float hue, float s, float sR, float sYe, float sG,
                       float sCy, float sB, float sMg);

// S-curve around 0.5 with shadow and highlight protection.
float contrastCurve(float l, float cf, float ch, float pS, float pH);

// Inverse-cube distance weighted means of the control points' value groups, added to q and r.
void controlPointBlend(float x, float y, const ControlPointRecord* records, int n, float c0, float c1, float c2,
                       float q[4], float r[4]);

// Darkening near an image edge; t is the distance from the edge divided by the image extent.
float burnedEdge(float t, float strength, float size, float transition);

float vignetteFalloff(float v);

// Input colour brought to the grey value l, keeping each channel's relation to the luma.
Rgb relightColor(float r, float g, float b, float y, float l);

// 1 / s from the processor's reciprocal estimate refined by one Newton step.
float fastReciprocal(float s);

}  // namespace oru::varnel
