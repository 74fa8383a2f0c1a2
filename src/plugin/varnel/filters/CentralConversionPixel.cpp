// The conversion of one pixel at a time: the reference the lanes follow bit for bit, and the
// pixels at the end of a row that fill no group of lanes.
#include "plugin/varnel/filters/CentralConversion.h"

#include <algorithm>
#include <cmath>

#include "assert/Assert.h"
#include "math/FastMath.h"

namespace oru::varnel {

using math::fastExp2;
using math::fastLog;
using math::fastPow;
float CentralConversion::filmCurveAt(float L) const {
  if (!(L > 0.0f)) return _curve[0];
  if (L >= 1.0f) return _curve[255];
  const float u = L * 255.0f;
  const float lo = std::floor(u), hi = std::ceil(u);
  const int il = static_cast<int>(lo), ih = static_cast<int>(hi);
  L = lo == hi ? _curve[il] : (hi - u) * _curve[il] + (u - lo) * _curve[ih];
  ORU_ASSERT(!isNaN(L));
  return L;
}

// Shadow and highlight protection of a structure exponent, then the power.
inline float CentralConversion::protectedPower(float L, float a, float sExp) const {
  L = L + ((a * 0.2f) * clamp01(0.33f - L)) * _pS;
  L = L + ((a * -0.2f) * clamp01(L - 0.67f)) * _pH;
  sExp = sExp + (sExp * _pS) * clamp01(0.33f - L);
  sExp = (sExp * _pH) * clamp01(L - 0.67f) + sExp;
  const float z = sExp + sExp;
  const float e2 = z < -127.0f ? 0.0f : fastExp2(z);
  return fastPow(clampL(L), e2);
}

Rgb CentralConversion::convert(const CentralPixelInput& in, float x, float y, uint32_t rowHash,
                               float rowTerm) const {
  // 1-4: inputs and their differences to the luma.
  const float Y = (0.299f * in.r + 0.587f * in.g) + 0.114f * in.b;
  const Rgb a = yccToRgb(Y, in.c1, in.c2);
  const float Emax = std::max(std::max(a.r, a.g), a.b) - Y;
  const float Emin = std::min(std::min(a.r, a.g), a.b) - Y;
  const float d1 = in.hasSinter1 ? in.sinter1 - Y : 0.0f;
  const float d2 = in.hasSinter2 ? in.sinter2 - Y : 0.0f;
  const float dHi = in.hasSinterHi ? in.sinterHi - Y : 0.0f;
  const float dLo = in.hasSinterLow ? in.sinterLow - Y : 0.0f;
  const float dSt = in.hasStructure ? in.structure - Y : 0.0f;
  const float dFine = in.hasFineStructure ? in.fineStructure - Y : 0.0f;
  const float S = in.softContrast;
  // 5: overlay of Y with S, minus Y.
  const float soft = Y > 0.5f ? (((1.0f - Y) * 2.0f) * S + (Y - (1.0f - Y))) - Y : (Y + Y) * S - Y;
  // 6: control points.
  float Q[4] = {0.0f, 0.0f, 5e-07f, 0.0f};
  float R[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (_controlPoints) controlPointBlend(x, y, _records, _recordCount, in.c0, in.c1, in.c2, Q, R);
  // 7: additive terms.
  const float eMax = Emax * (clamp01(_aB) * 0.666f);
  const float eMin = Emin * (clamp01(-_aB) * 0.666f);
  const float t1 = d1 * (std::fabs(_aB) * 0.2f);
  const float aJ = clamp2(R[0] + _aWP);
  const float aI = clamp2(R[1] + _aBP);
  const float I = std::min(aI, aJ);
  const float t2 = d2 * I;
  const float tHi = dHi * clamp2((aJ - I) + clamp01(_aB) * 0.25f);
  const float tLo = dLo * clamp2((aI - I) + clamp01(-_aB) * 0.25f);
  const float sA = Q[3] + _gS;
  const float tSt = sA * dSt;
  const float tFine = dFine * (((R[2] + _fS) + std::fabs(_aB) * 0.2f) + _sc * 0.25f);
  const float tSoft = soft * _sc;
  // 8: control-point contrast around the pivot.
  float tCP = 0.0f;
  if (_controlPoints) {
    const float P = Q[2];
    const float e = fastExp2(Q[1] * 2.0f);
    if (Y >= P) {
      const float cp_contrast = fastPow(std::max(1.0f - (Y - P) / (1.0f - P), 2e-05f), e);
      ORU_ASSERT(!isNaN(cp_contrast));
      tCP = ((1.0f - cp_contrast) * (1.0f - P) + P) - Y;
    } else {
      const float cp_contrast = fastPow(std::max(Y / P, 2e-05f), e);
      ORU_ASSERT(!isNaN(cp_contrast));
      tCP = cp_contrast * P - Y;
    }
  }
  // 9-11: brightness exponent, vignette, burned edges.
  float Wd = (-_gB - _aB * 0.2f) - Q[0];
  if (_vignette) {
    float p_norm_rescaled =
        fastPow(fastPow(std::fabs(x - _cx) * _irx, _shape) + fastPow(rowTerm, _shape), _is) * _k;
    ORU_ASSERT(!isNaN(p_norm_rescaled));
    const float pn = p_norm_rescaled / _norm;
    // A size of 0 leaves no room beyond a8 = 1; only approximation error gets there, so no vignette.
    const float hv = (pn > _a8 && 1.0f - _a8 > 0.0f) ? (pn - _a8) / (1.0f - _a8) : 0.0f;
    const float u = static_cast<float>(math::ditherSum(math::pixelHashInRow(rowHash, static_cast<int>(x))));
    Wd = Wd - ((u * 4.344412e-06f + vignetteFalloff(hv)) - 0.0066665f) * _vS;
  }
  if (_burnedEdges) {
    const float iH = 1.0f / _h, iW = 1.0f / _w;
    Wd = Wd + burnedEdge(y * iH, _beStrength[2], _beSize[2], _beTransition[2]);
    Wd = Wd + burnedEdge((_h - y) * iH, _beStrength[3], _beSize[3], _beTransition[3]);
    Wd = Wd + burnedEdge(x * iW, _beStrength[0], _beSize[0], _beTransition[0]);
    Wd = Wd + burnedEdge((_w - x) * iW, _beStrength[1], _beSize[1], _beTransition[1]);
  }
  // 12-13: the additive changes as exponent ratios.
  const float K = Wd > 0.0f ? (1.0f - Wd * 0.1f) * Y : Y;
  const float lK = fastLog(clampK(K));
  const float iL = 1.0f / lK;
  // A term of zero (the usual case: a slider at 0 or a source not used) leaves clampK(K + d) at
  // clampK(K), so its ratio is the one shared value.
  const float r0 = clamp8(lK * iL);
  auto ratio = [&](float d) { return d == 0.0f ? r0 : clamp8(fastLog(clampK(K + d)) * iL); };
  const float rSoft = ratio(tSoft);
  const float prod = ratio(eMin) * ratio(eMax) * ratio(t1) * ratio(t2) * ratio(tHi) * ratio(tLo) * ratio(tFine) *
                     ratio(tCP) * (rSoft * rSoft);
  float W = Wd + fastLog(prod) * kInvLog4;
  const float sExp = fastLog(ratio(tSt)) * 0.7213475f;
  // 14: colour filter on the noise-reduced colour.
  if (_colour) {
    const Rgb c = yccToRgb(in.c0, in.c1, in.c2);
    W = applyColorFilter(c.r, c.g, c.b, W, _hue, _s, _sR, _sYe, _sG, _sCy, _sB, _sMg);
  }
  // 15: main power.
  const float pr = W > 0.0f ? (1.0f - K) * _pS : _pH * K;
  W = W * (1.0f - pr);
  const float z = W + W;
  float e = z < -127.0f ? 0.0625f : fastExp2(z);
  if (!(e >= 0.0625f)) e = 0.0625f;
  if (e > 16.0f) e = 16.0f;
  const float Kc = e > 8.0f ? std::max(K, 0.01f) : std::max(K, 2e-05f);
  float L = fastPow(Kc, e);
  ORU_ASSERT(!isNaN(L));
  // 16: structure.
  L = protectedPower(L, clamp01(std::fabs(sA)), sExp);
  ORU_ASSERT(!isNaN(L));
  // 17: contrast.
  if (_contrast) L = contrastCurve(L, _cf, _ch, _pS, _pH);
  ORU_ASSERT(!isNaN(L));
  // 18: film curve.
  L = _filmCurve ? filmCurveAt(L) : clamp01(L);
  // 19: tonal brightness.
  if (_tonalBrightness) {
    float b = ((-(math::shadowWeight(L) * _lo)) - math::midtoneWeight(L, -2.5f) * _med) -
              math::highlightWeight(L) * _hi;
    const float pb = b > 0.0f ? (1.0f - L) * _pS : _pH * L;
    b = b * (1.0f - pb);
    const float zb = b + b;
    const float e3 = zb < -127.0f ? 0.0f : fastExp2(zb);
    L = fastPow(clampL(L), e3);
    ORU_ASSERT(!isNaN(L));
  }
  // 20: tonal structure.
  if (_tonalStructure) {
    const float lnL = fastLog(clampK(L));
    const float at = (math::midtoneWeight(L, -15.0f) * _medS + math::shadowWeight(L) * _loS) +
                     math::highlightWeight(L) * _hiS;
    const float r = clamp8(fastLog(clampK(at * dSt + L)) / lnL);
    const float sE = fastLog(r) * 0.7213475f;
    L = protectedPower(L, clamp01(std::fabs(at)), sE);
    ORU_ASSERT(!isNaN(L));
  }
  // 21: selective colorization.
  const float sc2 = clamp01(R[3] * 1.25f - 0.125f);
  if (sc2 != 0.0f) {
    const Rgb c = relightColor(in.r, in.g, in.b, Y, L);
    const float adjustedColor[3] = {(1.0f - sc2) * L + sc2 * c.r, (1.0f - sc2) * L + sc2 * c.g,
                                    (1.0f - sc2) * L + sc2 * c.b};
    ORU_ASSERT(!isNaN(adjustedColor[0]));
    ORU_ASSERT(!isNaN(adjustedColor[1]));
    ORU_ASSERT(!isNaN(adjustedColor[2]));
    return {adjustedColor[0], adjustedColor[1], adjustedColor[2]};
  }
  return {L, L, L};
}

Rgb CentralConversion::convertPixel(const CentralPixelInput& in, float x, float y) const {
  return convert(in, x, y, math::rowHash(static_cast<int>(y)), std::fabs(y - _cy) * _iry);
}

}  // namespace oru::varnel
