#include "plugin/varnel/model/VarnelFilterModel.h"

#include "filtermodule/ParameterControlInfo.h"
#include "i18n/Translate.h"
#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/varnel/model/ControlPointParameterSetup.h"
#include "plugin/varnel/model/FilmTypes.h"
#include "plugin/varnel/model/FinishingPresets.h"
#include "plugin/varnel/model/ParameterFactories.h"
#include "plugin/varnel/model/ToningPresets.h"

namespace oru::varnel {

using filtermodule::ComboBoxControlInfo;
using filtermodule::NoUiFloatControlInfo;
using filtermodule::Parameter;
using filtermodule::ParameterDescription;

namespace {

FastString tr(const char* key) { return i18n::translate(FastString(key)); }

using ComboHandler = void (VarnelFilterModel::*)(int);
using EntryFiller = void (*)(ComboBoxControlInfo&);

ComboBoxControlInfo* makeComboInfo(const FastString& label, const FastString& group, EntryFiller fill,
                                   int32_t defaultIndex)
{
    auto* info = new ComboBoxControlInfo;
    info->displayName = label;
    info->group = group;
    fill(*info);
    info->defaultIndex = defaultIndex;
    return info;
}

int32_t filterParameterIndex(VarnelFilterModel& model, const FastString& name)
{
    auto ref = model.filterReference();
    if (!ORU_VERIFY(ref))
        return -1;
    return ref->lockShared()->parameterIndex(name);
}

// A preset combo followed by its hidden twin; both call the same handler.
void addPresetCombo(VarnelFilterModel& model, const char* name, const FastString& label, const FastString& group,
                    EntryFiller fill, int32_t defaultIndex, ComboHandler handler)
{
    auto slot = [&model, handler](const int& v) { (model.*handler)(v); };
    auto* combo = filtermodule::makeComboParameter(FastString(name), makeComboInfo(label, group, fill, defaultIndex),
                                                   slot);
    combo->description().defaultValueAsString = combo->value().toString();
    model.registerParameter(combo->name(), combo);

    model.ParameterModel::addParameter<int>(FastString(name) + FastString("_intern"), slot, defaultIndex,
                                            ParameterDescription());
}

void addBorderCombo(VarnelFilterModel& model)
{
    const FastString name("borderType");
    const int32_t index = filterParameterIndex(model, name);
    util::Function1<void, const int&> slot;
    if (index >= 0)
        slot = forwardIntToFilter(model, index);
    auto* combo = filtermodule::makeComboParameter(
        name, makeComboInfo(tr("Border Type"), finishingSectionTitle(), &addBorderTypeEntries, 0), std::move(slot));
    combo->description().defaultValueAsString = combo->value().toString();
    model.registerParameter(name, combo);
}

// A float without a control; forwarded ones follow the filter parameter of the same name.
void addNoUiFloat(VarnelFilterModel& model, const char* name, const FastString& label, const FastString& group,
                  float defaultValue, bool forwarded)
{
    auto* info = new NoUiFloatControlInfo;
    info->displayName = label;
    info->group = group;
    info->defaultValue = defaultValue;
    auto* p = new Parameter<float>(FastString(name), info, defaultValue);
    if (forwarded) {
        const int32_t index = filterParameterIndex(model, FastString(name));
        if (index >= 0)
            p->typedValue().OnValueChange.connect(forwardFloatToFilter(model, index));
    }
    p->description().defaultValueAsString = p->value().toString();
    model.registerParameter(p->name(), p);
}

} // namespace

VarnelFilterModel::VarnelFilterModel(filtering::FilterReference filter, bool registerSources)
    : filtermodule::FilterModel(std::move(filter), registerSources)
{
    _toningUpdateInProgress = false;
    createParameters();
    setupControlPointParameters(*this);
}

VarnelFilterModel::~VarnelFilterModel() = default;

void VarnelFilterModel::createParameters()
{
    VarnelFilterModel& m = *this;
    const FastString none;
    const FastString small("ZuSliderSmall");
    const FastString highlight("HighlightGraphic");
    const FastString midtones("MidtonesGraphic");
    const FastString shadow("ShadowGraphic");

    // Presets and choices.
    addPresetCombo(m, "filmTypesPresets", tr("Preset"), filmTypesSectionTitle(), &addFilmTypeEntries, 0,
                   &VarnelFilterModel::onFilmTypeChanged);
    addPresetCombo(m, "toningPresets", tr("Toning Preset"), finishingSectionTitle(), &addToningPresetEntries, 1,
                   &VarnelFilterModel::onToningPresetChanged);
    addPresetCombo(m, "vignettePresets", tr("Vignette Preset"), finishingSectionTitle(), &addVignettePresetEntries,
                   0, &VarnelFilterModel::onVignettePresetChanged);
    addPresetCombo(m, "burnEdgesPresets", tr("Burn Edges Preset"), finishingSectionTitle(),
                   &addBurnEdgesPresetEntries, 0, &VarnelFilterModel::onBurnEdgesPresetChanged);
    addBorderCombo(m);

    // Global adjustments.
    const FastString global = globalSectionTitle();
    auto sps = [&](const char* name, const char* label, const char* caption, const FastString& style,
                   const FastString& graphic, const FastString& group) {
        addSignedPercentSlider(m, FastString(name), tr(caption), tr(label), group, style, graphic);
    };
    auto ps = [&](const char* name, const char* label, const char* caption, const FastString& style,
                  const FastString& graphic, const FastString& group) {
        addPercentSlider(m, FastString(name), tr(caption), tr(label), group, style, graphic);
    };
    sps("globalBrightness", "Brightness", "Brightness", none, none, global);
    sps("hiBrightness", "Brightness (Highlights)", "Highlights", small, highlight, global);
    sps("medBrightness", "Brightness (Midtones)", "Midtones", small, midtones, global);
    sps("loBrightness", "Brightness (Shadows)", "Shadows", small, shadow, global);
    sps("adaptiveBrightness", "Dynamic Brightness", "Dynamic Brightness", small, none, global);
    sps("globalContrast", "Contrast", "Contrast", none, none, global);
    sps("softContrast", "Soft Contrast", "Soft Contrast", small, none, global);
    ps("adaptiveWP", "Amplify Whites", "Amplify Whites", small, none, global);
    ps("adaptiveBP", "Amplify Blacks", "Amplify Blacks", small, none, global);
    sps("globalStructure", "Structure", "Structure", none, none, global);
    sps("hiStructure", "Structure (Highlights)", "Highlights", small, highlight, global);
    sps("medStructure", "Structure (Midtones)", "Midtones", small, midtones, global);
    sps("loStructure", "Structure (Shadows)", "Shadows", small, shadow, global);
    sps("fineStructure", "Fine Structure", "Fine Structure", small, none, global);
    ps("protectShadows", "Shadow Protection", "Shadows", small, shadow, global);
    ps("protectHighlights", "Highlight Protection", "Highlights", small, highlight, global);

    // Colour filter and film sensitivities.
    const FastString color = colorFilterSectionTitle();
    addHueSlider(m, FastString("colorFilterHue"), tr("Hue"), tr("Color Filter Hue"), color);
    addSlider(m, FastString("colorFilterStrength"), tr("Strength"), none, tr("Color Filter Strength"), color, none,
              FastString("SliderAmplitudeIndicator"), FastString("%"), none, 0.0f, 200.0f, 0.0f);
    sps("sensR", "Film Sensitivity (Red)", "Red", none, FastString("Sensitivity-Red"), color);
    sps("sensYe", "Film Sensitivity (Yellow)", "Yellow", none, FastString("Sensitivity-Yellow"), color);
    sps("sensG", "Film Sensitivity (Green)", "Green", none, FastString("Sensitivity-Green"), color);
    sps("sensCy", "Film Sensitivity (Cyan)", "Cyan", none, FastString("Sensitivity-Torqoise"), color);
    sps("sensB", "Film Sensitivity (Blue)", "Blue", none, FastString("Sensitivity-Blue"), color);
    sps("sensMg", "Film Sensitivity (Violet)", "Violet", none, FastString("Sensitivity-Purple"), color);

    // Vignette, grain and toning.
    const FastString finishing = finishingSectionTitle();
    const FastString film = filmTypesSectionTitle();
    sps("vigStrength", "Vignette Amount", "Amount", none, none, finishing);
    addPlainSlider(m, FastString("vigShape"), tr("Circle"), tr("Rectangle"), tr("Vignette Shape"), finishing, 0.0f);
    addPercentSliderMid(m, FastString("vigSize"), tr("Size"), tr("Vignette Size"), finishing);
    addNoUiFloat(m, "vignetteCenterX", FastString("Vignette X"), none, 0.5f, true);
    addNoUiFloat(m, "vignetteCenterY", FastString("Vignette Y"), none, 0.5f, true);
    addGrainSlider(m, FastString("grainSliderStrength"), tr("Grain per pixel"), tr("Grain per pixel"), film);
    addPlainSlider(m, FastString("grainSliderSoftness"), tr("Soft"), tr("Hard"), tr("Grain Hardness"), film, 50.0f);
    addHueSlider(m, FastString("toneHueLow"), tr("Silver Hue"), tr("Silver Hue"), finishing);
    addHueSlider(m, FastString("toneHueHigh"), tr("Paper Hue"), tr("Paper Hue"), finishing);
    sps("toneHueBalance", "Toning Balance", "Balance", none, none, finishing);
    addNoUiFloat(m, "toneStrengthHighRelative", FastString("toneStrengthHighRelative"), none, 0.0f, false);
    addNoUiFloat(m, "toneStrengthLowRelative", FastString("toneStrengthLowRelative"), none, 1.0f, false);
    // Each slider gets its own copy of the bound handler.
    auto toneStrength = [this](const float&) { onToneStrengthChanged(); };
    addSliderWithHandler(m, FastString("toneStrengthHigh"), tr("Paper Toning"), tr("Paper Toning"), finishing, none,
                         toneStrength);
    addSliderWithHandler(m, FastString("toneStrengthLow"), tr("Silver Toning"), tr("Silver Toning"), finishing, none,
                         toneStrength);
    addSliderWithHandler(m, FastString("toningStrength"), tr("Strength"), tr("Toning Strength"), finishing, none,
                         [this](const float&) { onToningStrengthChanged(); });

    // Burned edges: all strengths, then all sizes, then all transitions.
    static const char* const kEdgeSliders[][3] = {
        {"beStrengthLeft", i18n::translatable("Burn Edges Strength (Left)"), i18n::translatable("Strength")},
        {"beStrengthRight", i18n::translatable("Burn Edges Strength (Right)"),
         i18n::translatable("Strength")},
        {"beStrengthTop", i18n::translatable("Burn Edges Strength (Top)"), i18n::translatable("Strength")},
        {"beStrengthBottom", i18n::translatable("Burn Edges Strength (Bottom)"),
         i18n::translatable("Strength")},
        {"beSizeLeft", i18n::translatable("Burn Edges Size (Left)"), i18n::translatable("Size")},
        {"beSizeRight", i18n::translatable("Burn Edges Size (Right)"), i18n::translatable("Size")},
        {"beSizeTop", i18n::translatable("Burn Edges Size (Top)"), i18n::translatable("Size")},
        {"beSizeBottom", i18n::translatable("Burn Edges Size (Bottom)"), i18n::translatable("Size")},
        {"beTransitionLeft", i18n::translatable("Burn Edges Transition (Left)"),
         i18n::translatable("Transition")},
        {"beTransitionRight", i18n::translatable("Burn Edges Transition (Right)"),
         i18n::translatable("Transition")},
        {"beTransitionTop", i18n::translatable("Burn Edges Transition (Top)"),
         i18n::translatable("Transition")},
        {"beTransitionBottom", i18n::translatable("Burn Edges Transition (Bottom)"),
         i18n::translatable("Transition")},
    };
    for (const auto& row : kEdgeSliders)
        ps(row[0], row[1], row[2], none, none, finishing);

    // Border.
    sps("borderSize", "Border Size", "Size", none, none, finishing);
    sps("borderSpread", "Border Spread", "Spread", none, none, finishing);
    addNoUiFloat(m, "borderRandom", tr("Vary Border"), finishing, 0.0f, true);
    addPlainSlider(m, FastString("borderGrunge"), tr("Clean"), tr("Rough"), tr("Border Roughness"), finishing, 50.0f);

    // Section switches.
    addCheckbox(m, FastString("mainControlsEnabled"), none, global, none);
    addCheckbox(m, FastString("controlPointListEnabled"), none, selectiveSectionTitle(), none);
    addCheckbox(m, FastString("colorFilterSectionEnabled"), none, color, none);
    addCheckbox(m, FastString("filmTypesSectionEnabled"), none, film, none);
    addCheckbox(m, FastString("stylizingSectionEnabled"), none, finishing, none);
    addCheckbox(m, FastString("inkingDeaktivatedForSaving"), none, none, none);

    // The curve.
    auto* curveInfo = new filtermodule::ParameterControlInfo;
    curveInfo->group = film;
    curveInfo->displayName = tr("Adjust curve");
    auto* curve = new pluginfilter::LacDataParameter(FastString("lacdata"), curveInfo);
    registerParameter(curve->name(), curve);
    curve->value().OnAfterChange.connect([this] { onCurveChanged(); });
}

void VarnelFilterModel::setFilterParameters(std::initializer_list<std::pair<const char*, float>> values)
{
    auto ref = filterReference();
    if (!ORU_VERIFY(ref))
        return;
    auto locked = ref->lock();
    for (const auto& [name, v] : values)
        locked->setParameter(FastString(name), v);
}

} // namespace oru::varnel
