// The conversion of whole rows in vector lanes (four, eight or sixteen pixels at once), each step
// in the scalar order of operations, and the row loop that picks the widest the processor has.
#include "plugin/varnel/filters/CentralConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "assert/Assert.h"
#include "filters/ChannelShuffles.h"
#include "math/FastMath.h"
#include "math/IntrinsicsSupport.h"
#include "plugin/varnel/filters/LaneMath.h"

namespace oru::varnel {

using math::fastExp2;
using math::fastLog;
using math::fastPow;
// The conversion's own steps on lanes (LaneMath.h), each in the scalar order of operations.
namespace {
namespace quad {

// Declared here, so that they hide the scalar helpers of the same names around this namespace.
using lanes::F4, lanes::I4, lanes::U4, lanes::F8, lanes::I8, lanes::U8, lanes::F16, lanes::Lanes, lanes::IOf, lanes::UOf;
using lanes::splat, lanes::laneIndex, lanes::all, lanes::maxOf, lanes::minOf, lanes::absOf, lanes::lookup;
using lanes::clamp01, lanes::clampK, lanes::clampL, lanes::clamp2, lanes::clamp8;
using lanes::log2Polynomial, lanes::fastLog, lanes::fastExp2, lanes::fastPow;

#define ORU_LANES template <class F> [[gnu::always_inline]] inline

ORU_LANES F shadowWeight(F v) { return fastExp2((v * v) * -17.31234f); }
ORU_LANES F highlightWeight(F v) { return fastExp2(((v - 1.0f) * (v - 1.0f)) * -17.31234f); }
ORU_LANES F midtoneWeight(F v, float k) { return fastExp2((((v - 0.5f) * (v - 0.5f)) * k) * 1.442695f); }

ORU_LANES F vignetteFalloff(F v) {
  const F a = v * 1.4619883f;
  const F w = (v - 0.684f) * 3.1645572f;
  return v < 0.684f ? (a * a) * 0.684f : 0.684f + (1.0f - (1.0f - w) * (1.0f - w)) * 0.31599998f;
}

ORU_LANES F burnedEdge(F t, float strength, float size, float transition) {
  const float c = size * 0.342f;
  const float e = transition * 0.04883f;
  const float f = (((e + 0.0464f) * c) * 13.21004f + e) + 0.04883f;
  const F ramp = 1.0f - (t - (c - f)) / ((f + f) + 0.0001f);
  const F g = t < c - f ? splat<F>(1.0f) : (t <= f + c ? ramp : splat<F>(0.0f));
  const F upper = (1.0f - fastPow(1.0f - (g - 0.5f) * 1.996008f, splat<F>(1.6f))) + 1.0f;
  const F lower = fastPow(g + g, splat<F>(1.6f));
  const F h = t > f + c ? splat<F>(0.0f) : (g >= 0.5f ? upper : lower);
  const F beLut = h * 0.5f;
  return (beLut + beLut) * strength;
}

ORU_LANES F contrastCurve(F l, float cf, float ch, float pS, float pH) {
  const IOf<F> lower = ~(l > 0.5f);
  const F h = lower ? l + l : 2.0f - (l + l);
  const F h1 = maxOf(h, splat<F>(0.0001f));
  const F full = fastPow(h1, splat<F>(cf));
  const F half = fastPow(h1, splat<F>(ch));
  const F fullL = lower ? full * 0.5f : 1.0f - full * 0.5f;
  const F halfL = lower ? half * 0.5f : 1.0f - half * 0.5f;
  const F w = lower ? (absOf(l - 0.666f) * 1.5015014f) * pS : (absOf(l - 0.333f) * 1.4992504f) * pH;
  return (1.0f - w) * fullL + w * halfL;
}

// protect: pS or pH is not 0. Without protection each change adds a zero to a finite value (L is never
// -0, sExp never infinite), which changes nothing: the steps are left out of the chain.
ORU_LANES F protectedPower(F L, F a, F sExp, float pS, float pH, bool protect) {
  if (protect) {
    L = L + ((a * 0.2f) * clamp01(0.33f - L)) * pS;
    L = L + ((a * -0.2f) * clamp01(L - 0.67f)) * pH;
    sExp = sExp + (sExp * pS) * clamp01(0.33f - L);
    sExp = (sExp * pH) * clamp01(L - 0.67f) + sExp;
  }
  // fastExp2 is 0 below -127 (and for NaN) itself.
  const F e2 = fastExp2(sExp + sExp);
  return fastPow(clampL(L), e2);
}

ORU_LANES F hueWeight(F h1, float h2) {
  const F hi = h1 > h2 ? h1 : splat<F>(h2);
  const F lo = h1 > h2 ? splat<F>(h2) : h1;
  const F a = (360.0f - hi) + lo;
  const F b = hi - lo;
  const F d = a < b ? a : b;
  return fastExp2((d * d) * -0.001167229f);
}

// applyColorFilter on lanes, the cosine in lanes of doubles. With no filter strength it is
// multiplied by 0, so it is left out; that can change the sign of a zero exponent only, which the
// power that follows does not see. Its two terms of w + added - taken come apart: they do not depend
// on w, so they can be worked out before it.
template <class F>
struct ColourTerms {
  F added, taken;
};
ORU_LANES ColourTerms<F> colorFilterTerms(F r, F g, F b, float hue, float s, const float sens[6]) {
  const F t = maxOf(maxOf(r, g), b);
  const F u = minOf(minOf(r, g), b);
  const F sat = t != 0.0f ? 1.0f - u / t : splat<F>(0.0f);
  // A later sector wins ties.
  F h = splat<F>(0.0f);
  // The channels are clamped (never NaN): at least both others is at least their larger one.
  h = r >= maxOf(g, b) ? (g - b) * 60.0f / (t - u) : h;
  h = g >= maxOf(r, b) ? (b - r) * 60.0f / (t - u) + 120.0f : h;
  h = b >= maxOf(r, g) ? (r - g) * 60.0f / (t - u) + 240.0f : h;
  h = h < 0.0f ? h + 360.0f : h;
  h = t != u ? h : splat<F>(0.0f);
  // A weight (finite, not negative) times a sensitivity of 0 is that zero, its sign included.
  auto weighted = [&](int k) __attribute__((always_inline)) {
    return sens[k] == 0.0f ? splat<F>(sens[k]) : hueWeight(h, 60.0f * float(k)) * sens[k];
  };
  F sum = weighted(0);
  for (int k = 1; k < 6; ++k) sum = sum + weighted(k);
  F c = splat<F>(0.0f);
  if (s != 0.0f) {
    const F hi = h < hue ? splat<F>(hue) : h;
    const F lo = hue < h ? splat<F>(hue) : h;
    const F a = (360.0f - hi) + lo;
    const F dd = hi - lo;
    const F d = dd < a ? dd : a;
    const F angle = d * 0.017453292f;
    // Eight doubles at a time where there are eight lanes or more (one AVX-512 register), else four.
    typedef float Quarter __attribute__((vector_size(16)));
    typedef double Doubles4 __attribute__((vector_size(32)));
    typedef float Half __attribute__((vector_size(32)));
    typedef double Doubles8 __attribute__((vector_size(64)));
    constexpr int kPart = Lanes<F>::N < 8 ? 4 : 8;
    using Part = std::conditional_t<kPart == 4, Quarter, Half>;
    using Doubles = std::conditional_t<kPart == 4, Doubles4, Doubles8>;
    for (int i = 0; i < Lanes<F>::N; i += kPart) {
      Part part;
      __builtin_memcpy(&part, reinterpret_cast<const float*>(&angle) + i, sizeof part);
      part = __builtin_convertvector(colourFilterCosine(__builtin_convertvector(part, Doubles)), Part);
      __builtin_memcpy(reinterpret_cast<float*>(&c) + i, &part, sizeof part);
    }
    c = c > 0.0f ? c * 0.845f : c;
  }
  return {sum * ((t * -1.8f) * sat), ((t + t) * sat) * (c * s)};
}

// Square roots and the processor's reciprocal estimate lane by lane, as the scalar code takes them.
ORU_LANES F sqrtOf(F v) {
  for (int i = 0; i < Lanes<F>::N; ++i) v[i] = std::sqrt(v[i]);
  return v;
}
ORU_LANES F reciprocalOf(F v) {
  for (int i = 0; i < Lanes<F>::N; ++i) v[i] = fastReciprocal(v[i]);
  return v;
}

// controlPointBlend on lanes: x per lane, y shared.
ORU_LANES void controlPointBlend(F x, float y, const ControlPointRecord* records, int n, F c0, F c1, F c2, F q[4],
                                 F r[4]) {
  const F k0 = (c0 * 1.4691f + c1 * 0.63115f) + c2 * 0.3348f;
  const F k1 = c1 * -0.6856f - c2 * 4.2318f;
  const F k2 = c1 * -2.1159f - c2 * 0.7152f;
  F sw = splat<F>(1e-06f);
  for (int i = 0; i < n; ++i) {
    const ControlPointRecord& cp = records[i];
    const F dx = cp.px - x;
    const float dy = cp.py - y;
    const F d = (((absOf(k0 - cp.key[0]) * 120.0f + absOf(k1 - cp.key[1]) * 160.0f) + absOf(k2 - cp.key[2]) * 160.0f) +
                 sqrtOf(dx * dx + dy * dy) * cp.scale) +
                cp.offset;
    const F w = 1.0f / ((d * d) * d);
    for (int c = 0; c < 4; ++c) {
      q[c] = q[c] + w * cp.first[c];
      r[c] = r[c] + w * cp.second[c];
    }
    sw = sw + w;
  }
  const F inv = reciprocalOf(sw);
  for (int c = 0; c < 4; ++c) {
    q[c] = q[c] * inv;
    r[c] = r[c] * inv;
  }
}

// relightColor on lanes.
ORU_LANES void relightColor(F r, F g, F b, F y, F l, F out[3]) {
  const F iy = 1.442695f / log2Polynomial(y);
  const F k = (l * 0.7f) / y;
  const F kHigh = l / y;
  const F in[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    const F cc = in[c] > 0.001f ? in[c] : splat<F>(0.001f);
    const F x = fastLog(cc) * iy;
    const F mid = clamp01(fastPow(l, x) * 0.3f + k * in[c]);
    out[c] = y > 0.999f ? kHigh * in[c] : (y < 0.001f ? l : mid);
  }
}

// N floats from memory, unaligned.
ORU_LANES F load(const float* p) {
  F v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Exponent ratios of additive changes d to the value K (iL = 1 / log of K); r0 where d is zero.
// zero is cleared when d is not 0 in every lane.
template <class F>
struct LogRatios {
  F K, iL, r0;
  [[gnu::always_inline]] F operator()(F d, bool& zero) const {
    const IOf<F> none = d == 0.0f;
    // Most terms are zero in all lanes (their slider at 0): no logarithm to take.
    if (all<F>(none)) return r0;
    zero = false;
    return none ? r0 : clamp8(fastLog(clampK(K + d)) * iL);
  }
  [[gnu::always_inline]] F operator()(F d) const {
    bool zero = true;
    return (*this)(d, zero);
  }
  // A plane's difference to the luma, weighted; a missing plane makes the term exactly zero.
  template <class In, class W>
  [[gnu::always_inline]] F ofPlane(const In& in, int k, W weight, F Y, bool& zero) const {
    return in.has[k] ? (*this)((in.planes[k] - Y) * weight, zero) : r0;
  }
};

// The film curve's linear interpolation between its 256 entries, as filmCurveAt does it. Inside (0, 1)
// u is positive and below 255, so truncation is the floor and the next entry the ceiling.
ORU_LANES F filmCurve(F L, const float* curve) {
  // 0 < L < 1 by the bits: positive floats order as their bits, and no other value's bits less one lie
  // below those of 1.
  const IOf<F> inside = reinterpret_cast<IOf<F>>(reinterpret_cast<UOf<F>>(L) - 1u < 0x3F7FFFFFu);
  const F u = inside ? L * 255.0f : splat<F>(0.0f);
  const IOf<F> il = __builtin_convertvector(u, IOf<F>);
  const F lo = __builtin_convertvector(il, F);
  const IOf<F> whole = lo == u;
  const F hi = whole ? lo : lo + 1.0f;
  const IOf<F> ih = whole ? il : il + 1;
  const F cl = lookup(curve, il);
  const F ch = lookup(curve, ih);
  const F mixed = whole ? cl : (hi - u) * cl + (u - lo) * ch;
  return inside ? mixed : (L >= 1.0f ? splat<F>(curve[255]) : splat<F>(curve[0]));
}

#undef ORU_LANES

}  // namespace quad
}  // namespace

// Pixels' inputs side by side, one lane each.
template <class F>
struct CentralPixelLanes {
  F r, g, b, c0, c1, c2;
  F planes[7];  // as in CentralConversionRow; 0 where the row has no plane
  bool has[7];
};

template <class F>
struct CentralRgbLanes {
  F r, g, b;
};

namespace {

// A row's lanes before any pixel is read: every input 0, the planes the row has marked.
template <class F>
[[gnu::always_inline]] inline CentralPixelLanes<F> rowLanes(const uint16_t* const* planes) {
  CentralPixelLanes<F> q;
  q.r = q.g = q.b = q.c0 = q.c1 = q.c2 = quad::splat<F>(0.0f);
  for (int k = 0; k < 7; ++k) {
    q.has[k] = planes[k] != nullptr;
    q.planes[k] = quad::splat<F>(0.0f);
  }
  return q;
}

}  // namespace

template <class F4, bool CP>
[[gnu::always_inline]] inline CentralRgbLanes<F4> CentralConversion::convertLanes(const CentralPixelLanes<F4>& in,
                                                                                  int x, const RowTerms& row,
                                                                                  const ColumnTerms& columns,
                                                                                  int c) const {
  using I4 = quad::IOf<F4>;
  using U4 = quad::UOf<F4>;
  const F4 zero = quad::splat<F4>(0.0f);
  // 1-4: inputs and their differences to the luma.
  const F4 Y = (0.299f * in.r + 0.587f * in.g) + 0.114f * in.b;
  const F4 cb = in.c1 - 0.5f, cr = in.c2 - 0.5f;
  const F4 aR = quad::clamp01((Y + cb * -0.000927f) + cr * 1.402f);
  const F4 aG = quad::clamp01((Y + cb * -0.344f) + cr * -0.714f);
  const F4 aB = quad::clamp01((Y + cb * 1.772f) + cr * 0.00099f);
  const F4 Emax = quad::maxOf(quad::maxOf(aR, aG), aB) - Y;
  const F4 Emin = quad::minOf(quad::minOf(aR, aG), aB) - Y;
  const F4 dSt = in.has[4] ? in.planes[4] - Y : zero;
  const F4 S = in.planes[6];
  // 5: overlay of Y with S, minus Y.
  const F4 soft = Y > 0.5f ? (((1.0f - Y) * 2.0f) * S + (Y - (1.0f - Y))) - Y : (Y + Y) * S - Y;
  // 6: control points; without them the sums keep their start values, the same in every lane.
  using V = std::conditional_t<CP, F4, float>;
  auto clamp2V = [](V v) {
    if constexpr (CP)
      return quad::clamp2(v);
    else
      return clamp2(v);
  };
  const I4 xi = quad::laneIndex<F4>(x);
  V Q[4], R[4];
  if constexpr (CP) {
    for (int k = 0; k < 4; ++k) Q[k] = R[k] = zero;
    Q[2] = quad::splat<F4>(5e-07f);
    quad::controlPointBlend(__builtin_convertvector(xi, F4), row.y, _records, _recordCount, in.c0, in.c1, in.c2, Q,
                            R);
  } else {
    Q[0] = Q[1] = Q[3] = R[0] = R[1] = R[2] = R[3] = 0.0f;
    Q[2] = 5e-07f;
  }
  // 7: additive terms.
  const V aJ = clamp2V(R[0] + _aWP);
  const V aI = clamp2V(R[1] + _aBP);
  V I;
  if constexpr (CP)
    I = quad::minOf(aI, aJ);
  else
    I = std::min(aI, aJ);
  const V sA = Q[3] + _gS;
  const F4 eMax = Emax * (clamp01(_aB) * 0.666f);
  const F4 eMin = Emin * (clamp01(-_aB) * 0.666f);
  // 8: control-point contrast around the pivot.
  F4 tCP = zero;
  if constexpr (CP) {
    const F4 P = Q[2];
    const F4 e = quad::fastExp2(Q[1] * 2.0f);
    const F4 above = quad::fastPow(quad::maxOf(1.0f - (Y - P) / (1.0f - P), quad::splat<F4>(2e-05f)), e);
    const F4 below = quad::fastPow(quad::maxOf(Y / P, quad::splat<F4>(2e-05f)), e);
    tCP = Y >= P ? ((1.0f - above) * (1.0f - P) + P) - Y : below * P - Y;
  }
  // 14, first part: the colour filter's terms depend on the noise-reduced colour alone. Worked out here,
  // ahead of the long chain to W, they overlap with it.
  quad::ColourTerms<F4> colour{zero, zero};
  if (_colour) {
    const F4 cR = quad::clamp01((in.c0 + cb * -0.000927f) + cr * 1.402f);
    const F4 cG = quad::clamp01((in.c0 + cb * -0.344f) + cr * -0.714f);
    const F4 cB = quad::clamp01((in.c0 + cb * 1.772f) + cr * 0.00099f);
    const float sens[6] = {_sR, _sYe, _sG, _sCy, _sB, _sMg};
    colour = quad::colorFilterTerms(cR, cG, cB, _hue, _s, sens);
  }
  // 9-11: brightness exponent, vignette, burned edges.
  F4 Wd;
  if constexpr (CP)
    Wd = quad::splat<F4>(-_gB - _aB * 0.2f) - Q[0];
  else
    Wd = quad::splat<F4>((-_gB - _aB * 0.2f) - 0.0f);
  if (_vignette) {
    const F4 p =
        quad::fastPow(quad::load<F4>(columns.vignettePower.data() + c) + row.vignettePower, quad::splat<F4>(_is)) * _k;
    const F4 pn = p / _norm;
    const F4 hv = (pn > _a8) & (1.0f - _a8 > 0.0f ? -1 : 0) ? (pn - _a8) / (1.0f - _a8) : zero;
    U4 h = (row.hash + reinterpret_cast<U4>(xi)) * 1025u;
    h ^= h >> 6;
    h *= 9u;
    h ^= h >> 11;
    h = h * 32769u;
    const U4 g1 = h * 1664525u + 1013904223u;
    const U4 g2 = g1 * 1664525u + 1013904223u;
    const F4 u = __builtin_convertvector(reinterpret_cast<I4>((h & 1023u) + (g1 & 1023u) + (g2 & 1023u)), F4);
    Wd = Wd - ((u * 4.344412e-06f + quad::vignetteFalloff(hv)) - 0.0066665f) * _vS;
  }
  if (_burnedEdges) {
    Wd = Wd + row.edgeTop;
    Wd = Wd + row.edgeBottom;
    Wd = Wd + quad::load<F4>(columns.edgeLeft.data() + c);
    Wd = Wd + quad::load<F4>(columns.edgeRight.data() + c);
  }
  // 12-13: the additive changes as exponent ratios.
  const F4 K = Wd > 0.0f ? (1.0f - Wd * 0.1f) * Y : Y;
  const F4 lK = quad::fastLog(quad::clampK(K));
  const F4 iL = 1.0f / lK;
  const F4 r0 = quad::clamp8(lK * iL);
  const quad::LogRatios<F4> ratio{K, iL, r0};
  bool allZero = true;
  const F4 rSoft = ratio(soft * _sc, allZero);
  const F4 rMin = ratio(eMin, allZero), rMax = ratio(eMax, allZero);
  const F4 r1 = ratio.ofPlane(in, 0, std::fabs(_aB) * 0.2f, Y, allZero);
  const F4 r2 = ratio.ofPlane(in, 1, I, Y, allZero);
  const F4 rHi = ratio.ofPlane(in, 2, clamp2V((aJ - I) + clamp01(_aB) * 0.25f), Y, allZero);
  const F4 rLo = ratio.ofPlane(in, 3, clamp2V((aI - I) + clamp01(-_aB) * 0.25f), Y, allZero);
  const F4 rFine = ratio.ofPlane(in, 5, ((R[2] + _fS) + std::fabs(_aB) * 0.2f) + _sc * 0.25f, Y, allZero);
  const F4 rCP = CP ? ratio(tCP, allZero) : r0;
  // With every term zero the product is a power of r0, and r0 (lK times 1 / lK) is 1 or the float below:
  // the logarithm of each one's power is worked out once, which takes a long chain of work off every pixel.
  F4 logProd;
  const quad::IOf<F4> one = r0 == 1.0f;
  if (allZero && quad::all<F4>(one ? one : (r0 == kBelowOne))) {
    logProd = one ? quad::splat<F4>(_logPowerOfR0[1]) : quad::splat<F4>(_logPowerOfR0[0]);
  } else {
    const F4 prod = rMin * rMax * r1 * r2 * rHi * rLo * rFine * rCP * (rSoft * rSoft);
    logProd = quad::fastLog(prod) * kInvLog4;
  }
  F4 W = Wd + logProd;
  const F4 sExp = quad::fastLog(in.has[4] ? ratio(sA * dSt) : r0) * 0.7213475f;
  // 14: colour filter on the noise-reduced colour (its terms worked out above).
  if (_colour) W = (W + colour.added) - colour.taken;
  // 15: main power.
  // Without protection pr is 0 and W * 1 is W, unless K is infinite or NaN (float input), where 0 * K is NaN.
  if (_protect || !quad::all<F4>(quad::absOf(K) < INFINITY)) {
    const F4 pr = W > 0.0f ? (1.0f - K) * _pS : _pH * K;
    W = W * (1.0f - pr);
  }
  const F4 z = W + W;
  F4 e = z < -127.0f ? quad::splat<F4>(0.0625f) : quad::fastExp2(z);
  e = e >= 0.0625f ? e : quad::splat<F4>(0.0625f);
  e = e > 16.0f ? quad::splat<F4>(16.0f) : e;
  const F4 Kc = e > 8.0f ? quad::maxOf(K, quad::splat<F4>(0.01f)) : quad::maxOf(K, quad::splat<F4>(2e-05f));
  F4 L = quad::fastPow(Kc, e);
  // 16: structure.
  if constexpr (CP)
    L = quad::protectedPower(L, quad::clamp01(quad::absOf(sA)), sExp, _pS, _pH, _protect);
  else
    L = quad::protectedPower(L, quad::splat<F4>(clamp01(std::fabs(sA))), sExp, _pS, _pH, _protect);
  // 17: contrast.
  if (_contrast) L = quad::contrastCurve(L, _cf, _ch, _pS, _pH);
  // 18: film curve.
  if (_filmCurve) {
    L = quad::filmCurve(L, _curve);
  } else {
    L = quad::clamp01(L);
  }
  // 19: tonal brightness.
  if (_tonalBrightness) {
    F4 b = ((-(quad::shadowWeight(L) * _lo)) - quad::midtoneWeight(L, -2.5f) * _med) - quad::highlightWeight(L) * _hi;
    if (_protect) {
      const F4 pb = b > 0.0f ? (1.0f - L) * _pS : _pH * L;
      b = b * (1.0f - pb);
    }
    const F4 zb = b + b;
    const F4 e3 = quad::fastExp2(zb);
    L = quad::fastPow(quad::clampL(L), e3);
  }
  // 20: tonal structure.
  if (_tonalStructure) {
    const F4 lnL = quad::fastLog(quad::clampK(L));
    // A weight (finite, not negative) times a strength of 0 is that zero, its sign included: a
    // range's slider at 0 costs no power of two.
    auto weighted = [&](float strength, auto weight) __attribute__((always_inline)) {
      return strength == 0.0f ? quad::splat<F4>(strength) : weight() * strength;
    };
    const F4 at = (weighted(_medS, [&] { return quad::midtoneWeight(L, -15.0f); }) +
                   weighted(_loS, [&] { return quad::shadowWeight(L); })) +
                  weighted(_hiS, [&] { return quad::highlightWeight(L); });
    const F4 r = quad::clamp8(quad::fastLog(quad::clampK(at * dSt + L)) / lnL);
    const F4 sE = quad::fastLog(r) * 0.7213475f;
    L = quad::protectedPower(L, quad::clamp01(quad::absOf(at)), sE, _pS, _pH, _protect);
  }
  // 21: selective colorization, only with control points.
  if constexpr (CP) {
    const F4 sc2 = quad::clamp01(R[3] * 1.25f - 0.125f);
    const I4 plain = sc2 == 0.0f;
    if (!quad::all<F4>(plain)) {
      F4 colour[3];
      quad::relightColor(in.r, in.g, in.b, Y, L, colour);
      CentralRgbLanes<F4> o;
      o.r = plain ? L : (1.0f - sc2) * L + sc2 * colour[0];
      o.g = plain ? L : (1.0f - sc2) * L + sc2 * colour[1];
      o.b = plain ? L : (1.0f - sc2) * L + sc2 * colour[2];
      return o;
    }
  }
  return {L, L, L};
}

namespace {

constexpr float kScale8 = 0.003921569f;
constexpr float kScale16 = 1.5259022e-05f;

// One pixel's colour from a row of the input layout, scaled to [0, 1].
template <CentralInputLayout Layout>
[[gnu::always_inline]] inline void readColour(const void* input, int i, float& r, float& g, float& b) {
  if constexpr (Layout == CentralInputLayout::Rgb8) {
    const uint8_t* p = static_cast<const uint8_t*>(input) + 3 * i;
    r = p[0] * kScale8;
    g = p[1] * kScale8;
    b = p[2] * kScale8;
  } else if constexpr (Layout == CentralInputLayout::Rgba16 || Layout == CentralInputLayout::Rgb16) {
    const uint16_t* p = static_cast<const uint16_t*>(input) + (Layout == CentralInputLayout::Rgb16 ? 3 : 4) * i;
    r = p[0] * kScale16;
    g = p[1] * kScale16;
    b = p[2] * kScale16;
  } else {
    const float* p = static_cast<const float*>(input) + 4 * i;
    r = p[0];
    g = p[1];
    b = p[2];
  }
}

}  // namespace

template <class F, CentralInputLayout Layout, bool CP>
[[gnu::always_inline]] inline void CentralConversion::convertRowLanes(const CentralConversionRow& row, int& j,
                                                                      int count, int x0, int y, float* outRgba,
                                                                      const ColumnTerms& columns) const {
  constexpr int N = quad::Lanes<F>::N;
  const RowTerms terms = rowTerms(y);
  const uint16_t* const* planes = row.planes;
  const int c0 = x0 - columns.x0;
  CentralPixelLanes<F> q = rowLanes<F>(planes);
  for (; j + N <= count; j += N) {
    for (int l = 0; l < N; ++l) {
      const int i = j + l;
      float r, g, b;
      readColour<Layout>(row.input, i, r, g, b);
      q.r[l] = r;
      q.g[l] = g;
      q.b[l] = b;
      if (row.denoised) {
        const uint16_t* p = row.denoised + row.denoisedStride * i;
        q.c0[l] = p[0] * kScale16;
        q.c1[l] = p[1] * kScale16;
        q.c2[l] = p[2] * kScale16;
      }
    }
    for (int k = 0; k < 7; ++k)
      if (planes[k]) {
        const uint16_t* p = planes[k] + j;
        for (int l = 0; l < N; ++l) q.planes[k][l] = float(p[l]);
        q.planes[k] = q.planes[k] * kScale16;
      }
    const CentralRgbLanes<F> o = convertLanes<F, CP>(q, x0 + j, terms, columns, c0 + j);
    for (int l = 0; l < N; ++l) {
      float* out = outRgba + 4 * (j + l);
      out[0] = o.r[l];
      out[1] = o.g[l];
      out[2] = o.b[l];
      out[3] = 1.0f;
    }
  }
}

#if defined(__x86_64__)
namespace {

// Eight pixels' channels as floats in [0, 1]: 16-bit pixels of C channels, 8-bit RGB.
template <int C>
[[gnu::target("avx2"), gnu::always_inline]] inline void channels16(const uint16_t* p, __m256& r, __m256& g,
                                                                   __m256& b) {
  __m128i x[3];
  filtering::lanes::word16Channels<C>(p, x);
  __m256* out[3] = {&r, &g, &b};
  for (int c = 0; c < 3; ++c)
    *out[c] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(x[c])), _mm256_set1_ps(kScale16));
}

[[gnu::target("avx2"), gnu::always_inline]] inline void channels8(const uint8_t* p, __m256& r, __m256& g, __m256& b) {
  __m128i x[3];
  filtering::lanes::rgb8Channels(p, x);
  __m256* out[3] = {&r, &g, &b};
  for (int c = 0; c < 3; ++c)
    *out[c] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(x[c])), _mm256_set1_ps(kScale8));
}

// Eight pixels' colour from pixel j, and their noise-reduced colour where the row has it packed in
// threes, as floats in [0, 1].
template <CentralInputLayout Layout>
[[gnu::target("avx2"), gnu::always_inline]] inline void eightInputs(const CentralConversionRow& row, int j,
                                                                    __m256 colour[3], __m256 denoised[3]) {
  constexpr int C = Layout == CentralInputLayout::Rgba16 ? 4 : 3;
  if constexpr (Layout == CentralInputLayout::Rgb8)
    channels8(static_cast<const uint8_t*>(row.input) + 3 * j, colour[0], colour[1], colour[2]);
  else
    channels16<C>(static_cast<const uint16_t*>(row.input) + C * j, colour[0], colour[1], colour[2]);
  if (row.denoised && row.denoisedStride == 3)
    channels16<3>(row.denoised + 3 * j, denoised[0], denoised[1], denoised[2]);
}

// The noise-reduced colour of the lanes' pixels from pixel j, value by value (any stride).
template <class F>
[[gnu::always_inline]] inline void denoisedByValue(const CentralConversionRow& row, int j, CentralPixelLanes<F>& q) {
  for (int l = 0; l < quad::Lanes<F>::N; ++l) {
    const uint16_t* p = row.denoised + row.denoisedStride * (j + l);
    q.c0[l] = p[0] * kScale16;
    q.c1[l] = p[1] * kScale16;
    q.c2[l] = p[2] * kScale16;
  }
}

// Eight grey values as eight RGBA pixels (L, L, L, 1).
[[gnu::target("avx2"), gnu::always_inline]] inline void storeGrey(__m256 L, float* out) {
  const __m256 one = _mm256_set1_ps(1.0f);
  for (int k = 0; k < 4; ++k) {
    const __m256i index = _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1, 2 * k + 1, 2 * k + 1);
    _mm256_storeu_ps(out + 8 * k, _mm256_blend_ps(_mm256_permutevar8x32_ps(L, index), one, 0x88));
  }
}

}  // namespace

// The loop of convertRowLanes in eight lanes, with integer inputs read by shuffles rather than value by
// value and the results written by permutes: the conversion itself is the same code.
template <CentralInputLayout Layout>
void CentralConversion::convertRowAvx2(const CentralConversionRow& row, int& j, int count, int x0, int y,
                                       float* outRgba, const ColumnTerms& columns) const {
  if constexpr (Layout == CentralInputLayout::RgbaFloat) {
    convertRowLanes<quad::F8, Layout, false>(row, j, count, x0, y, outRgba, columns);
  } else {
    using F = quad::F8;
    const RowTerms terms = rowTerms(y);
    const uint16_t* const* planes = row.planes;
    const int c0 = x0 - columns.x0;
    CentralPixelLanes<F> q = rowLanes<F>(planes);
    const __m256 k16 = _mm256_set1_ps(kScale16);
    for (; j + 8 <= count; j += 8) {
      __m256 colour[3], denoised[3];
      eightInputs<Layout>(row, j, colour, denoised);
      q.r = F(colour[0]), q.g = F(colour[1]), q.b = F(colour[2]);
      if (row.denoised) {
        if (row.denoisedStride == 3)
          q.c0 = F(denoised[0]), q.c1 = F(denoised[1]), q.c2 = F(denoised[2]);
        else
          denoisedByValue(row, j, q);
      }
      for (int k = 0; k < 7; ++k)
        if (planes[k]) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[k] + j));
          q.planes[k] = F(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), k16));
        }
      storeGrey(__m256(convertLanes<F, false>(q, x0 + j, terms, columns, c0 + j).r), outRgba + 4 * j);
    }
  }
}

template <CentralInputLayout Layout>
void CentralConversion::convertRowAvx2ControlPoints(const CentralConversionRow& row, int& j, int count, int x0, int y,
                                                    float* outRgba, const ColumnTerms& columns) const {
  convertRowLanes<quad::F8, Layout, true>(row, j, count, x0, y, outRgba, columns);
}

// The 256-bit casts leave the upper halves undefined on purpose; GCC 12 warns about them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace {

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 joinHalves(__m256 lo, __m256 hi) {
  return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

}  // namespace

// The loop of convertRowAvx2 in sixteen lanes: each input is read as two groups of eight.
template <CentralInputLayout Layout>
void CentralConversion::convertRowAvx512(const CentralConversionRow& row, int& j, int count, int x0, int y,
                                         float* outRgba, const ColumnTerms& columns) const {
  if constexpr (Layout == CentralInputLayout::RgbaFloat) {
    convertRowLanes<quad::F16, Layout, false>(row, j, count, x0, y, outRgba, columns);
  } else {
    using F = quad::F16;
    const RowTerms terms = rowTerms(y);
    const uint16_t* const* planes = row.planes;
    const int c0 = x0 - columns.x0;
    CentralPixelLanes<F> q = rowLanes<F>(planes);
    const __m512 k16 = _mm512_set1_ps(kScale16);
    for (; j + 16 <= count; j += 16) {
      __m256 colour[2][3], denoised[2][3];
      for (int h = 0; h < 2; ++h) eightInputs<Layout>(row, j + 8 * h, colour[h], denoised[h]);
      F* const in[6] = {&q.r, &q.g, &q.b, &q.c0, &q.c1, &q.c2};
      for (int c = 0; c < 3; ++c) *in[c] = F(joinHalves(colour[0][c], colour[1][c]));
      if (row.denoised) {
        if (row.denoisedStride == 3)
          for (int c = 0; c < 3; ++c) *in[3 + c] = F(joinHalves(denoised[0][c], denoised[1][c]));
        else
          denoisedByValue(row, j, q);
      }
      for (int k = 0; k < 7; ++k)
        if (planes[k]) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(planes[k] + j));
          q.planes[k] = F(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(v)), k16));
        }
      const __m512 L = __m512(convertLanes<F, false>(q, x0 + j, terms, columns, c0 + j).r);
      storeGrey(_mm512_castps512_ps256(L), outRgba + 4 * j);
      storeGrey(_mm512_extractf32x8_ps(L, 1), outRgba + 4 * j + 32);
    }
  }
}

template <CentralInputLayout Layout>
void CentralConversion::convertRowAvx512ControlPoints(const CentralConversionRow& row, int& j, int count, int x0,
                                                      int y, float* outRgba, const ColumnTerms& columns) const {
  convertRowLanes<quad::F16, Layout, true>(row, j, count, x0, y, outRgba, columns);
}
#pragma GCC diagnostic pop
#endif

// One loop per input layout, so the pixel loop carries no switch.
template <CentralInputLayout Layout>
void CentralConversion::convertRowIn(const CentralConversionRow& row, int count, int x0, int y, float* outRgba,
                                     const ColumnTerms& columns) const {
  const float fy = static_cast<float>(y);
  const uint32_t rowHash = math::rowHash(y);
  const float rowTerm = std::fabs(fy - _cy) * _iry;
  CentralPixelInput in;
  const uint16_t* const* planes = row.planes;
  in.hasSinter1 = planes[0] != nullptr;
  in.hasSinter2 = planes[1] != nullptr;
  in.hasSinterHi = planes[2] != nullptr;
  in.hasSinterLow = planes[3] != nullptr;
  in.hasStructure = planes[4] != nullptr;
  in.hasFineStructure = planes[5] != nullptr;
  int j = 0;
#if defined(__x86_64__)
  if (count >= 16 && filtering::lanes::sixteenLanes()) {
    if (_controlPoints)
      convertRowAvx512ControlPoints<Layout>(row, j, count, x0, y, outRgba, columns);
    else
      convertRowAvx512<Layout>(row, j, count, x0, y, outRgba, columns);
  }
  if (count - j >= 8 && math::vectorPathAllows(math::VectorPath::Avx2)) {
    if (_controlPoints)
      convertRowAvx2ControlPoints<Layout>(row, j, count, x0, y, outRgba, columns);
    else
      convertRowAvx2<Layout>(row, j, count, x0, y, outRgba, columns);
  }
#endif
  if (count - j >= 4 && math::intrinsicsSupport().useSse2()) {
    if (_controlPoints)
      convertRowLanes<quad::F4, Layout, true>(row, j, count, x0, y, outRgba, columns);
    else
      convertRowLanes<quad::F4, Layout, false>(row, j, count, x0, y, outRgba, columns);
  }
  for (; j < count; ++j) {
    readColour<Layout>(row.input, j, in.r, in.g, in.b);
    if (row.denoised) {
      const uint16_t* p = row.denoised + row.denoisedStride * j;
      in.c0 = p[0] * kScale16;
      in.c1 = p[1] * kScale16;
      in.c2 = p[2] * kScale16;
    }
    if (planes[0]) in.sinter1 = planes[0][j] * kScale16;
    if (planes[1]) in.sinter2 = planes[1][j] * kScale16;
    if (planes[2]) in.sinterHi = planes[2][j] * kScale16;
    if (planes[3]) in.sinterLow = planes[3][j] * kScale16;
    if (planes[4]) in.structure = planes[4][j] * kScale16;
    if (planes[5]) in.fineStructure = planes[5][j] * kScale16;
    if (planes[6]) in.softContrast = planes[6][j] * kScale16;
    const Rgb o = convert(in, static_cast<float>(x0 + j), fy, rowHash, rowTerm);
    float* out = outRgba + 4 * j;
    out[0] = o.r;
    out[1] = o.g;
    out[2] = o.b;
    out[3] = 1.0f;
  }
}

void CentralConversion::convertRow(const CentralConversionRow& row, int count, int x0, int y, float* outRgba,
                                   const ColumnTerms* columns) const {
  ColumnTerms own;
  if (!columns) {
    own = columnTerms(x0, count);
    columns = &own;
  }
  ORU_ASSERT(x0 >= columns->x0 && x0 + count <= columns->x0 + columns->count);
  switch (row.layout) {
    case CentralInputLayout::Rgb8:
      return convertRowIn<CentralInputLayout::Rgb8>(row, count, x0, y, outRgba, *columns);
    case CentralInputLayout::Rgba16:
      return convertRowIn<CentralInputLayout::Rgba16>(row, count, x0, y, outRgba, *columns);
    case CentralInputLayout::Rgb16:
      return convertRowIn<CentralInputLayout::Rgb16>(row, count, x0, y, outRgba, *columns);
    case CentralInputLayout::RgbaFloat:
      return convertRowIn<CentralInputLayout::RgbaFloat>(row, count, x0, y, outRgba, *columns);
  }
}

}  // namespace oru::varnel
