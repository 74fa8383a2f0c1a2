#pragma once

#include <cstdint>
#include <vector>

#include "filters/SixteenLanes.h"
#include "plugin/varnel/filters/CentralConversionFunctions.h"
#include "plugin/varnel/filters/ConversionParameters.h"

namespace oru::varnel {

// The handle values that decide which prepared images the conversion needs.
struct CentralHandleValues {
  float structure = 0, adaptiveWP = 0, adaptiveBP = 0, fineStructure = 0;
};

// Sources in declaration order.
enum CentralSource {
  kInputImage, kDenoisedImage, kSinterImage1, kSinterImage2, kSinterImageHi, kSinterImageLow,
  kStructureImage, kFineStructureImage, kSoftContrastImage, kCpParameterImage, kCentralSourceCount
};

// Whether the current values need source `index`; handles are visited in id order.
bool centralUsesSource(int index, const CentralConversionParameters& p, const CentralHandleValues* handles,
                       int handleCount);

// Packs the activated rows of the 8 x 99 RGBA float parameter image (row stride in floats) into records.
int readControlPointRecords(const float* image, int rowStride, int handleCount,
                            ControlPointRecord records[kMaxControlPoints]);

// Values of one pixel from each source, already scaled to [0, 1]; 0 for sources that are not used.
struct CentralPixelInput {
  float r = 0, g = 0, b = 0;     // inputImage
  float c0 = 0, c1 = 0, c2 = 0;  // denoisedImage
  float sinter1 = 0, sinter2 = 0, sinterHi = 0, sinterLow = 0, structure = 0, fineStructure = 0, softContrast = 0;
  bool hasSinter1 = false, hasSinter2 = false, hasSinterHi = false, hasSinterLow = false, hasStructure = false,
       hasFineStructure = false;
};

enum class CentralInputLayout { Rgb8, Rgba16, RgbaFloat, Rgb16 };

// Row pointers of one destination row; null for sources that are not used.
struct CentralConversionRow {
  CentralInputLayout layout = CentralInputLayout::Rgba16;
  const void* input = nullptr;
  const uint16_t* denoised = nullptr;  // 16-bit luma and two chroma channels
  int denoisedStride = 3;              // values per pixel
  const uint16_t* planes[7] = {};      // sinter 1, 2, hi, low, structure, fine structure, soft contrast
};

// Pixels' inputs side by side in vector lanes (defined where the row loop fills them).
template <class F>
struct CentralPixelLanes;
template <class F>
struct CentralRgbLanes;

// One destination tile's worth of the monochrome conversion: working values computed once, then
// pixels or whole rows. Immutable after construction, so one object may serve several threads.
class CentralConversion {
 public:
  // width, height: the level's full result size; curve: 256 entries of the film curve (may be null when
  // the film-type section is off); records: the active control points.
  CentralConversion(const CentralConversionParameters& parameters, float width, float height, const float* curve,
                    const ControlPointRecord* records, int recordCount);

  // (x, y): the pixel's position in the level's full image.
  Rgb convertPixel(const CentralPixelInput& in, float x, float y) const;

  // Terms that depend on the column alone, for columns x0 .. x0 + count - 1: worked out once, the rows
  // of a tile share them.
  struct ColumnTerms {
    int x0 = 0, count = 0;
    std::vector<float> vignettePower, edgeLeft, edgeRight;  // empty where the stage is off
  };
  ColumnTerms columnTerms(int x0, int count) const;

  // Writes count RGBA float pixels starting at column x0 of image row y. columns, when given, must
  // cover those columns; without it they are worked out for this row.
  void convertRow(const CentralConversionRow& row, int count, int x0, int y, float* outRgba,
                  const ColumnTerms* columns = nullptr) const;

 private:
  Rgb convert(const CentralPixelInput& in, float x, float y, uint32_t rowHash, float rowTerm) const;
  // Inlined at its two calls in the pixel loop (CentralConversionPixel.cpp defines it).
  [[gnu::always_inline]] inline float protectedPower(float l, float a, float sExp) const;
  float filmCurveAt(float l) const;
  template <CentralInputLayout Layout>
  void convertRowIn(const CentralConversionRow& row, int count, int x0, int y, float* outRgba,
                    const ColumnTerms& columns) const;
  // Several pixels at once in vector lanes, bit for bit what convert gives.
  // Terms of a pixel's conversion that depend on its row only, worked out once per row.
  struct RowTerms {
    uint32_t hash;
    float y;
    float vignettePower;  // the vertical distance's power in the vignette norm
    float edgeTop, edgeBottom;
  };
  RowTerms rowTerms(int y) const;
  // The lanes' results (grey without control points); column terms from index c of columns.
  template <class F, bool CP>
  CentralRgbLanes<F> convertLanes(const CentralPixelLanes<F>& in, int x, const RowTerms& row, const ColumnTerms& columns,
                 int c) const;
  // Whole groups of lanes from pixel j on; j ends at the first pixel left over.
  template <class F, CentralInputLayout Layout, bool CP>
  void convertRowLanes(const CentralConversionRow& row, int& j, int count, int x0, int y, float* outRgba,
                       const ColumnTerms& columns) const;
#if defined(__x86_64__)
  template <CentralInputLayout Layout>
  [[gnu::target("avx2")]] void convertRowAvx2ControlPoints(const CentralConversionRow& row, int& j, int count, int x0,
                                                            int y, float* outRgba, const ColumnTerms& columns) const;
  template <CentralInputLayout Layout>
  [[gnu::target("avx2")]] void convertRowAvx2(const CentralConversionRow& row, int& j, int count, int x0, int y,
                                               float* outRgba, const ColumnTerms& columns) const;
  template <CentralInputLayout Layout>
  [[gnu::target(ORU_LANES16_TARGET)]] void convertRowAvx512ControlPoints(const CentralConversionRow& row, int& j,
                                                                         int count, int x0, int y, float* outRgba,
                                                                         const ColumnTerms& columns) const;
  template <CentralInputLayout Layout>
  [[gnu::target(ORU_LANES16_TARGET)]] void convertRowAvx512(const CentralConversionRow& row, int& j, int count, int x0,
                                                            int y, float* outRgba, const ColumnTerms& columns) const;
#endif

  // Working values.
  float _gB, _lo, _med, _hi, _aB, _c, _cf, _ch, _aWP, _aBP, _sc, _gS, _hiS, _medS, _loS, _fS, _pS, _pH;
  float _hue, _s, _sR, _sYe, _sG, _sCy, _sB, _sMg;
  float _vS, _shape, _ux, _uy;
  float _beStrength[4], _beSize[4], _beTransition[4];
  // Derived.
  float _w, _h, _cx, _cy, _irx, _iry, _is, _k, _norm, _a8;
  float _logPowerOfR0[2];  // the logarithm term of the ratios' product when every ratio is r0 (the float below 1, 1)
  bool _vignette, _burnedEdges, _colour, _contrast, _tonalBrightness, _tonalStructure, _controlPoints, _filmCurve,
      _protect;
  const float* _curve;
  const ControlPointRecord* _records;
  int _recordCount;
};

}  // namespace oru::varnel
