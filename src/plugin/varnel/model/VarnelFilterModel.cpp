/*
 * Builds the model's parameters in the constructor and wires them either straight to the filter or
 * to one of the model's handlers. createParameters adds them partly by hand and partly from the
 * table kConversionParameters, one range of clusters at a time. Small helpers fetch the translated
 * texts, keep the English ones beside them, look up filter indices and connect the slots. Those
 * slots refer back to the model, so the model has to outlive them. The toning handlers reach the
 * filter through setFilterParameters, which writes several values under one lock.
 */
#include "plugin/varnel/model/VarnelFilterModel.h"

#include "filtermodule/ParameterControlInfo.h"
#include "i18n/Translate.h"
#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/varnel/filters/ConversionParameters.h"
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

FastString text(const char* s)
{
    return s ? FastString(s) : FastString();
}

// Keeps a control's texts as the program writes them, beside the translated ones it shows: a
// script written once names the control by them whatever the language of the person who runs it.
template <class P> P* keepEnglish(P* parameter, const char* label, const char* caption = nullptr)
{
    // The factories return null for a name the filter lacks, and addConversionParameters passes
    // null for entries without a slider, so null goes straight through.
    if (!parameter)
        return parameter;
    if (filtermodule::ParameterControlInfo* info = parameter->controlInfo()) {
        info->englishDisplayName = text(label);
        if (auto* slider = dynamic_cast<filtermodule::SliderControlInfo*>(info))
            slider->englishCaption = text(caption);
    }
    return parameter;
}

using ComboHandler = void (VarnelFilterModel::*)(int);
using EntryFiller = void (*)(ComboBoxControlInfo&);

// The info is allocated here and not freed here; both callers hand it on to makeComboParameter.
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

// Returns -1 when the filter cannot be reached, so callers test for an index of at least 0 before
// they connect anything. The shared lock lasts only for the lookup statement.
int32_t filterParameterIndex(VarnelFilterModel& model, const FastString& name)
{
    auto ref = model.filterReference();
    if (!ORU_VERIFY(ref))
        return -1;
    return ref->lockShared()->parameterIndex(name);
}

// A preset combo followed by its hidden twin; both call the same handler.
void addPresetCombo(VarnelFilterModel& model, const char* name, const char* label, const FastString& group,
                    EntryFiller fill, int32_t defaultIndex, ComboHandler handler)
{
    auto slot = [&model, handler](const int& v) { (model.*handler)(v); };
    auto* combo = filtermodule::makeComboParameter(FastString(name),
                                                   makeComboInfo(tr(label), group, fill, defaultIndex), slot);
    keepEnglish(combo, label);
    combo->description().defaultValueAsString = combo->value().toString();
    model.registerParameter(combo->name(), combo);

    // The twin starts at defaultIndex too, so the default preset counts as applied already:
    // picking toning value 1 on a new model changes nothing. The handlers find the twin by the
    // combo's name plus "_intern", so both spellings must stay in step.
    model.ParameterModel::addParameter<int>(FastString(name) + FastString("_intern"), slot, defaultIndex,
                                            ParameterDescription());
}

void addBorderCombo(VarnelFilterModel& model)
{
    const FastString name("borderType");
    const int32_t index = filterParameterIndex(model, name);
    util::Function1<void, const int&> slot;
    // Without a valid index the slot stays empty; the combo is still registered, only without
    // forwarding.
    if (index >= 0)
        slot = forwardIntToFilter(model, index);
    auto* combo = filtermodule::makeComboParameter(
        name, makeComboInfo(tr("Border Type"), finishingSectionTitle(), &addBorderTypeEntries, 0), std::move(slot));
    keepEnglish(combo, "Border Type");
    combo->description().defaultValueAsString = combo->value().toString();
    model.registerParameter(name, combo);
}

// A float without a control; forwarded ones follow the filter parameter of the same name.
void addNoUiFloat(VarnelFilterModel& model, const char* name, const char* label, bool translate,
                  const FastString& group, float defaultValue, bool forwarded)
{
    auto* info = new NoUiFloatControlInfo;
    info->displayName = translate ? tr(label) : text(label);
    if (translate)
        info->englishDisplayName = text(label);
    info->group = group;
    info->defaultValue = defaultValue;
    auto* p = new Parameter<float>(FastString(name), info, defaultValue);
    if (forwarded) {
        const int32_t index = filterParameterIndex(model, FastString(name));
        // Connected after the parameter was built with its default, so the default itself is not
        // sent; the filter hears only of later changes.
        if (index >= 0)
            p->typedValue().OnValueChange.connect(forwardFloatToFilter(model, index));
    }
    p->description().defaultValueAsString = p->value().toString();
    model.registerParameter(p->name(), p);
}

FastString panelTitle(ParameterPanel panel)
{
    switch (panel) {
    case ParameterPanel::Global:
        return globalSectionTitle();
    case ParameterPanel::ColorFilter:
        return colorFilterSectionTitle();
    case ParameterPanel::FilmTypes:
        return filmTypesSectionTitle();
    case ParameterPanel::Finishing:
        return finishingSectionTitle();
    case ParameterPanel::Selective:
        return selectiveSectionTitle();
    case ParameterPanel::None:
        break;
    }
    return FastString();
}

FastString translated(const char* s) { return s ? tr(s) : FastString(); }

// The model parameters of the table's entries in clusters first to last, in the table's order.
void addConversionParameters(VarnelFilterModel& m, ParameterCluster first, ParameterCluster last)
{
    for (const ConversionParameter& e : kConversionParameters) {
        // Compares clusters by their order in the enumeration, both ends included. Reordering the
        // enumerators could move parameters into another call and so change the registration
        // order.
        if (e.cluster < first || e.cluster > last)
            continue;
        const FastString name(e.name), group = panelTitle(e.panel);
        const FastString label = translated(e.label), caption = translated(e.caption);
        // Stays null for entries without a slider, which makes the keepEnglish call after the
        // switch do nothing.
        filtermodule::Parameter<float>* slider = nullptr;
        switch (e.control) {
        case ParameterControl::None:
            break;
        case ParameterControl::SignedPercent:
            slider = addSignedPercentSlider(m, name, caption, label, group, text(e.style), text(e.graphic));
            break;
        case ParameterControl::Percent:
            slider = addPercentSlider(m, name, caption, label, group, text(e.style), text(e.graphic));
            break;
        case ParameterControl::PercentMid:
            slider = addPercentSliderMid(m, name, caption, label, group, text(e.graphic));
            break;
        case ParameterControl::Amplitude:
            slider = addSlider(m, name, caption, FastString(), label, group, text(e.style),
                               FastString("SliderAmplitudeIndicator"), FastString("%"), text(e.graphic),
                               e.minValue, e.maxValue, e.defaultValue);
            break;
        case ParameterControl::Hue:
            slider = addHueSlider(m, name, caption, label, group);
            break;
        case ParameterControl::Plain:
            // Turns the default into a position from 0 to 100 within the entry's range: a default
            // of 0.5 between 0 and 2 gives 25. The range must not be empty, as its width is the
            // divisor.
            slider = addPlainSlider(m, name, caption, translated(e.secondCaption), label, group,
                                    100.0f * (e.defaultValue - e.minValue) / (e.maxValue - e.minValue));
            break;
        case ParameterControl::Hidden:
            // The label is the program's own, not shown.
            addNoUiFloat(m, e.name, e.label, false, group, e.defaultValue, true);
            break;
        case ParameterControl::Checkbox:
            addCheckbox(m, name, FastString(), group, FastString());
            break;
        }
        keepEnglish(slider, e.label, e.caption);
    }
}

} // namespace

// The base class receives the filter first, because the factories look up names and ranges in it
// while the parameters are created.
VarnelFilterModel::VarnelFilterModel(filtering::FilterReference filter, bool registerSources)
    : filtermodule::FilterModel(std::move(filter), registerSources)
{
    _toningUpdateInProgress = false;
    createParameters();
    setupControlPointParameters(*this);
}

VarnelFilterModel::~VarnelFilterModel() = default;

// The order of the calls is the registration order, so moving a block here moves its parameters.
// The table's clusters are added in three separate calls because parameters built by hand stand
// between them.
void VarnelFilterModel::createParameters()
{
    VarnelFilterModel& m = *this;
    const FastString none;

    // Presets and choices.
    addPresetCombo(m, "filmTypesPresets", i18n::translatable("Preset"), filmTypesSectionTitle(),
                   &addFilmTypeEntries, 0, &VarnelFilterModel::onFilmTypeChanged);
    addPresetCombo(m, "toningPresets", i18n::translatable("Toning Preset"), finishingSectionTitle(),
                   &addToningPresetEntries, 1, &VarnelFilterModel::onToningPresetChanged);
    addPresetCombo(m, "vignettePresets", i18n::translatable("Vignette Preset"), finishingSectionTitle(),
                   &addVignettePresetEntries, 0, &VarnelFilterModel::onVignettePresetChanged);
    addPresetCombo(m, "burnEdgesPresets", i18n::translatable("Burn Edges Preset"), finishingSectionTitle(),
                   &addBurnEdgesPresetEntries, 0, &VarnelFilterModel::onBurnEdgesPresetChanged);
    addBorderCombo(m);

    // Global adjustments, colour filter and film sensitivities, vignette.
    addConversionParameters(m, ParameterCluster::Brightness, ParameterCluster::Vignette);
    const FastString finishing = finishingSectionTitle();
    const FastString film = filmTypesSectionTitle();
    // Takes the label before the caption, while the factory expects the caption first, so the two
    // change places in the call.
    auto sps = [&](const char* name, const char* label, const char* caption) {
        keepEnglish(
            addSignedPercentSlider(m, FastString(name), tr(caption), tr(label), finishing, none, none), label,
            caption);
    };
    keepEnglish(addGrainSlider(m, FastString("grainSliderStrength"), tr("Grain per pixel"),
                               tr("Grain per pixel"), film),
                "Grain per pixel", "Grain per pixel");
    keepEnglish(addPlainSlider(m, FastString("grainSliderSoftness"), tr("Soft"), tr("Hard"),
                               tr("Grain Hardness"), film, 50.0f),
                "Grain Hardness", "Soft");
    keepEnglish(addHueSlider(m, FastString("toneHueLow"), tr("Silver Hue"), tr("Silver Hue"), finishing),
                "Silver Hue", "Silver Hue");
    keepEnglish(addHueSlider(m, FastString("toneHueHigh"), tr("Paper Hue"), tr("Paper Hue"), finishing),
                "Paper Hue", "Paper Hue");
    sps("toneHueBalance", "Toning Balance", "Balance");
    // The two ratios are the share each tone strength has of the overall one, kept in the model
    // and not forwarded. They start at 0 for high and 1 for low, so moving toningStrength to 40 on
    // a new model gives toneStrengthLow 40 and toneStrengthHigh 0. Neither has a handler, so
    // writing them sets off no further update.
    addNoUiFloat(m, "toneStrengthHighRelative", "toneStrengthHighRelative", false, none, 0.0f, false);
    addNoUiFloat(m, "toneStrengthLowRelative", "toneStrengthLowRelative", false, none, 1.0f, false);
    // Each slider gets its own copy of the bound handler.
    auto toneStrength = [this](const float&) { onToneStrengthChanged(); };
    // The handler ignores the value it is given and reads both strengths from the model, so it can
    // serve both sliders. The sliders do not forward by themselves; onToneStrengthChanged writes
    // to the filter.
    keepEnglish(addSliderWithHandler(m, FastString("toneStrengthHigh"), tr("Paper Toning"),
                                     tr("Paper Toning"), finishing, none, toneStrength),
                "Paper Toning", "Paper Toning");
    keepEnglish(addSliderWithHandler(m, FastString("toneStrengthLow"), tr("Silver Toning"),
                                     tr("Silver Toning"), finishing, none, toneStrength),
                "Silver Toning", "Silver Toning");
    keepEnglish(addSliderWithHandler(m, FastString("toningStrength"), tr("Strength"), tr("Toning Strength"),
                                     finishing, none, [this](const float&) { onToningStrengthChanged(); }),
                "Toning Strength", "Strength");

    addConversionParameters(m, ParameterCluster::BurnEdges, ParameterCluster::BurnEdges);

    // Border.
    sps("borderSize", "Border Size", "Size");
    sps("borderSpread", "Border Spread", "Spread");
    addNoUiFloat(m, "borderRandom", i18n::translatable("Vary Border"), true, finishing, 0.0f, true);
    keepEnglish(addPlainSlider(m, FastString("borderGrunge"), tr("Clean"), tr("Rough"),
                               tr("Border Roughness"), finishing, 50.0f),
                "Border Roughness", "Clean");

    // Section switches.
    addConversionParameters(m, ParameterCluster::Switch, ParameterCluster::Switch);
    addCheckbox(m, FastString("inkingDeaktivatedForSaving"), none, none, none);

    // The curve.
    auto* curveInfo = new filtermodule::ParameterControlInfo;
    curveInfo->group = film;
    curveInfo->displayName = tr("Adjust curve");
    curveInfo->englishDisplayName = FastString("Adjust curve");
    auto* curve = new pluginfilter::LacDataParameter(FastString("lacdata"), curveInfo);
    registerParameter(curve->name(), curve);
    // No single filter parameter matches the curve, so it gets a handler instead of a forwarding
    // slot; onCurveChanged spreads it over the point count, the gamma and the points.
    curve->value().OnAfterChange.connect([this] { onCurveChanged(); });
}

// Writes only to the filter and leaves the model's own values alone, so callers set those
// separately.
void VarnelFilterModel::setFilterParameters(std::initializer_list<std::pair<const char*, float>> values)
{
    auto ref = filterReference();
    if (!ORU_VERIFY(ref))
        return;
    // Held across the whole loop, so code that reads the filter under its lock sees either none or
    // all of the values.
    auto locked = ref->lock();
    for (const auto& [name, v] : values)
        locked->setParameter(FastString(name), v);
}

} // namespace oru::varnel
