#pragma once
// The central conversion's parameters, each declared once. The filters declare, forward and read
// them from this table, the shader filter binds a uniform of the same name to each one marked so,
// and the product model and the side-panel sections build their controls from it. The names are
// stored in presets and settings: a rename needs a conversion of the stored files too.

#include "i18n/Translate.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace oru::varnel {

// Current parameter values of the central conversion in the filter's own units. The member
// initialisers are the declared defaults (checked against the table below): a switched-off section
// falls back to them.
struct CentralConversionParameters {
  float mainControlsEnabled = 1, colorFilterSectionEnabled = 1, stylizingSectionEnabled = 1,
        filmTypesSectionEnabled = 1;
  float globalBrightness = 0, hiBrightness = 0, medBrightness = 0, loBrightness = 0, adaptiveBrightness = 0;
  float globalContrast = 0, adaptiveWP = 0, adaptiveBP = 0, softContrast = 0;
  float globalStructure = 0, hiStructure = 0, medStructure = 0, loStructure = 0, fineStructure = 0;
  float protectShadows = 0, protectHighlights = 0;
  float controlPointListEnabled = 1;
  float colorFilterHue = 0, colorFilterStrength = 0;
  float sensR = 0, sensYe = 0, sensG = 0, sensCy = 0, sensB = 0, sensMg = 0;
  float vigStrength = 0, vigShape = 2, vigSize = 50, vignetteCenterX = 0.5f, vignetteCenterY = 0.5f;
  float beStrengthLeft = 0, beStrengthRight = 0, beStrengthTop = 0, beStrengthBottom = 0;
  float beSizeLeft = 0, beSizeRight = 0, beSizeTop = 0, beSizeBottom = 0;
  float beTransitionLeft = 0, beTransitionRight = 0, beTransitionTop = 0, beTransitionBottom = 0;
  float handleCount = 0;

  // The same values with every switched-off section (switch not exactly 1) at its defaults.
  CentralConversionParameters effective() const;
};

// The section switches. A parameter gated by one takes its default while the switch is not exactly 1.
enum class ParameterGate : uint8_t { None, Main, ColorFilter, FilmTypes, Stylizing };

// How the product shows a parameter; the kind fixes the unit and the slider's positions.
enum class ParameterControl : uint8_t {
  None,           // set by the program (image size, handle count): no model parameter
  SignedPercent,  // %, positions -100..100
  Percent,        // %, positions 0..100
  PercentMid,     // %, positions 0..100, starting in the middle
  Amplitude,      // %, positions over the declared range
  Hue,            // degrees, positions 0..359
  Plain,          // no unit, two end captions, positions 0..100
  Hidden,         // a stored value without a control
  Checkbox,       // a section switch
};

// The side-panel section whose title groups the model parameter.
enum class ParameterPanel : uint8_t { None, Global, ColorFilter, FilmTypes, Finishing, Selective };

// A group of controls laid out together in a section; the table keeps each cluster's entries
// together and the clusters in this order.
enum class ParameterCluster : uint8_t {
  Geometry,     // set by the program
  Brightness,   // row 0 is the main slider, the others its details
  Contrast,     // likewise
  Structure,    // likewise
  Protection,   // row 0 left, row 1 right
  ColorFilter,
  Sensitivity,
  Vignette,
  BurnEdges,    // three rows per page: strength, size, transition; pages left, top, right, bottom
  Switch,
  Handles,      // set by the program
};

struct ConversionParameter {
  const char* name;
  float CentralConversionParameters::*member;  // null when the conversion gets the value another way
  float defaultValue, minValue, maxValue;
  bool integral;
  ParameterGate gate;
  ParameterGate switches;  // the gate this switch opens; None for the others
  bool uniform;            // the shader has a float uniform of this name bound to it (hidden values reach
                           // it through uniforms worked out from them)
  bool decidesSources;     // read to decide which prepared images a request needs
  ParameterControl control;
  ParameterPanel panel;
  ParameterCluster cluster;
  int8_t row;              // place in its cluster on screen; -1 when not laid out there
  const char* label;       // the long name (undo entries, help, scripts), marked for translation
  const char* caption;     // the slider's caption, marked for translation
  const char* secondCaption;
  const char* style;       // skin part names
  const char* graphic;
};

namespace parameter_table {

using P = CentralConversionParameters;
using G = ParameterGate;
using K = ParameterControl;
using Panel = ParameterPanel;
using C = ParameterCluster;

constexpr const char* small = "ZuSliderSmall";
constexpr const char* highlights = "HighlightGraphic";
constexpr const char* midtones = "MidtonesGraphic";
constexpr const char* shadows = "ShadowGraphic";

constexpr ConversionParameter program(const char* name, float P::*member, float lo, float hi, C cluster)
{
  return {name, member, 0, lo, hi, false, G::None, G::None, true, member == &P::handleCount, K::None, Panel::None,
          cluster, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
}

constexpr ConversionParameter slider(const char* name, float P::*member, float lo, float hi, G gate, bool sources,
                                     K control, Panel panel, C cluster, int row, const char* label,
                                     const char* caption, const char* style = nullptr,
                                     const char* graphic = nullptr, float def = 0)
{
  return {name, member, def, lo, hi, false, gate, G::None, control != K::Hidden, sources, control, panel, cluster, int8_t(row),
          label, caption, nullptr, style, graphic};
}

constexpr ConversionParameter toggle(const char* name, float P::*member, G switches, bool sources, Panel panel,
                                     int row)
{
  return {name, member, 1, 0, 1, true, G::None, switches, false, sources, K::Checkbox, panel, C::Switch,
          int8_t(row), nullptr, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace parameter_table

// In the product model's order (the order of stored states).
inline constexpr ConversionParameter kConversionParameters[] = {
    // clang-format off
    parameter_table::program("originalWidth", nullptr, 0, 1000000, ParameterCluster::Geometry),
    parameter_table::program("originalHeight", nullptr, 0, 1000000, ParameterCluster::Geometry),
#define ORU_ROW(name, lo, hi, gate, sources, control, panel, cluster, row, label, caption, ...)                 \
  parameter_table::slider(#name, &CentralConversionParameters::name, lo, hi, ParameterGate::gate, sources,      \
                          ParameterControl::control, ParameterPanel::panel, ParameterCluster::cluster, row,      \
                          label, caption, ##__VA_ARGS__)
    ORU_ROW(globalBrightness, -100, 100, Main, false, SignedPercent, Global, Brightness, 0, i18n::translatable("Brightness"), i18n::translatable("Brightness")),
    ORU_ROW(hiBrightness, -100, 100, Main, false, SignedPercent, Global, Brightness, 1, i18n::translatable("Brightness (Highlights)"), i18n::translatable("Highlights"), parameter_table::small, parameter_table::highlights),
    ORU_ROW(medBrightness, -100, 100, Main, false, SignedPercent, Global, Brightness, 2, i18n::translatable("Brightness (Midtones)"), i18n::translatable("Midtones"), parameter_table::small, parameter_table::midtones),
    ORU_ROW(loBrightness, -100, 100, Main, false, SignedPercent, Global, Brightness, 3, i18n::translatable("Brightness (Shadows)"), i18n::translatable("Shadows"), parameter_table::small, parameter_table::shadows),
    ORU_ROW(adaptiveBrightness, -100, 100, Main, true, SignedPercent, Global, Brightness, 4, i18n::translatable("Dynamic Brightness"), i18n::translatable("Dynamic Brightness"), parameter_table::small),
    ORU_ROW(globalContrast, -100, 100, Main, false, SignedPercent, Global, Contrast, 0, i18n::translatable("Contrast"), i18n::translatable("Contrast")),
    ORU_ROW(softContrast, -100, 100, Main, true, SignedPercent, Global, Contrast, 3, i18n::translatable("Soft Contrast"), i18n::translatable("Soft Contrast"), parameter_table::small),
    ORU_ROW(adaptiveWP, 0, 100, Main, true, Percent, Global, Contrast, 1, i18n::translatable("Amplify Whites"), i18n::translatable("Amplify Whites"), parameter_table::small),
    ORU_ROW(adaptiveBP, 0, 100, Main, true, Percent, Global, Contrast, 2, i18n::translatable("Amplify Blacks"), i18n::translatable("Amplify Blacks"), parameter_table::small),
    ORU_ROW(globalStructure, -100, 100, Main, true, SignedPercent, Global, Structure, 0, i18n::translatable("Structure"), i18n::translatable("Structure")),
    ORU_ROW(hiStructure, -100, 100, Main, true, SignedPercent, Global, Structure, 1, i18n::translatable("Structure (Highlights)"), i18n::translatable("Highlights"), parameter_table::small, parameter_table::highlights),
    ORU_ROW(medStructure, -100, 100, Main, true, SignedPercent, Global, Structure, 2, i18n::translatable("Structure (Midtones)"), i18n::translatable("Midtones"), parameter_table::small, parameter_table::midtones),
    ORU_ROW(loStructure, -100, 100, Main, true, SignedPercent, Global, Structure, 3, i18n::translatable("Structure (Shadows)"), i18n::translatable("Shadows"), parameter_table::small, parameter_table::shadows),
    ORU_ROW(fineStructure, -100, 100, Main, true, SignedPercent, Global, Structure, 4, i18n::translatable("Fine Structure"), i18n::translatable("Fine Structure"), parameter_table::small),
    ORU_ROW(protectShadows, 0, 100, Main, false, Percent, Global, Protection, 0, i18n::translatable("Shadow Protection"), i18n::translatable("Shadows"), parameter_table::small, parameter_table::shadows),
    ORU_ROW(protectHighlights, 0, 100, Main, false, Percent, Global, Protection, 1, i18n::translatable("Highlight Protection"), i18n::translatable("Highlights"), parameter_table::small, parameter_table::highlights),
    ORU_ROW(colorFilterHue, 0, 359, ColorFilter, false, Hue, ColorFilter, ColorFilter, 0, i18n::translatable("Color Filter Hue"), i18n::translatable("Hue")),
    ORU_ROW(colorFilterStrength, 0, 200, ColorFilter, true, Amplitude, ColorFilter, ColorFilter, 1, i18n::translatable("Color Filter Strength"), i18n::translatable("Strength")),
    ORU_ROW(sensR, -100, 100, FilmTypes, true, SignedPercent, ColorFilter, Sensitivity, 0, i18n::translatable("Film Sensitivity (Red)"), i18n::translatable("Red"), nullptr, "Sensitivity-Red"),
    ORU_ROW(sensYe, -100, 100, FilmTypes, true, SignedPercent, ColorFilter, Sensitivity, 1, i18n::translatable("Film Sensitivity (Yellow)"), i18n::translatable("Yellow"), nullptr, "Sensitivity-Yellow"),
    ORU_ROW(sensG, -100, 100, FilmTypes, true, SignedPercent, ColorFilter, Sensitivity, 2, i18n::translatable("Film Sensitivity (Green)"), i18n::translatable("Green"), nullptr, "Sensitivity-Green"),
    ORU_ROW(sensCy, -100, 100, FilmTypes, true, SignedPercent, ColorFilter, Sensitivity, 3, i18n::translatable("Film Sensitivity (Cyan)"), i18n::translatable("Cyan"), nullptr, "Sensitivity-Torqoise"),
    ORU_ROW(sensB, -100, 100, FilmTypes, true, SignedPercent, ColorFilter, Sensitivity, 4, i18n::translatable("Film Sensitivity (Blue)"), i18n::translatable("Blue"), nullptr, "Sensitivity-Blue"),
    ORU_ROW(sensMg, -100, 100, FilmTypes, true, SignedPercent, ColorFilter, Sensitivity, 5, i18n::translatable("Film Sensitivity (Violet)"), i18n::translatable("Violet"), nullptr, "Sensitivity-Purple"),
    ORU_ROW(vigStrength, -100, 100, Stylizing, false, SignedPercent, Finishing, Vignette, 0, i18n::translatable("Vignette Amount"), i18n::translatable("Amount")),
    {"vigShape", &CentralConversionParameters::vigShape, 2, 2, 4.5f, false, ParameterGate::Stylizing, ParameterGate::None, true, false, ParameterControl::Plain, ParameterPanel::Finishing, ParameterCluster::Vignette, 1, i18n::translatable("Vignette Shape"), i18n::translatable("Circle"), i18n::translatable("Rectangle"), nullptr, nullptr},
    ORU_ROW(vigSize, 0, 100, Stylizing, false, PercentMid, Finishing, Vignette, 2, i18n::translatable("Vignette Size"), i18n::translatable("Size"), nullptr, nullptr, 50),
    // The vignette's centre is placed on the image; the texts are not shown.
    parameter_table::slider("vignetteCenterX", &CentralConversionParameters::vignetteCenterX, 0, 1,
                            ParameterGate::Stylizing, false, ParameterControl::Hidden, ParameterPanel::None,
                            ParameterCluster::Vignette, -1, "Vignette X", nullptr, nullptr, nullptr, 0.5f),
    parameter_table::slider("vignetteCenterY", &CentralConversionParameters::vignetteCenterY, 0, 1,
                            ParameterGate::Stylizing, false, ParameterControl::Hidden, ParameterPanel::None,
                            ParameterCluster::Vignette, -1, "Vignette Y", nullptr, nullptr, nullptr, 0.5f),
    ORU_ROW(beStrengthLeft, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 0, i18n::translatable("Burn Edges Strength (Left)"), i18n::translatable("Strength")),
    ORU_ROW(beStrengthRight, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 6, i18n::translatable("Burn Edges Strength (Right)"), i18n::translatable("Strength")),
    ORU_ROW(beStrengthTop, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 3, i18n::translatable("Burn Edges Strength (Top)"), i18n::translatable("Strength")),
    ORU_ROW(beStrengthBottom, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 9, i18n::translatable("Burn Edges Strength (Bottom)"), i18n::translatable("Strength")),
    ORU_ROW(beSizeLeft, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 1, i18n::translatable("Burn Edges Size (Left)"), i18n::translatable("Size")),
    ORU_ROW(beSizeRight, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 7, i18n::translatable("Burn Edges Size (Right)"), i18n::translatable("Size")),
    ORU_ROW(beSizeTop, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 4, i18n::translatable("Burn Edges Size (Top)"), i18n::translatable("Size")),
    ORU_ROW(beSizeBottom, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 10, i18n::translatable("Burn Edges Size (Bottom)"), i18n::translatable("Size")),
    ORU_ROW(beTransitionLeft, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 2, i18n::translatable("Burn Edges Transition (Left)"), i18n::translatable("Transition")),
    ORU_ROW(beTransitionRight, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 8, i18n::translatable("Burn Edges Transition (Right)"), i18n::translatable("Transition")),
    ORU_ROW(beTransitionTop, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 5, i18n::translatable("Burn Edges Transition (Top)"), i18n::translatable("Transition")),
    ORU_ROW(beTransitionBottom, 0, 100, Stylizing, false, Percent, Finishing, BurnEdges, 11, i18n::translatable("Burn Edges Transition (Bottom)"), i18n::translatable("Transition")),
#undef ORU_ROW
    parameter_table::toggle("mainControlsEnabled", &CentralConversionParameters::mainControlsEnabled, ParameterGate::Main, true, ParameterPanel::Global, 0),
    parameter_table::toggle("controlPointListEnabled", &CentralConversionParameters::controlPointListEnabled, ParameterGate::None, false, ParameterPanel::Selective, 1),
    parameter_table::toggle("colorFilterSectionEnabled", &CentralConversionParameters::colorFilterSectionEnabled, ParameterGate::ColorFilter, true, ParameterPanel::ColorFilter, 2),
    parameter_table::toggle("filmTypesSectionEnabled", &CentralConversionParameters::filmTypesSectionEnabled, ParameterGate::FilmTypes, true, ParameterPanel::FilmTypes, 3),
    parameter_table::toggle("stylizingSectionEnabled", &CentralConversionParameters::stylizingSectionEnabled, ParameterGate::Stylizing, false, ParameterPanel::Finishing, 4),
    parameter_table::program("handleCount", &CentralConversionParameters::handleCount, 0, 99, ParameterCluster::Handles),
    // clang-format on
};

inline constexpr size_t kConversionParameterCount = std::size(kConversionParameters);

constexpr bool sameParameterName(const char* a, const char* b)
{
  while (*a && *a == *b)
    ++a, ++b;
  return *a == *b;
}

// The entry of a name, or null.
constexpr const ConversionParameter* findConversionParameter(const char* name)
{
  for (const ConversionParameter& p : kConversionParameters)
    if (sameParameterName(p.name, name))
      return &p;
  return nullptr;
}

// The switch that opens a gate.
constexpr const ConversionParameter& conversionSwitch(ParameterGate gate)
{
  for (const ConversionParameter& p : kConversionParameters)
    if (p.switches == gate && gate != ParameterGate::None)
      return p;
  return kConversionParameters[0];  // not reached for a real gate (checked below)
}

// The names of a cluster's laid-out entries (row 0 up), for the section that shows them.
inline std::vector<const char*> conversionCluster(ParameterCluster cluster)
{
  std::vector<const char*> names;
  for (const ConversionParameter& p : kConversionParameters)
    if (p.cluster == cluster && p.row >= 0) {
      if (names.size() <= size_t(p.row))
        names.resize(size_t(p.row) + 1, nullptr);
      names[size_t(p.row)] = p.name;
    }
  return names;
}

namespace parameter_table {

constexpr bool consistent()
{
  const CentralConversionParameters defaults{};
  for (size_t i = 0; i < kConversionParameterCount; ++i) {
    const ConversionParameter& p = kConversionParameters[i];
    // The struct's initialisers are the declared defaults, inside the range.
    if (p.member && defaults.*(p.member) != p.defaultValue)
      return false;
    if (!(p.minValue <= p.defaultValue && p.defaultValue <= p.maxValue))
      return false;
    // Clusters stay together and in their order; every name and member once.
    if (i > 0 && kConversionParameters[i - 1].cluster > p.cluster)
      return false;
    for (size_t j = 0; j < i; ++j) {
      const ConversionParameter& q = kConversionParameters[j];
      if (sameParameterName(q.name, p.name) || (p.member && q.member == p.member))
        return false;
    }
    if (p.gate != ParameterGate::None && conversionSwitch(p.gate).switches != p.gate)
      return false;
    // Rows 0, 1, ... of a cluster each once.
    if (p.row >= 0) {
      int below = 0;
      for (const ConversionParameter& q : kConversionParameters)
        if (q.cluster == p.cluster && q.row >= 0 && q.row < p.row)
          ++below;
      if (below != p.row)
        return false;
    }
    // A control has its texts; hidden values and switches need none.
    if ((p.control != ParameterControl::None && p.control != ParameterControl::Checkbox && !p.label) ||
        (p.row >= 0 && p.control != ParameterControl::Checkbox && !p.caption))
      return false;
  }
  return true;
}

static_assert(consistent(), "the conversion's parameter table disagrees with itself or with its struct");

}  // namespace parameter_table

}  // namespace oru::varnel
