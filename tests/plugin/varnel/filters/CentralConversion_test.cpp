/*
 * Checks the grey conversion in two steps. A scalar reference written out here fixes what
 * convertPixel returns for one stage at a time, compared without tolerance, and the row tests then
 * hold convertRow to convertPixel bit for bit across input layouts, row lengths and vector widths.
 * The remaining tests look at the direction of effects, switched-off sections, control points, and
 * which source images a set of values needs. Vector limits are global state, so the tests that
 * change them hold a guard object that puts them back.
 */
#include "plugin/varnel/filters/CentralConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "math/FastMath.h"
#include "math/IntrinsicsSupport.h"

namespace oru::varnel {
namespace {

using math::fastExp2;
using math::fastLog;
using math::fastPow;

// Maps entry i to i / 255, so the film curve step gives back its input up to rounding and a
// comparison sees the earlier stages.
std::vector<float> identityCurve() {
  std::vector<float> t(256);
  for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
  return t;
}

// Literal transcription of the conversion steps for one pixel with the stages this file exercises
// (brightness, sinter/structure images, colour, vignette, burned edges, contrast, film curve); no
// control points, protection or tonal stages.
struct RefParams {
  // Values are on the working scale, so a parameter of 40 is 0.4 here; hue stays in degrees and vS
  // keeps the parameter's own scale, 60 for 60. The defaults switch each stage off.
  float gB = 0, aB = 0, c = 0, gS = 0, hue = 0, s = 0, sens[6] = {0, 0, 0, 0, 0, 0};
  // vz is read only while vS is nonzero, and the two size fields of the top edge only while beTop
  // is nonzero.
  float vS = 0, vz = 0.5f, beTop = 0, beSizeTop = 0, beTransTop = 0;
};

// Results are compared with EXPECT_EQ, so the order and grouping of the float operations is part
// of the reference, as is the use of the fast math functions. Rewriting a product or a sum in an
// algebraically equal way can change the last bit and fail the tests.
float reference(const RefParams& p, const CentralPixelInput& in, float x, float y, float W_, float H_,
                const float* T) {
  // Keeps values within 1/255 and 254/255, so that their logarithm is finite and clearly below 0
  // and can be divided by. In all three clamps the comparison is written so that NaN fails it and
  // ends at the lower bound.
  auto ck = [](float v) { return v >= 0.003921568f ? std::min(v, 0.99607843f) : 0.003921568f; };
  auto c8 = [](float v) { return v >= 0.125f ? std::min(v, 8.0f) : 0.125f; };
  auto cl = [](float v) { return v >= 2e-05f ? std::min(v, 1.0f) : 2e-05f; };
  const float Y = (0.299f * in.r + 0.587f * in.g) + 0.114f * in.b;
  // Combines the luma of the input pixel with the denoised chroma; the colour filter further down
  // takes its luma from the denoised source as well.
  const Rgb a = yccToRgb(Y, in.c1, in.c2);
  const float Emax = std::max({a.r, a.g, a.b}) - Y, Emin = std::min({a.r, a.g, a.b}) - Y;
  // An image that is not there counts as a difference of 0, which gives the same factor as an
  // image whose weight is 0.
  const float d1 = in.hasSinter1 ? in.sinter1 - Y : 0, dHi = in.hasSinterHi ? in.sinterHi - Y : 0;
  const float dLo = in.hasSinterLow ? in.sinterLow - Y : 0, dSt = in.hasStructure ? in.structure - Y : 0;
  const float dFine = in.hasFineStructure ? in.fineStructure - Y : 0;
  // The sign of aB picks the side: a positive value weighs the distance to the largest channel, a
  // negative one the distance to the smallest, and clamp01 turns the other weight into 0.
  const float eMax = Emax * (clamp01(p.aB) * 0.666f), eMin = Emin * (clamp01(-p.aB) * 0.666f);
  const float t1 = d1 * (std::fabs(p.aB) * 0.2f);
  // With aB at 0.6 the highlights' image gets weight 0.15 and the shadows' image 0; at -0.6 it is
  // the other way round.
  const float tHi = dHi * std::min(clamp01(p.aB) * 0.25f, 2.0f);
  const float tLo = dLo * std::min(clamp01(-p.aB) * 0.25f, 2.0f);
  const float tSt = p.gS * dSt, tFine = dFine * (std::fabs(p.aB) * 0.2f);
  // W is an exponent to base 4 that is later applied to the luma, so a positive value darkens and
  // a negative one brightens; hence the minus signs. Brightness 0.4 gives W = -0.4 and an exponent
  // of 4^-0.4 = 0.574, which takes a luma of 0.5 to about 0.67.
  float Wd = -p.gB - p.aB * 0.2f;
  if (p.vS != 0) {
    // Centred vignette, shape 2: a circle of radius max(W, H) / 2 + 0.5.
    const float cx = (W_ - 1) * 0.5f, cy = (H_ - 1) * 0.5f;
    // The distances run to W_ and H_, one past the last pixel. For 64 by 48 the centre is (31.5,
    // 23.5), dx is 32.5 and dy 24.5, so r is 32.5.
    const float dx = W_ - cx, dy = H_ - cy, r = std::max(dx, dy);
    const float k = 1.0f / std::pow(2.0f, 0.5f);
    // Radius of the far corner in the same measure, by which pn is divided so that it reaches 1
    // there. Pixel (0, 0) of a 64 by 48 image lies slightly inside, at about 0.966.
    const float norm = std::pow(std::pow(dy / r, 2.0f) + std::pow(dx / r, 2.0f), 0.5f) * k;
    const float pn = fastPow(fastPow(std::fabs(x - cx) * (1 / r), 2) + fastPow(std::fabs(y - cy) * (1 / r), 2), 0.5f) * k / norm;
    const float a8 = 1 - p.vz;
    // Rescales the radius from a8..1 to 0..1, with 0 inside a8. With vz 0.3 a8 is 0.7, so pixel
    // (0, 0) of the 64 by 48 image gets about 0.885 and pixel (5, 3) about 0.41.
    const float hv = pn > a8 ? (pn - a8) / (1 - a8) : 0;
    // The noise is drawn from the pixel's coordinates alone, so it repeats from call to call and
    // an exact comparison stays possible.
    const float u = static_cast<float>(math::ditherSum(math::pixelHash(static_cast<int>(x), static_cast<int>(y))));
    // The dither term is added even where the falloff is 0. A positive vS lowers the exponent and
    // so lightens the border, a negative one darkens it.
    Wd = Wd - ((u * 4.344412e-06f + vignetteFalloff(hv)) - 0.0066665f) * (p.vS * 0.02f);
  }
  if (p.beTop != 0) Wd = Wd + burnedEdge(y * (1 / H_), p.beTop, p.beSizeTop, p.beTransTop);
  // Darkening also scales the luma itself, by a tenth of the exponent: Wd = 0.5 leaves 95 percent
  // of Y. It has to come after vignette and edges, since both change Wd, and before the ratios,
  // which are all taken relative to K.
  const float K = Wd > 0 ? (1 - Wd * 0.1f) * Y : Y;
  const float iL = 1 / fastLog(ck(K));
  // The exponent that takes K to K + d, as log(K + d) / log(K). For K = 0.5 and d = 0.25 it is
  // 0.415, below 1 and therefore brightening. It is held within 1/8 and 8.
  auto ratio = [&](float d) { return c8(fastLog(ck(K + d)) * iL); };
  // Not replaced by a literal 1: a logarithm times its own rounded reciprocal can miss 1 by a
  // rounding error, and that error passes into the product.
  const float one = ratio(0.0f);
  // Terms that are zero for these parameters still take part, as factors of one. The order of the
  // factors and the grouped last pair decide how the product rounds.
  const float prod = ratio(eMin) * ratio(eMax) * ratio(t1) * one * ratio(tHi) * ratio(tLo) * ratio(tFine) * one *
                     (one * one);
  // Turns the product of exponents into a summand of W by taking its logarithm to base 4; 4^W
  // further down turns it back into a factor.
  float W = Wd + fastLog(prod) * (1 / fastLog(4.0f));
  // Structure is kept apart from W, again as a logarithm to base 4 (0.7213475 is 1 / (2 ln 2)),
  // and is applied as a second power once the first has been clamped.
  const float sExp = fastLog(ratio(tSt)) * 0.7213475f;
  // Looks at the strength and at entries 0 and 4 of sens, the ones the cases below set. A case
  // that sets just another entry needs that entry in this condition too.
  if (p.s != 0 || p.sens[0] != 0 || p.sens[4] != 0) {
    const Rgb cc = yccToRgb(in.c0, in.c1, in.c2);
    W = applyColorFilter(cc.r, cc.g, cc.b, W, p.hue, p.s, p.sens[0], p.sens[1], p.sens[2], p.sens[3], p.sens[4],
                         p.sens[5]);
  }
  const float z = W + W;
  // 2^(2W) equals 4^W, limited to 1/16 up to 16. Values of z below -127 take the lower limit
  // directly and do not reach fastExp2.
  const float e = std::min(std::max(z < -127 ? 0.0625f : fastExp2(z), 0.0625f), 16.0f);
  // The base gets a floor so that black comes out slightly above 0. Above an exponent of 8 the
  // floor is higher, 0.01 instead of 2e-05.
  float L = fastPow(e > 8 ? std::max(K, 0.01f) : std::max(K, 2e-05f), e);
  const float e2 = fastExp2(sExp + sExp);
  L = fastPow(cl(L), e2);
  if (p.c != 0) {
    // Contrast 0.5 gives 8^0.3125, about 1.92, for the full amount and 8^0.109, about 1.26, for
    // half of it. Negative contrast uses base 3 without the quadratic term: -0.4 gives about 0.64
    // and 0.80.
    const float cf = std::pow(p.c > 0 ? 8.0f : 3.0f, p.c > 0 ? (p.c * 0.75f + 0.25f) * p.c : p.c);
    const float ch = std::pow(p.c > 0 ? 8.0f : 3.0f, p.c > 0 ? (p.c * 0.5f * 0.75f + 0.25f) * (p.c * 0.5f) : p.c * 0.5f);
    L = contrastCurve(L, cf, ch, 0, 0);
  }
  // Written as a negated comparison so that NaN also ends at the first entry. Together with the
  // next line it keeps both table indices within 0 and 255.
  if (!(L > 0)) return T[0];
  if (L >= 1) return T[255];
  const float u = L * 255, lo = std::floor(u), hi = std::ceil(u);
  // A whole number u needs its own branch: floor and ceil are then equal, both weights would be 0
  // and the sum would be 0 instead of the table entry.
  return lo == hi ? T[static_cast<int>(lo)] : (hi - u) * T[static_cast<int>(lo)] + (u - lo) * T[static_cast<int>(hi)];
}

// A small colour chart: greys, primaries, secondaries, skin-like tones.
struct Patch {
  float r, g, b;
};
// Tests pick patches by position: 0 is black, 2 mid grey, and 4 to 9 are red, green, blue, cyan,
// magenta and yellow. New patches belong at the end.
const Patch kChart[] = {{0, 0, 0},          {0.18f, 0.18f, 0.18f}, {0.5f, 0.5f, 0.5f}, {1, 1, 1},
                        {0.8f, 0.1f, 0.1f}, {0.1f, 0.7f, 0.15f},   {0.1f, 0.2f, 0.8f}, {0.1f, 0.7f, 0.7f},
                        {0.7f, 0.2f, 0.7f}, {0.8f, 0.8f, 0.1f},    {0.8f, 0.6f, 0.5f}, {0.35f, 0.25f, 0.2f}};

// The denoised source of a clean image: its own luma and chroma.
CentralPixelInput pixelOf(const Patch& p) {
  CentralPixelInput in;
  in.r = p.r;
  in.g = p.g;
  in.b = p.b;
  const float y = (0.299f * p.r + 0.587f * p.g) + 0.114f * p.b;
  in.c0 = y;
  // Colour differences centred on 0.5, the form that yccToRgb takes back to RGB. The red patch has
  // a luma of 0.309, which gives c1 = 0.382 and c2 = 0.85.
  in.c1 = (p.b - y) / 1.772f + 0.5f;
  in.c2 = (p.r - y) / 1.402f + 0.5f;
  return in;
}

// Converts one patch and returns the common channel value. It also expects the three channels to
// be equal, so a pixel that keeps some colour has to go through convertPixel directly.
float grey(const CentralConversion& conv, const Patch& p, float x = 10, float y = 10) {
  const Rgb o = conv.convertPixel(pixelOf(p), x, y);
  EXPECT_EQ(o.r, o.g);
  EXPECT_EQ(o.g, o.b);
  return o.r;
}

TEST(CentralConversion, DefaultsGiveNeutralResultFollowingTheSteps) {
  const std::vector<float> curve = identityCurve();
  CentralConversion conv({}, 64, 48, curve.data(), nullptr, 0);
  for (const Patch& p : kChart) {
    CentralPixelInput in = pixelOf(p);
    in.c0 = in.c1 = in.c2 = 0;  // not read with default parameters
    const Rgb o = conv.convertPixel(in, 5, 7);
    EXPECT_EQ(o.r, o.g);
    EXPECT_EQ(o.r, o.b);
    // The zeroed chroma does change Emax and Emin in the reference, but at aB = 0 both are
    // multiplied by 0, so the reference is as indifferent to it as the conversion must be.
    EXPECT_EQ(o.r, reference({}, in, 5, 7, 64, 48, curve.data())) << p.r << " " << p.g << " " << p.b;
  }
  // Black is lifted to a small positive value, not 0.
  EXPECT_GT(grey(conv, kChart[0]), 0.0f);
  // In the reference the floor of 2e-05 goes through an exponent close to 1 and the identity
  // curve, so the expected value is about 2e-05.
  EXPECT_LT(grey(conv, kChart[0]), 0.001f);
}

TEST(CentralConversion, StagesFollowTheSteps) {
  const std::vector<float> curve = identityCurve();
  // Pairs the parameters as a user sets them with the same setting on the reference's scale. Each
  // case turns on one stage, so a failure names the stage that departs from the steps.
  struct Case {
    const char* name;
    CentralConversionParameters params;
    RefParams ref;
  };
  std::vector<Case> cases;
  {
    Case c{"brightness", {}, {}};
    c.params.globalBrightness = 40;
    c.ref.gB = 0.4f;
    cases.push_back(c);
  }
  {
    Case c{"adaptive brightness", {}, {}};
    c.params.adaptiveBrightness = 60;
    c.ref.aB = 0.6f;
    cases.push_back(c);
  }
  {
    Case c{"structure", {}, {}};
    c.params.globalStructure = 70;
    c.ref.gS = 0.7f;
    cases.push_back(c);
  }
  {
    Case c{"contrast", {}, {}};
    c.params.globalContrast = 50;
    c.ref.c = 0.5f;
    cases.push_back(c);
  }
  {
    Case c{"negative contrast", {}, {}};
    c.params.globalContrast = -40;
    c.ref.c = -0.4f;
    cases.push_back(c);
  }
  {
    Case c{"colour filter", {}, {}};
    c.params.colorFilterHue = 200;
    c.params.colorFilterStrength = 80;
    c.params.sensR = 30;
    c.params.sensB = -20;
    c.ref.hue = 200;
    c.ref.s = 0.8f;
    c.ref.sens[0] = 0.3f;
    // Entry 0 of sens belongs to sensR and entry 4 to sensB, following the argument order of
    // applyColorFilter.
    c.ref.sens[4] = -0.2f;
    cases.push_back(c);
  }
  {
    Case c{"vignette", {}, {}};
    c.params.vigStrength = 60;
    c.params.vigSize = 30;
    // Left at 60 and not divided by 100; the factor 0.02 in the reference does the scaling. The
    // size, in contrast, is a fraction.
    c.ref.vS = 60;
    c.ref.vz = 0.3f;
    cases.push_back(c);
  }
  {
    Case c{"burned top edge", {}, {}};
    c.params.beStrengthTop = 50;
    c.params.beSizeTop = 20;
    c.params.beTransitionTop = 40;
    c.ref.beTop = 0.5f;
    c.ref.beSizeTop = 0.2f;
    c.ref.beTransTop = 0.4f;
    cases.push_back(c);
  }
  const float W = 64, H = 48;
  for (const Case& c : cases) {
    CentralConversion conv(c.params, W, H, curve.data(), nullptr, 0);
    for (const Patch& p : kChart) {
      CentralPixelInput in = pixelOf(p);
      // The images are present in all cases, even where their weight is 0, so a stage that wrongly
      // picks one up shows. hasSinter2 stays unset because the reference has no term for that
      // image.
      in.hasSinter1 = in.hasSinterHi = in.hasSinterLow = in.hasStructure = in.hasFineStructure = true;
      // The images follow the denoised luma by different rules, so that mixing two of them up
      // changes the result. For the red patch, with a luma of 0.309, they are 0.371, 0.409, 0.247,
      // 0.417 and 0.340.
      in.sinter1 = clamp01(in.c0 * 1.2f);
      in.sinterHi = clamp01(in.c0 + 0.1f);
      in.sinterLow = in.c0 * 0.8f;
      in.structure = clamp01(in.c0 * 0.7f + 0.2f);
      in.fineStructure = clamp01(in.c0 * 1.1f);
      // The first and last pixel, one near the centre where the vignette's falloff is 0, and one
      // partway into both the vignette and the top edge.
      for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {31.0f, 20.0f}, {63.0f, 47.0f}, {5.0f, 3.0f}}) {
        const Rgb o = conv.convertPixel(in, x, y);
        EXPECT_EQ(o.r, reference(c.ref, in, x, y, W, H, curve.data()))
            << c.name << " at " << x << "," << y << " patch " << p.r << " " << p.g << " " << p.b;
        EXPECT_EQ(o.r, o.b);
      }
    }
  }
}

TEST(CentralConversion, ColourFilterAndSensitivitiesMoveHuesInTheirDirection) {
  const std::vector<float> curve = identityCurve();
  const CentralConversion neutral({}, 64, 48, curve.data(), nullptr, 0);
  const Patch red = kChart[4], green = kChart[5], blue = kChart[6], cyan = kChart[7], magenta = kChart[8],
              yellow = kChart[9], midGrey = kChart[2];
  {
    CentralConversionParameters p;
    p.colorFilterHue = 0;
    p.colorFilterStrength = 100;
    const CentralConversion conv(p, 64, 48, curve.data(), nullptr, 0);
    EXPECT_GT(grey(conv, red), grey(neutral, red));
    EXPECT_LT(grey(conv, cyan), grey(neutral, cyan));
    // A grey has no hue to filter by, so it must come out unchanged to the last bit, not merely
    // close.
    EXPECT_EQ(grey(conv, midGrey), grey(neutral, midGrey));
  }
  struct Case {
    // A pointer to member lets one loop run the same check over all six sensitivities, each with
    // the patch of its own hue.
    float CentralConversionParameters::*sens;
    Patch patch;
  } cases[] = {{&CentralConversionParameters::sensR, red},     {&CentralConversionParameters::sensYe, yellow},
               {&CentralConversionParameters::sensG, green},   {&CentralConversionParameters::sensCy, cyan},
               {&CentralConversionParameters::sensB, blue},    {&CentralConversionParameters::sensMg, magenta}};
  for (const Case& c : cases) {
    CentralConversionParameters up, down;
    up.*c.sens = 60;
    down.*c.sens = -60;
    const CentralConversion convUp(up, 64, 48, curve.data(), nullptr, 0);
    const CentralConversion convDown(down, 64, 48, curve.data(), nullptr, 0);
    EXPECT_GT(grey(convUp, c.patch), grey(neutral, c.patch)) << c.patch.r << c.patch.g << c.patch.b;
    EXPECT_LT(grey(convDown, c.patch), grey(neutral, c.patch)) << c.patch.r << c.patch.g << c.patch.b;
    EXPECT_EQ(grey(convUp, midGrey), grey(neutral, midGrey));
  }
}

// Compares a conversion full of strong values in disabled sections with one that has none of them.
// The coloured patches matter here, since a filter or sensitivity that leaked through would not
// show on greys.
TEST(CentralConversion, SwitchedOffSectionsUseDefaults) {
  const std::vector<float> curve = identityCurve();
  CentralConversionParameters noCurve;
  noCurve.filmTypesSectionEnabled = 0;
  const CentralConversion neutral(noCurve, 64, 48, curve.data(), nullptr, 0);
  CentralConversionParameters p;
  p.mainControlsEnabled = 0;
  p.globalBrightness = 50;
  // A switch at 0.5 must still count as off.
  p.colorFilterSectionEnabled = 0.5f;
  p.colorFilterStrength = 100;
  p.filmTypesSectionEnabled = 0;
  p.sensR = 80;
  p.stylizingSectionEnabled = 0;
  p.vigStrength = 100;
  // Gets no curve, while the neutral conversion gets one with its film section off. Equal results
  // therefore also show that a disabled film section ignores the table.
  const CentralConversion off(p, 64, 48, nullptr, nullptr, 0);
  for (const Patch& patch : kChart) EXPECT_EQ(grey(off, patch), grey(neutral, patch));
}

TEST(CentralConversion, VignetteOfSizeZeroOnlyDithers) {
  // Size 0 puts the vignette's start at the farthest corner; fastPow's error lifts that corner's radius
  // just past it, which must not blow the pixel up to black or white.
  CentralConversionParameters none;
  none.filmTypesSectionEnabled = 0;
  const CentralConversion plain(none, 40, 30, nullptr, nullptr, 0);
  for (float ux : {0.0f, 0.5f, 1.0f})
    for (float strength : {-100.0f, 100.0f}) {
      // In the reference's terms size 0 makes a8 equal to 1, so the divisor 1 - a8 is 0 and a
      // radius a hair above 1 would give an infinite falloff. Both signs of the strength are tried
      // because one would end in white and the other in black.
      CentralConversionParameters p = none;
      p.vigStrength = strength;
      p.vigSize = 0;
      p.vignetteCenterX = ux;
      p.vignetteCenterY = ux;
      const CentralConversion conv(p, 40, 30, nullptr, nullptr, 0);
      // Scans the whole image because the farthest corner moves with the centre. The tolerance of
      // 0.01 leaves room for the dither, which remains at falloff 0.
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const float fx = static_cast<float>(x), fy = static_cast<float>(y);
          ASSERT_NEAR(grey(conv, kChart[2], fx, fy), grey(plain, kChart[2], fx, fy), 0.01f)
              << x << "," << y << " centre " << ux << " strength " << strength;
        }
    }
}

TEST(CentralConversion, VignetteAndBurnedEdgesDarkenTowardsTheBorder) {
  // A negative strength darkens the corners, a positive one lightens them; the centre stays.
  CentralConversionParameters p;
  p.vigStrength = -100;
  p.vigSize = 40;
  const CentralConversion dark(p, 64, 48, nullptr, nullptr, 0);
  p.vigStrength = 100;
  const CentralConversion light(p, 64, 48, nullptr, nullptr, 0);
  const CentralConversion none({}, 64, 48, nullptr, nullptr, 0);
  EXPECT_LT(grey(dark, kChart[2], 0, 0), grey(none, kChart[2], 0, 0));
  EXPECT_GT(grey(light, kChart[2], 0, 0), grey(none, kChart[2], 0, 0));
  // Not an exact comparison, because the vignette adds its dither at the centre too.
  EXPECT_NEAR(grey(dark, kChart[2], 32, 24), grey(none, kChart[2], 32, 24), 0.005f);
  CentralConversionParameters b;
  b.beStrengthRight = 100;
  const CentralConversion edge(b, 64, 48, nullptr, nullptr, 0);
  EXPECT_LT(grey(edge, kChart[2], 63, 24), grey(edge, kChart[2], 20, 24));
  EXPECT_GT(grey(edge, kChart[2], 63, 24), 0.0f);
}

TEST(CentralConversion, ControlPointsActNearThemAndColorizeSelectively) {
  const float image[99 * 8 * 4] = {};
  std::vector<float> img(image, image + 99 * 8 * 4);
  // Fills one row of the parameter image: 8 pixels of 4 floats, so rows are 32 floats apart, the
  // same stride that is handed to readControlPointRecords.
  auto setRow = [&](int row, float px, float brightness, float colorize, float activated) {
    float* r = img.data() + row * 32;
    r[0] = brightness;
    r[2] = 0.5f;  // pivot
    r[7] = colorize;
    r[8] = activated;
    r[12] = px;
    r[13] = 10;
    r[14] = 1;
    r[15] = 1;
    // Colour key of the red patch, as the parameter image stores it.
    const CentralPixelInput k = pixelOf(kChart[4]);
    // The point's key comes from the same patch that is converted below, so the colour distance is
    // 0 and position alone decides which point dominates.
    r[16] = (k.c0 * 1.4691f + k.c1 * 0.63115f) + k.c2 * 0.3348f;
    r[17] = k.c1 * -0.6856f - k.c2 * 4.2318f;
    r[18] = k.c1 * -2.1159f - k.c2 * 0.7152f;
  };
  setRow(0, 10, -0.8f, 1.0f, 1);
  setRow(1, 30, 0.8f, 0.0f, 0);  // not activated
  setRow(2, 60, 0.5f, 0.0f, 1);
  ControlPointRecord records[kMaxControlPoints];
  // Three rows are read but two records come back: the row that is not activated is dropped and
  // the next one moves up to index 1. If it leaked through, its brightness of 0.8 would also
  // disturb the checks below.
  const int n = readControlPointRecords(img.data(), 32, 3, records);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(records[0].px, 10.0f);
  EXPECT_EQ(records[1].px, 60.0f);
  EXPECT_EQ(records[1].first[0], 0.5f);
  EXPECT_EQ(readControlPointRecords(img.data(), 32, 0, records), 0);

  CentralConversionParameters p;
  // Counts the handles including the inactive one, whereas the constructor receives the number of
  // records actually read.
  p.handleCount = 3;
  const CentralConversion conv(p, 64, 48, nullptr, records, n);
  const CentralConversion none({}, 64, 48, nullptr, nullptr, 0);
  const Patch red = kChart[4];
  const Rgb near = conv.convertPixel(pixelOf(red), 10, 10);
  const float plain = grey(none, red, 10, 10);
  // Brightness -0.8 darkens, 0.5 brightens; full selective colorization keeps the colour.
  EXPECT_GT(near.r, near.g);
  EXPECT_LT(near.r, plain);
  // Going through grey also requires equal channels at this point, whose own colorize value is 0.
  EXPECT_GT(grey(conv, red, 60, 10), grey(none, red, 60, 10));
  // The records are still passed in, but with the list disabled they must have no effect at all,
  // hence the exact comparison.
  p.controlPointListEnabled = 0;
  const CentralConversion listOff(p, 64, 48, nullptr, records, n);
  EXPECT_EQ(grey(listOff, red, 10, 10), plain);
}

TEST(CentralConversion, RowsMatchPixelsInEveryInputLayout) {
  CentralConversionParameters p;
  p.vigStrength = 50;
  p.adaptiveBrightness = 30;
  p.globalContrast = 20;
  const std::vector<float> curve = identityCurve();
  const CentralConversion conv(p, 100, 50, curve.data(), nullptr, 0);
  const int n = 12;
  std::vector<uint8_t> rgb8(3 * n);
  std::vector<uint16_t> rgba16(4 * n), den(3 * n), plane(n);
  std::vector<float> rgbaF(4 * n);
  for (int j = 0; j < n; ++j) {
    for (int c = 0; c < 3; ++c) {
      rgb8[3 * j + c] = static_cast<uint8_t>((j * 37 + c * 91) % 256);
      // Multiplying by 257 takes 0..255 onto 0..65535, with 255 landing exactly on 65535, so the
      // three layouts describe the same colours.
      rgba16[4 * j + c] = static_cast<uint16_t>(rgb8[3 * j + c] * 257);
      rgbaF[4 * j + c] = rgb8[3 * j + c] * 0.003921569f;
      den[3 * j + c] = static_cast<uint16_t>((j * 5000 + c * 20000) % 65536);
    }
    plane[j] = static_cast<uint16_t>(j * 5000);
  }
  CentralConversionRow row;
  row.denoised = den.data();
  // Planes 0, 2, 3 and 5 are sinter1, sinterHi, sinterLow and fineStructure; the null ones
  // correspond to flags left unset on the single pixel.
  row.planes[0] = row.planes[2] = row.planes[3] = row.planes[5] = plane.data();
  const std::pair<CentralInputLayout, const void*> layouts[] = {{CentralInputLayout::Rgb8, rgb8.data()},
                                                                 {CentralInputLayout::Rgba16, rgba16.data()},
                                                                 {CentralInputLayout::RgbaFloat, rgbaF.data()}};
  for (const auto& [layout, data] : layouts) {
    row.layout = layout;
    row.input = data;
    std::vector<float> out(4 * n);
    conv.convertRow(row, n, 40, 7, out.data());
    for (int j = 0; j < n; ++j) {
      CentralPixelInput in;
      const float s8 = 0.003921569f, s16 = 1.5259022e-05f;
      if (layout == CentralInputLayout::Rgb8) {
        in.r = rgb8[3 * j] * s8, in.g = rgb8[3 * j + 1] * s8, in.b = rgb8[3 * j + 2] * s8;
      } else if (layout == CentralInputLayout::Rgba16) {
        in.r = rgba16[4 * j] * s16, in.g = rgba16[4 * j + 1] * s16, in.b = rgba16[4 * j + 2] * s16;
      } else {
        in.r = rgbaF[4 * j], in.g = rgbaF[4 * j + 1], in.b = rgbaF[4 * j + 2];
      }
      in.c0 = den[3 * j] * s16, in.c1 = den[3 * j + 1] * s16, in.c2 = den[3 * j + 2] * s16;
      in.hasSinter1 = in.hasSinterHi = in.hasSinterLow = in.hasFineStructure = true;
      in.sinter1 = in.sinterHi = in.sinterLow = in.fineStructure = plane[j] * s16;
      const Rgb o = conv.convertPixel(in, 40.0f + j, 7);
      EXPECT_EQ(out[4 * j], o.r) << j;
      EXPECT_EQ(out[4 * j + 2], o.b) << j;
      // The fourth channel of both four-channel inputs is 0 here, so an output of 1 shows that it
      // is set and not copied.
      EXPECT_EQ(out[4 * j + 3], 1.0f);
    }
  }
}

// Rows run four or eight pixels at a time where they can; each must come out bit for bit as the single pixel
// does, under every stage, with control points or without, with every source, in every input layout, at odd
// row lengths and for out-of-range float input.
TEST(CentralConversion, RowsAgreeBitForBitWithSinglePixelsUnderEveryStage) {
  // The lambdas capture nothing and so convert to plain function pointers. Without the curve flag
  // a null table is passed, and records says how many entries of the table below are used, counted
  // from its start.
  struct Setting {
    const char* name;
    void (*set)(CentralConversionParameters&);
    bool curve;
    int records = 0;  // control points, from the table below
  };
  const Setting settings[] = {
      {"defaults", [](CentralConversionParameters&) {}, false},
      {"adaptive and structure",
       [](CentralConversionParameters& p) {
         p.adaptiveBrightness = -40, p.adaptiveWP = 60, p.adaptiveBP = 35, p.softContrast = 70;
         p.globalStructure = 45, p.fineStructure = -30, p.protectShadows = 40, p.protectHighlights = 70;
         p.globalBrightness = 12;
       },
       false},
      {"vignette and edges",
       [](CentralConversionParameters& p) {
         p.vigStrength = -60, p.vigShape = 3.6f, p.vigSize = 20, p.vignetteCenterX = 0.8f, p.vignetteCenterY = 0.1f;
         p.beStrengthLeft = 20, p.beStrengthRight = 40, p.beStrengthTop = 60, p.beStrengthBottom = 80;
         p.beSizeLeft = p.beSizeRight = p.beSizeTop = p.beSizeBottom = 30;
         p.beTransitionLeft = 0, p.beTransitionRight = 10, p.beTransitionTop = 20, p.beTransitionBottom = 30;
       },
       false},
      {"vignette of size zero", [](CentralConversionParameters& p) { p.vigStrength = 80, p.vigSize = 0; }, false},
      {"colour filter and film",
       [](CentralConversionParameters& p) {
         p.colorFilterHue = 200, p.colorFilterStrength = 70, p.sensR = 40, p.sensCy = -60, p.sensMg = 25;
       },
       true},
      {"film sensitivities without a filter, one at -0",
       [](CentralConversionParameters& p) { p.sensR = -0.0f, p.sensYe = 55, p.sensG = -35, p.sensB = 80; }, true},
      {"contrast and tonal stages",
       [](CentralConversionParameters& p) {
         p.globalContrast = 55, p.loBrightness = -30, p.medBrightness = 25, p.hiBrightness = 40;
         p.loStructure = 60, p.medStructure = -40, p.hiStructure = 30, p.protectShadows = 35, p.protectHighlights = 50;
       },
       true},
      {"negative contrast", [](CentralConversionParameters& p) { p.globalContrast = -70, p.adaptiveBrightness = 50; },
       true},
      {"one tonal structure range, the others at 0 and -0",
       [](CentralConversionParameters& p) { p.hiStructure = -35, p.loStructure = -0.0f; }, false},
      {"control points", [](CentralConversionParameters&) {}, false, 3},
      {"control points with every stage",
       [](CentralConversionParameters& p) {
         p.adaptiveBrightness = 25, p.adaptiveWP = 30, p.softContrast = 40, p.globalStructure = 20;
         p.globalContrast = 30, p.protectShadows = 20, p.protectHighlights = 40, p.vigStrength = -30;
         p.colorFilterStrength = 50, p.sensG = 30, p.hiStructure = 25, p.medBrightness = 15;
       },
       true, 3},
      {"one control point without colour", [](CentralConversionParameters&) {}, false, 1},
  };
  // Near the rows tested, with contrast and pivot on both sides of the luma, and one colorizing.
  ControlPointRecord records[3] = {};
  // Columns are position x and y, scale, offset, the three key values, first[0..3] and
  // second[0..2].
  const float values[3][14] = {
      {600, 10, 0.01f, 1.0f, 0.5f, 0.4f, 0.6f, 0.3f, 0.8f, 0.3f, 0.5f, 0.2f, 0.0f, -0.4f},
      {100, 300, 0.004f, 3.0f, 0.7f, 0.2f, 0.5f, -0.5f, -0.6f, 0.7f, -0.3f, 0.5f, 0.8f, 0.3f},
      {320, 240, 0.02f, 1.5f, 0.3f, 0.6f, 0.4f, 0.1f, 0.2f, 0.5f, 0.4f, 0.1f, 0.3f, 0.9f}};
  for (int i = 0; i < 3; ++i) {
    const float* v = values[i];
    ControlPointRecord& r = records[i];
    r.px = v[0], r.py = v[1], r.scale = v[2], r.offset = v[3];
    r.key[0] = v[4], r.key[1] = v[5], r.key[2] = v[6];
    r.first[0] = v[7], r.first[1] = v[8], r.first[2] = v[9], r.first[3] = v[10];
    // The first point has 0 here, which the setting with one control point and no colour relies
    // on; the others reuse their last column.
    r.second[0] = v[11], r.second[1] = v[12], r.second[2] = v[13], r.second[3] = i == 0 ? 0.0f : v[13];
  }
  std::vector<float> curve(256);
  for (int i = 0; i < 256; ++i) curve[i] = std::pow(i / 255.0f, 0.8f);
  const int n = 23;
  // A fixed seed and a small generator with defined unsigned wraparound give the same data on each
  // run. The upper 16 bits are returned because the low bits of such a generator repeat after
  // short periods. An extra call to next() shifts all the data drawn after it.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  std::vector<uint16_t> rgb16(3 * n), rgba16(4 * n), den(3 * n), planes(7 * n);
  std::vector<uint8_t> rgb8(3 * n);
  std::vector<float> rgbaF(4 * n);
  for (int j = 0; j < n; ++j) {
    for (int c = 0; c < 3; ++c) {
      rgb16[3 * j + c] = static_cast<uint16_t>(next());
      rgba16[4 * j + c] = static_cast<uint16_t>(next());
      rgb8[3 * j + c] = static_cast<uint8_t>(next());
      den[3 * j + c] = static_cast<uint16_t>(next());
      rgbaF[4 * j + c] = rgb16[3 * j + c] * 1.5259022e-05f;
    }
    rgba16[4 * j + 3] = static_cast<uint16_t>(next());
    for (int k = 0; k < 7; ++k) planes[k * n + j] = static_cast<uint16_t>(next());
  }
  // The extremes of the integer inputs too.
  rgb16[0] = rgba16[1] = den[2] = planes[3 * n] = 65535;
  rgb16[4] = rgba16[6] = den[7] = planes[4 * n + 1] = 0;
  rgb8[0] = 255, rgb8[4] = 0;
  // Edge values in the float input, where the stages' clamps and special cases act.
  const float odd[] = {0.0f, 1.0f, -0.25f, 1.75f, 1e-30f, 40.0f, std::nanf(""), INFINITY};
  // Places the eight values in pixels 5 to 12, rotating through the channels: NaN lands in the red
  // of pixel 11 and infinity in the green of pixel 12.
  for (int j = 0; j < 8; ++j) rgbaF[4 * (j + 5) + j % 3] = odd[j];
  // Stricter than == for zeros, as 0 and -0 differ here, but two NaNs count as equal whatever
  // their payload.
  auto sameBits = [](float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  // Every vector width the machine offers (sixteen, eight and four lanes, none), each against the single
  // pixel: a limit of -1 with the lane groups at 16 or 8, else the intrinsics level.
  struct Limit {
    // A destructor is used because a failing ASSERT returns from the test at once; the limits are
    // global and would otherwise carry over into the tests that follow.
    ~Limit() {
      math::intrinsicsSupport().setLimitLevel(-1);
      filtering::lanes::limitLaneGroups(16);
    }
  } restore;
  bool colourSeen = false;
  for (const auto& [limit, groups] : {std::pair{-1, 16}, {-1, 8}, {2, 16}, {0, 16}})
  for (const Setting& setting : settings) {
    // Goes back to no limit first, since the level from the previous round is still in force and a
    // limit of -1 makes no further call.
    math::intrinsicsSupport().setLimitLevel(-1);
    if (limit >= 0) math::intrinsicsSupport().setLimitLevel(limit);
    filtering::lanes::limitLaneGroups(groups);
    CentralConversionParameters p;
    setting.set(p);
    const CentralConversion conv(p, 640, 480, setting.curve ? curve.data() : nullptr,
                                 setting.records ? records : nullptr, setting.records);
    // Without the planes the row's pointers stay unset and the single pixel keeps its default
    // values, so both sides see the same absence.
    for (const bool allPlanes : {false, true}) {
      for (const auto& [layout, input] : {std::pair<CentralInputLayout, const void*>{CentralInputLayout::Rgb16, rgb16.data()},
                                          {CentralInputLayout::Rgba16, rgba16.data()},
                                          {CentralInputLayout::Rgb8, rgb8.data()},
                                          {CentralInputLayout::RgbaFloat, rgbaF.data()}}) {
        CentralConversionRow row;
        row.layout = layout;
        row.input = input;
        if (allPlanes) {
          row.denoised = den.data();
          for (int k = 0; k < 7; ++k) row.planes[k] = planes.data() + k * n;
        }
        // A full odd-length row at the origin, one that ends at the last pixel of the last line
        // (617 + 22 = 639), one shorter than four lanes, and one of exactly eight pixels that ends
        // at the right border.
        for (const auto& [count, x0, y] : {std::tuple{n, 0, 0}, std::tuple{n, 617, 479}, std::tuple{3, 100, 7},
                                          std::tuple{8, 632, 240}}) {
          std::vector<float> out(4 * count), outShared(4 * count);
          conv.convertRow(row, count, x0, y, out.data());
          // Column terms worked out for a wider tile than the row.
          const CentralConversion::ColumnTerms shared = conv.columnTerms(x0 - 5, count + 9);
          conv.convertRow(row, count, x0, y, outShared.data(), &shared);
          ASSERT_EQ(0, std::memcmp(out.data(), outShared.data(), out.size() * sizeof(float)));
          for (int j = 0; j < count; ++j) {
            const float s16 = 1.5259022e-05f;
            CentralPixelInput in;
            if (layout == CentralInputLayout::Rgb16) {
              in.r = rgb16[3 * j] * s16, in.g = rgb16[3 * j + 1] * s16, in.b = rgb16[3 * j + 2] * s16;
            } else if (layout == CentralInputLayout::Rgba16) {
              in.r = rgba16[4 * j] * s16, in.g = rgba16[4 * j + 1] * s16, in.b = rgba16[4 * j + 2] * s16;
            } else if (layout == CentralInputLayout::Rgb8) {
              const float s8 = 0.003921569f;
              in.r = rgb8[3 * j] * s8, in.g = rgb8[3 * j + 1] * s8, in.b = rgb8[3 * j + 2] * s8;
            } else {
              in.r = rgbaF[4 * j], in.g = rgbaF[4 * j + 1], in.b = rgbaF[4 * j + 2];
            }
            if (allPlanes) {
              in.c0 = den[3 * j] * s16, in.c1 = den[3 * j + 1] * s16, in.c2 = den[3 * j + 2] * s16;
              in.hasSinter1 = in.hasSinter2 = in.hasSinterHi = in.hasSinterLow = true;
              in.hasStructure = in.hasFineStructure = true;
              in.sinter1 = planes[j] * s16, in.sinter2 = planes[n + j] * s16;
              in.sinterHi = planes[2 * n + j] * s16, in.sinterLow = planes[3 * n + j] * s16;
              in.structure = planes[4 * n + j] * s16, in.fineStructure = planes[5 * n + j] * s16;
              in.softContrast = planes[6 * n + j] * s16;
            }
            const Rgb o = conv.convertPixel(in, static_cast<float>(x0 + j), static_cast<float>(y));
            ASSERT_TRUE(sameBits(out[4 * j], o.r) && sameBits(out[4 * j + 1], o.g) && sameBits(out[4 * j + 2], o.b))
                << setting.name << ", vector limit " << limit << ", lane groups " << groups << ", all planes " << allPlanes << ", float input "
                << (layout == CentralInputLayout::RgbaFloat) << ", pixel " << j << " of " << count << " at x0 " << x0
                << ": row " << out[4 * j] << " pixel " << o.r;
            ASSERT_EQ(out[4 * j + 3], 1.0f);
            colourSeen = colourSeen || o.r != o.g;
          }
        }
      }
    }
  }
  // The selective colorization of the control points was reached.
  EXPECT_TRUE(colourSeen);
}

// With every term zero the lanes take the product's logarithm from a table of the ratio's two possible
// values; a ramp through the 16-bit grey levels meets both.
TEST(CentralConversion, RowsOfEveryGreyLevelAgreeWithSinglePixels) {
  const int n = 65536 / 8;
  std::vector<uint16_t> rgb(3 * n);
  // Red is 8j, green 8j + 7 and blue 8j + 2, so the ramp starts near 0 and its last green, 8 *
  // 8191 + 7, is exactly 65535.
  for (int j = 0; j < n; ++j)
    for (int c = 0; c < 3; ++c) rgb[3 * j + c] = static_cast<uint16_t>(8 * j + (c == 1 ? 7 : c));
  struct Limit {
    ~Limit() {
      math::intrinsicsSupport().setLimitLevel(-1);
      filtering::lanes::limitLaneGroups(16);
    }
  } restore;
  // At 0 all terms vanish; at 30 the structure term is live and depends on the pixel.
  for (const float structure : {0.0f, 30.0f}) {
    CentralConversionParameters p;
    p.globalStructure = structure;
    const CentralConversion conv(p, float(n), 10, nullptr, nullptr, 0);
    std::vector<uint16_t> plane(n);
    // Runs against the ramp, so the difference between structure and luma goes from strongly
    // positive to strongly negative along the row.
    for (int j = 0; j < n; ++j) plane[j] = static_cast<uint16_t>(65535 - 8 * j);
    CentralConversionRow row;
    row.layout = CentralInputLayout::Rgb16;
    row.input = rgb.data();
    if (structure != 0.0f) row.planes[4] = plane.data();
    for (const auto& [limit, groups] : {std::pair{-1, 16}, {-1, 8}, {2, 16}}) {
      math::intrinsicsSupport().setLimitLevel(-1);
      if (limit >= 0) math::intrinsicsSupport().setLimitLevel(limit);
      filtering::lanes::limitLaneGroups(groups);
      std::vector<float> out(4 * n);
      conv.convertRow(row, n, 0, 3, out.data());
      for (int j = 0; j < n; ++j) {
        const float s16 = 1.5259022e-05f;
        CentralPixelInput in;
        in.r = rgb[3 * j] * s16, in.g = rgb[3 * j + 1] * s16, in.b = rgb[3 * j + 2] * s16;
        in.hasStructure = structure != 0.0f;
        in.structure = in.hasStructure ? plane[j] * s16 : 0.0f;
        const Rgb o = conv.convertPixel(in, static_cast<float>(j), 3);
        ASSERT_EQ(0, std::memcmp(&out[4 * j], &o.r, sizeof(float)))
            << "structure " << structure << ", vector limit " << limit << ", lane groups " << groups << ", pixel " << j;
      }
    }
  }
}

TEST(CentralConversion, SourcesNeededByTheCurrentValues) {
  // Lists the needed sources in ascending order. In the expectations below 3, 4 and 5 are the key,
  // the highlights' and the shadows' sinter.
  auto needed = [](const CentralConversionParameters& p, std::vector<CentralHandleValues> h = {}) {
    std::vector<int> v;
    for (int i = 0; i < kCentralSourceCount; ++i)
      if (centralUsesSource(i, p, h.data(), static_cast<int>(h.size()))) v.push_back(i);
    return v;
  };
  EXPECT_EQ(needed({}), (std::vector<int>{0}));
  CentralConversionParameters p;
  p.mainControlsEnabled = 0;
  p.adaptiveWP = 50;
  EXPECT_EQ(needed(p), (std::vector<int>{0}));
  p.handleCount = 1;
  CentralHandleValues h;
  // A control point's values count although the main controls are off, and a negative one asks for
  // the sinters too, unlike a negative point among the global parameters further down.
  h.adaptiveBP = -0.5f;
  EXPECT_EQ(needed(p, {h}), (std::vector<int>{0, 1, 3, 4, 5, 9}));
  CentralConversionParameters cf;
  cf.colorFilterSectionEnabled = 0;
  cf.colorFilterStrength = 100;
  EXPECT_EQ(needed(cf), (std::vector<int>{0}));
  cf.colorFilterSectionEnabled = 1;
  EXPECT_EQ(needed(cf), (std::vector<int>{0, 1}));
  CentralConversionParameters sc;
  sc.softContrast = -20;
  EXPECT_EQ(needed(sc), (std::vector<int>{0, 7, 8}));
  CentralConversionParameters ab;
  ab.adaptiveBrightness = 10;
  ab.globalStructure = 5;
  EXPECT_EQ(needed(ab), (std::vector<int>{0, 1, 2, 4, 6, 7}));
  // Changing just the sign swaps source 4 for source 5, matching the one-sided weights of the
  // adaptive brightness.
  ab.adaptiveBrightness = -10;
  EXPECT_EQ(needed(ab), (std::vector<int>{0, 1, 2, 5, 6, 7}));
  // An adaptive white point alone weighs the highlights' sinter, not the key one; a lower black point
  // beside it weighs the key and the highlights' sinters, a higher one the key and the shadows', equal
  // points only the key one.
  ab.adaptiveWP = 20;
  EXPECT_EQ(needed(ab), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
  ab.adaptiveBP = 10;
  EXPECT_EQ(needed(ab), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  CentralConversionParameters wb;
  wb.adaptiveWP = wb.adaptiveBP = 20;
  EXPECT_EQ(needed(wb), (std::vector<int>{0, 3}));
  wb.adaptiveBP = 0;
  EXPECT_EQ(needed(wb), (std::vector<int>{0, 4}));
  wb.adaptiveBP = 35;
  EXPECT_EQ(needed(wb), (std::vector<int>{0, 3, 5}));
  // The points' terms clamp below at 0: a negative one weighs nothing.
  wb.adaptiveWP = -20, wb.adaptiveBP = 0;
  EXPECT_EQ(needed(wb), (std::vector<int>{0}));
  // Control points blend their own values into the points' terms: all three sinters, as before.
  wb.adaptiveWP = 20;
  wb.handleCount = 1;
  EXPECT_EQ(needed(wb, {CentralHandleValues{}}), (std::vector<int>{0, 1, 3, 4, 5, 9}));
}

// A sinter whose weight is zero is left out (brightening leaves out the shadows' sinter, darkening the
// highlights', an adaptive white or black point alone the key one and the other side's): the rows come out
// bit for bit as with it, so not computing it changes nothing. Odd widths put pixels in every lane place.
TEST(CentralConversion, TheSinterWithoutWeightChangesNothing) {
  struct Case {
    float brightness, white, black;
  };
  struct Limit {
    ~Limit() {
      math::intrinsicsSupport().setLimitLevel(-1);
      filtering::lanes::limitLaneGroups(16);
    }
  } restore;
  const Case cases[] = {{40, 0, 0},  {-40, 0, 0}, {0, 20, 0},   {0, -20, 0},  {0, 0, 30},  {0, 0, -30},
                        {0, 20, 20}, {-20, 20, 0}, {25, 0, 15}, {0, 35, 10}, {-10, -5, -5}};
  // One pixel, a length below eight lanes, and 67 = 4 * 16 + 3, which leaves a remainder after
  // full groups at either lane width.
  for (const int n : {1, 7, 67}) {
    std::vector<uint16_t> rgb(3 * n), den(3 * n), planes(4 * n);
    uint32_t state = 12345;
    auto next = [&] { return static_cast<uint16_t>((state = state * 1664525u + 1013904223u) >> 16); };
    for (auto& v : rgb) v = next();
    for (auto& v : den) v = next();
    for (auto& v : planes) v = next();
    for (const Case& c : cases) {
      CentralConversionParameters p;
      p.adaptiveBrightness = c.brightness;
      p.adaptiveWP = c.white;
      p.adaptiveBP = c.black;
      p.vigStrength = 30;
      const CentralConversion conv(p, float(n), 10, nullptr, nullptr, 0);
      CentralConversionRow row;
      row.layout = CentralInputLayout::Rgb16;
      row.input = rgb.data();
      row.denoised = den.data();
      for (int k = 0; k < 4; ++k) row.planes[k] = planes.data() + k * n;
      // The fine structure reuses the first plane's data; both rows get the same pointer, so its
      // content has no bearing on the comparison.
      row.planes[5] = planes.data();
      // Copied once all pointers are set, so the two rows differ in nothing but the planes cleared
      // below.
      CentralConversionRow rowWithout = row;
      int left = 0;
      // Sources kSinterImage1 to kSinterImageLow correspond to planes 0 to 3. Clearing and
      // counting go together, and the check after the loop makes sure that the case really dropped
      // something and did not compare two equal rows.
      for (int k = kSinterImage1; k <= kSinterImageLow; ++k)
        if (!centralUsesSource(k, p, nullptr, 0)) rowWithout.planes[k - kSinterImage1] = nullptr, ++left;
      EXPECT_GT(left, 0) << c.brightness << " " << c.white << " " << c.black;
      // Sixteen and eight lanes, and the plain code.
      for (const auto& [limit, groups] : {std::pair{-1, 16}, {-1, 8}, {2, 16}}) {
        math::intrinsicsSupport().setLimitLevel(-1);
        if (limit >= 0) math::intrinsicsSupport().setLimitLevel(limit);
        filtering::lanes::limitLaneGroups(groups);
        std::vector<float> all(4 * n), without(4 * n);
        conv.convertRow(row, n, 0, 3, all.data());
        conv.convertRow(rowWithout, n, 0, 3, without.data());
        EXPECT_EQ(0, std::memcmp(all.data(), without.data(), all.size() * sizeof(float)))
            << "width " << n << ", adaptive " << c.brightness << " " << c.white << " " << c.black << ", limit "
            << limit << ", lane groups " << groups;
      }
    }
  }
}

}  // namespace
}  // namespace oru::varnel
