/*
 * Builds a varnel::VarnelFilterModel over a test filter and checks which parameters it declares,
 * what control information they carry, which values it starts with and which changes travel on to
 * the filter. Tests that need a filter in a chosen state, or with chosen declarations, construct
 * the model themselves; the others take it from ModelFixture. The fake filter's `written` list
 * gathers the names of parameters set on it, so it is cleared right before an action to show what
 * that action alone forwarded. Where an AssertionRecorder is used, it is created before the model,
 * so reports raised during construction count too.
 */
#include "plugin/varnel/model/VarnelFilterModel.h"

#include "filtermodule/ParameterControlInfo.h"
#include "i18n/Translate.h"
#include "plugin/common/filtering/LacDataValue.h"

#include "ModelFixture.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::test {
namespace {

using filtermodule::CheckboxControlInfo;
using filtermodule::ComboBoxControlInfo;
using filtermodule::NoUiFloatControlInfo;
using filtermodule::SliderControlInfo;
using text::FastString;

// Marks every translated text, so a test sees which texts went through the catalogue.
struct MarkingTranslator : i18n::ITranslator
{
    // The translator is global state. An instance must exist before the model whose texts are to
    // be marked is built, and should outlive it.
    MarkingTranslator() { i18n::setTranslator(this); }
    // Leaves no translator installed, whichever was set before, so two instances must not overlap
    // in time.
    ~MarkingTranslator() override { i18n::setTranslator(nullptr); }
    FastString translate(const FastString& key) const override
    {
        return FastString("<") + key + FastString(">");
    }
};

// Gives gtest a type it can compare with literals and print on failure.
std::string s(const FastString& t) { return t.c_str(); }

// The order is part of the expectation, with each "_intern" twin directly after its combo. The
// forwarding test walks the same table and sorts names by their spelling, so a name added here is
// also set there unless it matches one of the patterns that test skips.
const std::vector<std::string> kOrder = {
    "filmTypesPresets", "filmTypesPresets_intern", "toningPresets", "toningPresets_intern", "vignettePresets",
    "vignettePresets_intern", "burnEdgesPresets", "burnEdgesPresets_intern", "borderType", "globalBrightness",
    "hiBrightness", "medBrightness", "loBrightness", "adaptiveBrightness", "globalContrast", "softContrast",
    "adaptiveWP", "adaptiveBP", "globalStructure", "hiStructure", "medStructure", "loStructure", "fineStructure",
    "protectShadows", "protectHighlights", "colorFilterHue", "colorFilterStrength", "sensR", "sensYe", "sensG",
    "sensCy", "sensB", "sensMg", "vigStrength", "vigShape", "vigSize", "vignetteCenterX", "vignetteCenterY",
    "grainSliderStrength", "grainSliderSoftness", "toneHueLow", "toneHueHigh", "toneHueBalance",
    "toneStrengthHighRelative", "toneStrengthLowRelative", "toneStrengthHigh", "toneStrengthLow", "toningStrength",
    "beStrengthLeft", "beStrengthRight", "beStrengthTop", "beStrengthBottom", "beSizeLeft", "beSizeRight",
    "beSizeTop", "beSizeBottom", "beTransitionLeft", "beTransitionRight", "beTransitionTop", "beTransitionBottom",
    "borderSize", "borderSpread", "borderRandom", "borderGrunge", "mainControlsEnabled", "controlPointListEnabled",
    "colorFilterSectionEnabled", "filmTypesSectionEnabled", "stylizingSectionEnabled", "inkingDeaktivatedForSaving",
    "lacdata"};

TEST(VarnelFilterModel, DeclaresItsParametersInOrder)
{
    AssertionRecorder asserts;
    ModelFixture m;
    std::vector<std::string> names;
    for (const auto* p : m.model->parameterList())
        names.push_back(s(p->name()));
    EXPECT_EQ(names, kOrder);
    // Pins the size separately: a name dropped from both the model and kOrder would still pass the
    // comparison above.
    EXPECT_EQ(names.size(), 71u);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(m.model->sourceNameCount(), 3u);
}

TEST(VarnelFilterModel, ControlInformationOfEachKind)
{
    // Declared before the fixture, so it is installed when the model creates its texts and removed
    // only after the model is gone.
    MarkingTranslator tr;
    ModelFixture m;
    // The name must be one the model declares, because the lookup result is used without a check.
    // A null answer therefore means a parameter without a control, not a missing parameter.
    auto info = [&](const char* name) { return m.model->ParameterModel::findParameter(FastString(name))->controlInfo(); };

    // Preset combos with headings and icons; the twins have no control.
    const auto* film = dynamic_cast<const ComboBoxControlInfo*>(info("filmTypesPresets"));
    // ASSERT rather than EXPECT here and below, since the lines that follow dereference the
    // pointer or index the entries.
    ASSERT_TRUE(film);
    EXPECT_EQ(s(film->displayName), "<Preset>");
    EXPECT_EQ(s(film->group), "<Film Types>");
    ASSERT_EQ(film->entries.size(), 19u);
    EXPECT_EQ(s(film->entries[1].text), "<Kodak ISO 32 Panatomic X>");
    EXPECT_EQ(s(film->entries[1].thirdText), "<ISO 32>");
    // An empty heading stays empty: had it gone through the translator, it would read "<>".
    EXPECT_EQ(s(film->entries[4].thirdText), "");
    EXPECT_EQ(info("filmTypesPresets_intern"), nullptr);

    const auto* toning = dynamic_cast<const ComboBoxControlInfo*>(info("toningPresets"));
    ASSERT_TRUE(toning);
    EXPECT_EQ(toning->defaultIndex, 1);
    ASSERT_EQ(toning->entries.size(), 24u);
    // The label counts from one, so index 3 shows 4. The second text carries no marks and so is
    // not translated.
    EXPECT_EQ(s(toning->entries[3].text), "<4>");
    EXPECT_EQ(s(toning->entries[3].secondText), "ToningPreset-13Selenium1");
    EXPECT_EQ(s(toning->entries[3].thirdText), "<Selenium>");
    EXPECT_EQ(dynamic_cast<const ComboBoxControlInfo*>(info("vignettePresets"))->entries.size(), 8u);
    EXPECT_EQ(dynamic_cast<const ComboBoxControlInfo*>(info("burnEdgesPresets"))->entries.size(), 5u);
    const auto* border = dynamic_cast<const ComboBoxControlInfo*>(info("borderType"));
    ASSERT_TRUE(border);
    ASSERT_EQ(border->entries.size(), 15u);
    // Here label and index agree: the last of 15 entries is index 14 and reads "Type 14", unlike
    // the toning entries.
    EXPECT_EQ(s(border->entries[14].text), "<Type 14>");

    // Sliders: value range from the filter, positions and texts from the factory.
    const auto* hi = dynamic_cast<const SliderControlInfo*>(info("hiBrightness"));
    ASSERT_TRUE(hi);
    EXPECT_EQ(s(hi->displayName), "<Brightness (Highlights)>");
    EXPECT_EQ(s(hi->toolTip), "<Brightness (Highlights)>");
    EXPECT_EQ(s(hi->caption), "<Highlights>");
    EXPECT_EQ(s(hi->group), "<Global Adjustments>");
    // Style names, graphic, indicator and unit come back without marks, which shows that they
    // bypass the translator.
    EXPECT_EQ(s(hi->sliderStyle), "ZuSliderSmall");
    EXPECT_EQ(s(hi->graphic), "HighlightGraphic");
    EXPECT_EQ(s(hi->indicatorStyle), "SliderAmplitudeIndicator");
    EXPECT_EQ(s(hi->unit), "%");
    EXPECT_EQ(hi->positionMin, -100.0f);
    EXPECT_EQ(hi->valueMin, -100.0f);

    const auto* hue = dynamic_cast<const SliderControlInfo*>(info("toneHueLow"));
    ASSERT_TRUE(hue);
    EXPECT_EQ(s(hue->sliderStyle), "ZuSliderRainbow");
    EXPECT_EQ(s(hue->unit), "\xC2\xB0");
    EXPECT_EQ(s(hue->indicatorStyle), "");
    EXPECT_EQ(hue->positionMax, 359.0f);
    EXPECT_EQ(hue->defaultPosition, 30.0f);

    const auto* shape = dynamic_cast<const SliderControlInfo*>(info("vigShape"));
    ASSERT_TRUE(shape);
    EXPECT_EQ(s(shape->caption), "<Circle>");
    EXPECT_EQ(s(shape->secondCaption), "<Rectangle>");
    EXPECT_EQ(s(shape->unit), "");
    EXPECT_EQ(shape->valueMax, 4.5f);

    const auto* strength = dynamic_cast<const SliderControlInfo*>(info("colorFilterStrength"));
    ASSERT_TRUE(strength);
    EXPECT_EQ(strength->positionMax, 200.0f);

    // Switches, hidden floats and the curve.
    const auto* main = dynamic_cast<const CheckboxControlInfo*>(info("mainControlsEnabled"));
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isDefaultChecked());
    EXPECT_EQ(s(main->checkedText), "<Activate>");
    EXPECT_EQ(s(main->uncheckedText), "<Deactivate>");
    EXPECT_EQ(s(main->group), "<Global Adjustments>");
    EXPECT_FALSE(dynamic_cast<const CheckboxControlInfo*>(info("inkingDeaktivatedForSaving"))->isDefaultChecked());

    const auto* x = dynamic_cast<const NoUiFloatControlInfo*>(info("vignetteCenterX"));
    ASSERT_TRUE(x);
    // The three hidden floats cover three sources of a display name: a fixed untranslated text, a
    // translated one, and the parameter's own name.
    EXPECT_EQ(s(x->displayName), "Vignette X");
    EXPECT_EQ(x->defaultValue, 0.5f);
    EXPECT_EQ(s(dynamic_cast<const NoUiFloatControlInfo*>(info("borderRandom"))->displayName), "<Vary Border>");
    EXPECT_EQ(s(dynamic_cast<const NoUiFloatControlInfo*>(info("toneStrengthLowRelative"))->displayName),
              "toneStrengthLowRelative");

    const auto* curve = info("lacdata");
    ASSERT_TRUE(curve);
    EXPECT_EQ(s(curve->displayName), "<Adjust curve>");
    EXPECT_EQ(s(curve->group), "<Film Types>");
}

TEST(VarnelFilterModel, StartsAtTheFilterDefaultsWithoutApplyingAPreset)
{
    // A filter that holds other values than its defaults shows what the construction writes.
    auto filter = FakeConversionFilter::make();
    {
        // The lock lasts only for this block, so it is released before the model is built over the
        // same filter.
        auto locked = filter->lock();
        locked->setParameter(FastString("vigSize"), 10.0f);
        locked->setParameter(FastString("toneHueLow"), 100.0f);
        locked->setParameter(FastString("mainControlsEnabled"), 0.0f);
        locked->setParameter(FastString("borderType"), 5.0f);
    }
    // Drops the four writes made above, leaving only those of the construction.
    fakeConversion(filter).written.clear();
    varnel::VarnelFilterModel model(filter, false);
    auto& fake = fakeConversion(filter);

    // Sliders write the value of their default position; switches and combos write nothing.
    EXPECT_EQ(fake.value("vigSize"), 50.0f);
    EXPECT_EQ(fake.value("toneHueLow"), 30.0f);
    EXPECT_EQ(fake.value("mainControlsEnabled"), 0.0f);
    EXPECT_EQ(fake.value("borderType"), 5.0f);
    // Model and filter may disagree after construction: the model holds the default 1 while the
    // filter keeps the 0 set above.
    EXPECT_EQ(model.parameterValue<int>(FastString("mainControlsEnabled")), 1);
    // Only the two sliders whose filter value was moved appear (10 to 50 and 100 to 30), in
    // declaration order. Those already at their default leave no entry.
    EXPECT_EQ(fake.written, (std::vector<std::string>{"vigSize", "toneHueLow"}));

    EXPECT_EQ(model.parameterValue<int>(FastString("toningPresets")), 1);
    // The twin starts at the same index as its visible combo.
    EXPECT_EQ(model.parameterValue<int>(FastString("toningPresets_intern")), 1);
    EXPECT_EQ(model.parameterValue<int>(FastString("filmTypesPresets_intern")), 0);
    EXPECT_EQ(model.parameterValue<float>(FastString("vigShape")), 2.0f);
    EXPECT_EQ(model.parameterValue<float>(FastString("grainSliderStrength")), 500.0f);
    EXPECT_EQ(model.parameterValue<float>(FastString("toneStrengthLowRelative")), 1.0f);
    EXPECT_EQ(model.parameterValue<float>(FastString("vignetteCenterY")), 0.5f);
    EXPECT_FALSE(model.toningUpdateInProgress());
    // Default texts are the value's own text form.
    EXPECT_EQ(s(model.ParameterModel::findParameter(FastString("vignetteCenterX"))->description().defaultValueAsString),
              "0.5");
    EXPECT_EQ(s(model.ParameterModel::findParameter(FastString("grainSliderStrength"))->description().defaultValueAsString),
              "500");
    EXPECT_EQ(s(model.ParameterModel::findParameter(FastString("mainControlsEnabled"))->description().defaultValueAsString),
              "1");
}

TEST(VarnelFilterModel, EachForwardedParameterReachesTheFilterParameterItNames)
{
    ModelFixture m;
    for (const std::string& name : kOrder) {
        auto* p = m.model->ParameterModel::findParameter(FastString(name.c_str()));
        // Skips parameters that are not expected to pass a value straight to a filter parameter of
        // the same name. The rfind call with position 0 is a "starts with" test, so it catches the
        // toneStrength names without "Relative" as well.
        const bool hidden = name.find("_intern") != std::string::npos || name.find("Presets") != std::string::npos ||
                            name.find("Relative") != std::string::npos || name == "lacdata" ||
                            name.rfind("toneStrength", 0) == 0 || name == "toningStrength";
        if (hidden)
            continue;
        SCOPED_TRACE(name);
        m.fake().written.clear();
        if (auto* fp = filtermodule::parameterCast<float>(p)) {
            // In range for every declaration: just above the minimum.
            const auto* decl = m.fake().parameterInfo(FastString(name.c_str()));
            // A minimum of -100 gives -99.25. The step of 0.75 must stay within the narrowest
            // range and must not land on the current value, because an unchanged value is not
            // forwarded.
            const float v = decl->minValue[0] + 0.75f;
            fp->typedValue().set(v);
            EXPECT_EQ(m.fake().value(name.c_str()), v);
        } else if (auto* ip = filtermodule::parameterCast<int>(p)) {
            // Turns 1 into 0 and anything else into 1, so the set is a real change and fits the
            // switches as well as the border type.
            const int v = m.fake().value(name.c_str()) == 1.0f ? 0 : 1;
            ip->typedValue().set(v);
            EXPECT_EQ(m.fake().value(name.c_str()), float(v));
        } else {
            ADD_FAILURE() << "unexpected type";
        }
        // Exactly one entry: setting a parameter must not touch any other filter parameter.
        EXPECT_EQ(m.fake().written, std::vector<std::string>{name});

        // The same value again forwards nothing.
        m.fake().written.clear();
        // Sends the value through its text form and back. This also requires the text to restore
        // the value exactly, since a rounded one would count as a change and be forwarded.
        p->value().fromString(p->value().toString());
        EXPECT_TRUE(m.fake().written.empty());
    }

    m.fake().written.clear();
    m.set("borderType", 3);
    EXPECT_EQ(m.fake().value("borderType"), 3.0f);
    m.set("toneStrengthHighRelative", 0.25f);
    // The relative strength set in between adds no entry, so it stays inside the model.
    EXPECT_EQ(m.fake().written, std::vector<std::string>{"borderType"});
}

TEST(VarnelFilterModel, SectionSwitchResetKeepsADefaultOnSwitchOn)
{
    ModelFixture m;
    auto* sw = m.model->ParameterModel::findParameter(FastString("filmTypesSectionEnabled"));
    m.set("filmTypesSectionEnabled", 0);
    EXPECT_EQ(m.fake().value("filmTypesSectionEnabled"), 0.0f);
    // Unlike construction, which writes nothing for switches, a reset that changes the value has
    // to reach the filter.
    sw->resetToDefault();
    EXPECT_EQ(m.i("filmTypesSectionEnabled"), 1);
    EXPECT_EQ(m.fake().value("filmTypesSectionEnabled"), 1.0f);
}

TEST(VarnelFilterModel, TypedAccessReportsAMissingNameOrWrongType)
{
    AssertionRecorder asserts;
    ModelFixture m;
    EXPECT_EQ(m.model->parameterValue<float>(FastString("noSuchThing")), 0.0f);
    EXPECT_EQ(m.model->parameterValue<float>(FastString("borderType")), 0.0f);
    m.model->setParameterValue(FastString("noSuchThing"), 1.0f);
    // One report for each call above: a read of an unknown name, a read of an integer parameter as
    // float, and a write to an unknown name. Both reads fall back to 0.
    EXPECT_EQ(asserts.countOf("\"p\""), 3u);
}

TEST(VarnelFilterModel, ModelOverAFilterWithoutANameLeavesThatParameterOut)
{
    AssertionRecorder asserts;
    // A filter missing most names: the model reports each and keeps the rest.
    class Sparse : public filtering::Filter
    {
    public:
        Sparse() : filtering::Filter(1, false)
        {
            const float lo = 0, hi = 100, d = 50;
            // The single declared parameter, with default 50 in the range 0 to 100.
            addParameter(FastString("vigSize"), 1, &d, &lo, &hi);
        }
        imaging::Image::Ptr createImageSource(const ImageList&) override { return {}; }
    };
    auto filter = (new Sparse)->sharedFromThis();
    varnel::VarnelFilterModel model(filter, false);
    EXPECT_TRUE(model.ParameterModel::findParameter(FastString("vigSize")));
    EXPECT_FALSE(model.ParameterModel::findParameter(FastString("hiBrightness")));
    // The curve is present although this filter declares nothing by that name, so it does not
    // depend on the filter's declarations.
    EXPECT_TRUE(model.ParameterModel::findParameter(FastString("lacdata")));
    // Checks only that something was reported, so the test does not depend on how many names the
    // model looks for.
    EXPECT_GT(asserts.count(), 0u);
}

} // namespace
} // namespace oru::test
