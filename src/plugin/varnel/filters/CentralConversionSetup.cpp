// The conversion's set-up: the parameters with switched-off sections at their defaults, which
// prepared images they need, the control-point records, and the working values of one tile.
#include "plugin/varnel/filters/CentralConversion.h"

#include <algorithm>
#include <cmath>

#include "assert/Assert.h"
#include "math/FastMath.h"

namespace oru::varnel {

using math::fastExp2;
using math::fastLog;
using math::fastPow;

// Copies the parameters and puts each gated member back to its default unless its section's switch
// is exactly 1, so a NaN switch counts as off. The switch is read from this object and not from
// the copy, so the order of the table's entries cannot change the outcome.
CentralConversionParameters CentralConversionParameters::effective() const {
  CentralConversionParameters p = *this;
  for (const ConversionParameter& e : kConversionParameters)
    if (e.gate != ParameterGate::None && e.member && this->*(conversionSwitch(e.gate).member) != 1.0f)
      p.*(e.member) = e.defaultValue;
  return p;
}

namespace {

// The weights of the adaptive sinters' terms as the conversion works them out without control points:
// I for the key sinter, then the highlights' and the shadows'. Leaving out a sinter whose weight is
// exactly zero changes no pixel (its term is then the shared ratio of a zero difference), so it is not
// computed: amplify whites alone needs only the highlights' sinter, amplify blacks only the shadows'.
struct AdaptiveWeights {
  // The order matters: adaptiveWeights fills the members by position.
  float key, hi, lo;
};

// Repeats convert's arithmetic for the weights of t2, tHi and tLo, with 0.0f in place of the
// control points' share. The two must stay in step, or a sinter could be left out while its weight
// is not zero. The part common to both points goes to the key sinter: terms of 0.5 for white and
// 0.2 for black give a key weight of 0.2, 0.3 for the highlights and 0 for the shadows.
AdaptiveWeights adaptiveWeights(const CentralConversionParameters& p) {
  const float aB = p.adaptiveBrightness * 0.01f;
  const float aJ = clamp2(0.0f + p.adaptiveWP * 0.01f);
  const float aI = clamp2(0.0f + p.adaptiveBP * 0.01f);
  const float I = std::min(aI, aJ);
  return {I, clamp2((aJ - I) + clamp01(aB) * 0.25f), clamp2((aI - I) + clamp01(-aB) * 0.25f)};
}

}  // namespace

// Tests the section switches itself, so it also works on parameters that have not been through
// effective().
bool centralUsesSource(int index, const CentralConversionParameters& p, const CentralHandleValues* handles,
                       int handleCount) {
  const bool main = p.mainControlsEnabled == 1.0f;
  const bool hasHandles = p.handleCount != 0.0f;
  auto anyHandle = [&](auto test) {
    // With p.handleCount at zero the handles are never read, so the pointer may then be null.
    if (!hasHandles) return false;
    for (int i = 0; i < handleCount; ++i)
      if (test(handles[i])) return true;
    return false;
  };
  auto adaptive = [](const CentralHandleValues& h) { return h.adaptiveWP != 0.0f || h.adaptiveBP != 0.0f; };
  switch (index) {
    case kInputImage:
      return true;
    case kDenoisedImage:
      // The noise-reduced colour has three uses in convert: its chroma gives Emax and Emin for
      // adaptive brightness, the colour filter and film sensitivities work on it, and the control
      // points are blended by it.
      return (main && p.adaptiveBrightness != 0.0f) ||
             (p.colorFilterSectionEnabled == 1.0f && p.colorFilterStrength != 0.0f) ||
             (p.filmTypesSectionEnabled == 1.0f && (p.sensR != 0.0f || p.sensYe != 0.0f || p.sensG != 0.0f ||
                                                    p.sensCy != 0.0f || p.sensB != 0.0f || p.sensMg != 0.0f)) ||
             hasHandles;
    case kSinterImage1:
      return main && p.adaptiveBrightness != 0.0f;
    // Brightening weighs only the highlights' sinter and darkening only the shadows'. Without control
    // points the weights are known exactly (a NaN one counts as used): an adaptive white point alone
    // weighs only the highlights' sinter and a black point alone only the shadows'. Control points blend
    // their own values into the points' terms, so with them the points ask for all three.
    case kSinterImage2:
      return (main && (hasHandles ? p.adaptiveWP != 0.0f || p.adaptiveBP != 0.0f
                                  : !(adaptiveWeights(p).key == 0.0f))) ||
             anyHandle(adaptive);
    case kSinterImageHi:
      return (main && (hasHandles ? p.adaptiveBrightness > 0.0f || p.adaptiveWP != 0.0f || p.adaptiveBP != 0.0f
                                  : !(adaptiveWeights(p).hi == 0.0f))) ||
             anyHandle(adaptive);
    case kSinterImageLow:
      return (main && (hasHandles ? p.adaptiveBrightness < 0.0f || p.adaptiveWP != 0.0f || p.adaptiveBP != 0.0f
                                  : !(adaptiveWeights(p).lo == 0.0f))) ||
             anyHandle(adaptive);
    case kStructureImage:
      // The global amount weighs the structure difference among the additive terms, and the three
      // tonal amounts weigh the same difference again after the film curve, so one non-zero amount
      // is enough.
      return (main && (p.hiStructure != 0.0f || p.loStructure != 0.0f || p.medStructure != 0.0f ||
                       p.globalStructure != 0.0f)) ||
             anyHandle([](const CentralHandleValues& h) { return h.structure != 0.0f; });
    case kFineStructureImage:
      // The fine structure's weight also takes a fifth of the adaptive brightness and a quarter of
      // the soft contrast. Adaptive brightness 50 alone gives 0.5 * 0.2 = 0.1, so the image is
      // needed even with its own slider at 0.
      return (main && (p.adaptiveBrightness != 0.0f || p.fineStructure != 0.0f || p.softContrast != 0.0f)) ||
             anyHandle([](const CentralHandleValues& h) { return h.fineStructure != 0.0f; });
    case kSoftContrastImage:
      return main && p.softContrast != 0.0f;
    case kCpParameterImage:
      return hasHandles;
    default:
      ORU_ASSERT(false);
      return false;
  }
}

// Each image row holds one control point in five groups of four floats: first, second, the
// activation flag, position with scale and offset, and the key. Inactive rows are skipped and the
// rest packed together, so the result can be below handleCount and a record's index need not be
// its row. Records past the returned count are left untouched.
int readControlPointRecords(const float* image, int rowStride, int handleCount,
                            ControlPointRecord records[kMaxControlPoints]) {
  int n = 0;
  const int rows = std::min(handleCount, kMaxControlPoints);
  for (int l = 0; l < rows; ++l) {
    // The stride counts floats, not bytes.
    const float* row = image + static_cast<long>(l) * rowStride;
    const float activated = row[2 * 4];
    // NaN compares unequal to zero and would pass the first test, so it needs its own.
    if (!(activated != 0.0f) || std::isnan(activated)) continue;
    ControlPointRecord& r = records[n++];
    r.px = row[3 * 4 + 0];
    r.py = row[3 * 4 + 1];
    r.scale = row[3 * 4 + 2];
    r.offset = row[3 * 4 + 3];
    for (int c = 0; c < 3; ++c) r.key[c] = row[4 * 4 + c];
    for (int c = 0; c < 4; ++c) {
      r.first[c] = row[c];
      r.second[c] = row[4 + c];
    }
  }
  return n;
}

namespace {

// Negative amounts act at about a third: 50 gives 0.5, but -50 gives -0.1665.
inline float structureScale(float v) { return (v * 0.01f) * (v * 0.01f >= 0.0f ? 1.0f : 0.333f); }

}  // namespace

// Keeps the curve and record pointers without copying what they point to, so both must outlive
// this object.
CentralConversion::CentralConversion(const CentralConversionParameters& parameters, float width, float height,
                                     const float* curve, const ControlPointRecord* records, int recordCount)
    : _curve(curve), _records(records), _recordCount(recordCount) {
  const CentralConversionParameters p = parameters.effective();
  _gB = p.globalBrightness * 0.01f;
  // Shadows and highlights are scaled in mirror image: 100 gives 0.4 for the shadows and about 0.6
  // for the highlights, while -100 gives about -0.6 and -0.4.
  _lo = p.loBrightness >= 0.0f ? p.loBrightness * 0.004f : p.loBrightness * 0.006024096f;
  _med = p.medBrightness * 0.004f;
  _hi = p.hiBrightness >= 0.0f ? p.hiBrightness * 0.006024096f : p.hiBrightness * 0.004f;
  _aB = p.adaptiveBrightness * 0.01f;
  _c = p.globalContrast * 0.01f;
  {
    // Raising contrast bends the exponent, lowering it does not: 0.5 gives 8^0.3125, about 1.92,
    // and -0.5 gives 3^-0.5, about 0.58. _ch is the same curve at half the contrast.
    const float base = _c > 0.0f ? 8.0f : 3.0f;
    auto power = [&](float x) { return _c > 0.0f ? (x * 0.75f + 0.25f) * x : x; };
    _cf = std::pow(base, power(_c));
    _ch = std::pow(base, power(_c * 0.5f));
  }
  _aWP = p.adaptiveWP * 0.01f;
  _aBP = p.adaptiveBP * 0.01f;
  _sc = p.softContrast * 0.01f;
  _gS = structureScale(p.globalStructure);
  _hiS = structureScale(p.hiStructure);
  _medS = structureScale(p.medStructure);
  _loS = structureScale(p.loStructure);
  _fS = p.fineStructure >= 0.0f ? p.fineStructure * 0.01f : p.fineStructure * 0.0025f;
  _pS = p.protectShadows * 0.01f;
  _pH = p.protectHighlights * 0.01f;
  _hue = p.colorFilterHue;
  _s = p.colorFilterStrength * 0.01f;
  _sR = p.sensR * 0.01f;
  _sYe = p.sensYe * 0.01f;
  _sG = p.sensG * 0.01f;
  _sCy = p.sensCy * 0.01f;
  _sB = p.sensB * 0.01f;
  _sMg = p.sensMg * 0.01f;
  _vS = p.vigStrength * 0.02f;
  _shape = p.vigShape;
  const float vz = p.vigSize * 0.01f;
  _ux = p.vignetteCenterX;
  _uy = p.vignetteCenterY;
  {
    using P = CentralConversionParameters;
    // Left, right, top, bottom.
    constexpr float P::*strength[4] = {&P::beStrengthLeft, &P::beStrengthRight, &P::beStrengthTop,
                                       &P::beStrengthBottom};
    constexpr float P::*size[4] = {&P::beSizeLeft, &P::beSizeRight, &P::beSizeTop, &P::beSizeBottom};
    constexpr float P::*transition[4] = {&P::beTransitionLeft, &P::beTransitionRight, &P::beTransitionTop,
                                         &P::beTransitionBottom};
    // The order left, right, top, bottom is relied on by index: columnTerms reads 0 and 1,
    // rowTerms 2 and 3, convert all four.
    for (int i = 0; i < 4; ++i) {
      _beStrength[i] = p.*strength[i] * 0.01f;
      _beSize[i] = p.*size[i] * 0.01f;
      _beTransition[i] = p.*transition[i] * 0.01f;
    }
  }

  _w = width;
  _h = height;
  _cx = (_w - 1.0f) * _ux;
  _cy = (_h - 1.0f) * _uy;
  // The distances from the centre to the farther side. With a width of 101 and a centre at 0.25,
  // _cx is 25 and dx is 76.
  const float dx = _cx > (_w - 1.0f) * 0.5f ? _cx : _w - _cx;
  const float dy = _cy > (_h - 1.0f) * 0.5f ? _cy : _h - _cy;
  float rx = dx, ry = dy;
  // Below a shape of 3.25 the shorter radius is drawn towards the longer. Shape 2 gives v = 1 and
  // equal radii, a circle; at 3.25 v reaches 0, so there is no jump at the threshold. For dx 100,
  // dy 50 and shape 2.5, v is 0.6 and ry becomes 80.
  if (_shape < 3.25f) {
    const float v = 1.0f - (_shape - 2.0f) * 0.8f;
    if (dx > dy)
      ry = (dx - dy) * v + dy;
    else
      rx = (dy - dx) * v + dx;
  }
  _irx = 1.0f / rx;
  _iry = 1.0f / ry;
  _is = 1.0f / _shape;
  _k = 1.0f / std::pow(2.0f, _is);
  // The vignette distance at the farthest corner, by the same formula as in convert, so that
  // dividing by it puts that corner at about 1.
  _norm = std::pow(std::pow(dy * _iry, _shape) + std::pow(dx * _irx, _shape), _is) * _k;
  // The normalised distance where the vignette starts. Size 40 gives 0.6, and a pixel at 0.8 is
  // then halfway through the falloff.
  _a8 = 1.0f - vz;

  // These flags let convert and the row and column terms skip whole steps; they are taken from the
  // effective values, so a section switched off counts as zero wherever its defaults are zero.
  _vignette = _vS != 0.0f;
  _burnedEdges = _beStrength[0] != 0.0f || _beStrength[1] != 0.0f || _beStrength[2] != 0.0f || _beStrength[3] != 0.0f;
  _colour = _s != 0.0f || _sR != 0.0f || _sYe != 0.0f || _sG != 0.0f || _sCy != 0.0f || _sB != 0.0f || _sMg != 0.0f;
  _contrast = _c != 0.0f;
  _tonalBrightness = _lo != 0.0f || _med != 0.0f || _hi != 0.0f;
  _tonalStructure = _hiS != 0.0f || _medS != 0.0f || _loS != 0.0f;
  _controlPoints = recordCount != 0 && p.controlPointListEnabled == 1.0f;
  _protect = _pS != 0.0f || _pH != 0.0f;
  // The lanes' product of ten equal ratios, in their order, and its logarithm as they take it.
  for (int i = 0; i < 2; ++i) {
    // convert's r0 is a logarithm times its own reciprocal, which rounding can leave at 1 or just
    // below, hence two entries: 0 for kBelowOne and 1 for exactly 1. The factors stay grouped as
    // in convert, eight single ones and then a square, because float products depend on their
    // grouping.
    const float v = i == 0 ? kBelowOne : 1.0f;
    const float prod = v * v * v * v * v * v * v * v * (v * v);
    _logPowerOfR0[i] = fastLog(prod) * kInvLog4;
  }
  // Without a curve convert only clamps at this step, so a null curve is allowed.
  _filmCurve = p.filmTypesSectionEnabled == 1.0f && curve != nullptr;
}


// Works out once what depends on y alone. vignettePower is already raised to _shape, whereas
// convert's rowTerm is the plain scaled distance that it raises itself, so the two are not
// interchangeable.
CentralConversion::RowTerms CentralConversion::rowTerms(int y) const {
  const float fy = static_cast<float>(y);
  RowTerms t{math::rowHash(y), fy, 0.0f, 0.0f, 0.0f};
  if (_vignette) t.vignettePower = fastPow(std::fabs(fy - _cy) * _iry, _shape);
  if (_burnedEdges) {
    const float iH = 1.0f / _h;
    t.edgeTop = burnedEdge(fy * iH, _beStrength[2], _beSize[2], _beTransition[2]);
    // Counted from _h and not from the last row, so the bottom row is at 1 / _h while the top row
    // is at 0.
    t.edgeBottom = burnedEdge((_h - fy) * iH, _beStrength[3], _beSize[3], _beTransition[3]);
  }
  return t;
}

// The counterpart of rowTerms for count columns starting at x0. Entry j belongs to image column x0
// + j, so the vignette and edges continue across tiles. Arrays of a step that is off stay empty
// and must not be indexed; count must not be negative.
CentralConversion::ColumnTerms CentralConversion::columnTerms(int x0, int count) const {
  ColumnTerms t;
  t.x0 = x0;
  t.count = count;
  if (_vignette) {
    t.vignettePower.resize(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
      t.vignettePower[j] = fastPow(std::fabs(static_cast<float>(x0 + j) - _cx) * _irx, _shape);
  }
  if (_burnedEdges) {
    t.edgeLeft.resize(static_cast<size_t>(count));
    t.edgeRight.resize(static_cast<size_t>(count));
    const float iW = 1.0f / _w;
    for (int j = 0; j < count; ++j) {
      const float x = static_cast<float>(x0 + j);
      t.edgeLeft[j] = burnedEdge(x * iW, _beStrength[0], _beSize[0], _beTransition[0]);
      t.edgeRight[j] = burnedEdge((_w - x) * iW, _beStrength[1], _beSize[1], _beTransition[1]);
    }
  }
  return t;
}

}  // namespace oru::varnel
