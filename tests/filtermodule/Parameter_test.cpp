/*
 * Checks single parameters and the control hints that may accompany them. Where a parameter has a
 * hint, its default and its texts come from there; otherwise the parameter's description supplies
 * both. A change to the typed value is relayed through the parameter's untyped signals, while
 * setting an equal value stays silent, which the tests that count changes depend on. Hints are
 * handed over as raw pointers and not deleted here, whereas clones and the results of the builder
 * functions belong to the caller and are held by unique_ptr.
 */
#include "filtermodule/Parameter.h"

#include "math/Vec.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace parameter_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::filtermodule;
using text::FastString;

namespace {

std::string str(const FastString& s) { return std::string(s.c_str()); }

TEST(ParameterControlInfo, DefaultTextsByKind)
{
    SliderControlInfo slider;
    EXPECT_FLOAT_EQ(slider.defaultValue(), 0.5f);
    EXPECT_EQ(str(slider.defaultValueText()), "0.5");

    SliderControlInfo symmetric;
    symmetric.valueMin = -1;
    symmetric.valueMax = 1;
    symmetric.positionMin = -100;
    symmetric.positionMax = 100;
    // The default is given as a position, not as a value. Position 0 lies midway between -100 and
    // 100, which maps to the midpoint of -1 and 1, hence the text "0".
    symmetric.defaultPosition = 0;
    EXPECT_EQ(str(symmetric.defaultValueText()), "0");

    ComboBoxControlInfo combo;
    combo.defaultIndex = 3;
    EXPECT_EQ(str(combo.defaultValueText()), "3");

    CheckboxControlInfo box;
    EXPECT_EQ(str(box.defaultValueText()), "false");
    box.defaultChecked = true;
    EXPECT_EQ(str(box.defaultValueText()), "true");

    NoUiFloatControlInfo noUi;
    noUi.defaultValue = 0.25f;
    EXPECT_EQ(str(noUi.defaultValueText()), "0.25");

    // The base class has no default of its own: asking for one asserts and yields empty text. The
    // recorder has to exist before the call to see that assertion.
    test::AssertionRecorder asserts;
    ParameterControlInfo plain;
    EXPECT_TRUE(plain.defaultValueText().empty());
    EXPECT_TRUE(asserts.saw("false"));
}

TEST(ParameterControlInfo, CloneKeepsKindAndFields)
{
    ComboBoxControlInfo combo;
    combo.displayName = FastString("Film");
    combo.previewOnHover = false;
    combo.defaultIndex = 2;
    combo.entries = {{FastString("a"), FastString("b"), FastString("c")}, {FastString("d"), {}, {}}};
    // Cloning through a reference to the base shows that the call reaches the concrete class. A
    // sliced copy would fail the dynamic_cast below.
    std::unique_ptr<ParameterControlInfo> copy(static_cast<const ParameterControlInfo&>(combo).clone());
    auto* c = dynamic_cast<ComboBoxControlInfo*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, &combo);
    EXPECT_EQ(str(c->displayName), "Film");
    EXPECT_FALSE(c->previewOnHover);
    EXPECT_EQ(c->defaultIndex, 2);
    EXPECT_EQ(c->entries, combo.entries);

    SliderControlInfo slider;
    slider.unit = FastString("px");
    slider.largeKeyStep = 5;
    std::unique_ptr<ParameterControlInfo> s(static_cast<const ParameterControlInfo&>(slider).clone());
    auto* sc = dynamic_cast<SliderControlInfo*>(s.get());
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(str(sc->unit), "px");
    EXPECT_EQ(sc->largeKeyStep, 5);
}

TEST(ParameterControlInfo, ComboDefaultEmitsOnlyWhenDifferent)
{
    ComboBoxControlInfo combo;
    combo.defaultIndex = 3;
    util::Value<int> v(0);
    int changes = 0;
    v.OnChange.connect([&] { ++changes; });
    combo.applyDefault(v);
    EXPECT_EQ(v.value(), 3);
    // The value went from 0 to 3 in the first call, so this one finds nothing to change and the
    // count stays at 1.
    combo.applyDefault(v);
    EXPECT_EQ(changes, 1);
}

TEST(Parameter, CheckboxResetRestoresDefaultState)
{
    for (bool checked : {true, false}) {
        auto* info = new CheckboxControlInfo;
        info->defaultChecked = checked;
        // The start value is the opposite of the default, so the reset has to do something: a
        // checked default starts at 0 and must end at 1.
        Parameter<int> p(FastString("sectionEnabled"), info, checked ? 0 : 1);
        p.resetToDefault();
        EXPECT_EQ(p.typedValue().value(), checked ? 1 : 0);
    }
}

TEST(Parameter, ResetFromHintOrDescription)
{
    auto* combo = new ComboBoxControlInfo;
    combo->defaultIndex = 2;
    Parameter<int> hinted(FastString("c"), combo, 0);
    hinted.resetToDefault();
    EXPECT_EQ(hinted.typedValue().value(), 2);

    ParameterDescription d;
    d.defaultValueAsString = FastString("0.75");
    Parameter<float> described(FastString("f"), d, 0.0f);
    described.resetToDefault();
    EXPECT_EQ(described.typedValue().value(), 0.75f);

    test::AssertionRecorder asserts;
    Parameter<float> noDefault(FastString("g"), ParameterDescription(), 0.5f);
    // With neither a hint nor a default text there is nothing to reset to, and that is reported as
    // an assertion.
    noDefault.resetToDefault();
    EXPECT_TRUE(asserts.saw("!description.defaultValueAsString.empty()"));
}

TEST(Parameter, TextsComeFromHintOrDescription)
{
    ParameterDescription d;
    d.displayName = FastString("Description name");
    d.auxText = FastString("tip");
    d.auxText2 = FastString("cap");
    d.auxText3 = FastString("second");

    auto* info = new SliderControlInfo;
    info->displayName = FastString("Hint name");
    Parameter<float> hinted(FastString("h"), info, 0.0f);
    // The description is filled in although a hint is present, to show that the hint takes
    // precedence completely: the name comes from the hint, and the auxiliary texts stay empty
    // instead of falling back to the description.
    hinted.description() = d;
    EXPECT_EQ(str(hinted.displayName()), "Hint name");
    EXPECT_EQ(str(hinted.label()), "Hint name");
    EXPECT_TRUE(hinted.auxText().empty());
    EXPECT_TRUE(hinted.caption().empty());
    EXPECT_TRUE(hinted.secondCaption().empty());
    // With a hint the value text is kept outside the description, whose own field must remain
    // empty. Without one, as for the plain parameter below, it is written into the description.
    hinted.setValueText(FastString("12 %"));
    EXPECT_EQ(str(hinted.valueText()), "12 %");
    EXPECT_TRUE(hinted.description().valueText.empty());

    Parameter<float> plain(FastString("p"), d, 0.0f);
    EXPECT_EQ(str(plain.label()), "Description name");
    EXPECT_EQ(str(plain.toolTip()), "tip");
    EXPECT_EQ(str(plain.caption()), "cap");
    EXPECT_EQ(str(plain.secondCaption()), "second");
    plain.setValueText(FastString("3"));
    EXPECT_EQ(str(plain.description().valueText), "3");
}

TEST(Parameter, ValueSignalsAreRelayed)
{
    Parameter<float> p(FastString("x"), ParameterDescription(), 0.0f);
    std::string order;
    p.valueAboutToChange.connect([&] { order += "about;"; });
    p.valueChanged.connect([&] { order += "changed;"; });
    p.typedValue().set(1.0f);
    EXPECT_EQ(order, "about;changed;");
    // An equal value must suppress the early signal too, not just the one after the change.
    p.typedValue().set(1.0f);
    EXPECT_EQ(order, "about;changed;");
}

TEST(Parameter, CloneCopiesValueAndHintButNoSlots)
{
    auto* info = new SliderControlInfo;
    info->displayName = FastString("Brightness");
    Parameter<float> p(FastString("brightness"), info, 0.25f);
    p.setValueText(FastString("25"));
    int slotCalls = 0;
    p.valueChanged.connect([&] { ++slotCalls; });
    p.typedValue().OnValueChange.connect([&](const float&) { ++slotCalls; });

    std::unique_ptr<Parameter<float>> copy(p.clone());
    EXPECT_EQ(str(copy->name()), "brightness");
    EXPECT_EQ(copy->typedValue().value(), 0.25f);
    // The value text is display state and does not travel with the copy, although the value and
    // the hint do.
    EXPECT_TRUE(copy->valueText().empty());
    ASSERT_NE(copy->controlInfo(), nullptr);
    // The hint is cloned rather than shared, so the two parameters hold different objects of the
    // same concrete type.
    EXPECT_NE(copy->controlInfo(), p.controlInfo());
    EXPECT_NE(dynamic_cast<const SliderControlInfo*>(copy->controlInfo()), nullptr);
    EXPECT_EQ(str(copy->displayName()), "Brightness");

    // The copy has working relays of its own: setting 0.5 on it reaches this listener once, while
    // both slots connected to the source stay at zero calls.
    int copyRelays = 0;
    copy->valueChanged.connect([&] { ++copyRelays; });
    copy->typedValue().set(0.5f);
    EXPECT_EQ(slotCalls, 0);
    EXPECT_EQ(copyRelays, 1);

    ParameterDescription d;
    d.displayName = FastString("described");
    Parameter<int> plain(FastString("n"), d, 4);
    std::unique_ptr<Parameter<int>> plainCopy(plain.clone());
    // Without a hint the copy has none either, and the description is what carries the texts over.
    EXPECT_EQ(plainCopy->controlInfo(), nullptr);
    EXPECT_EQ(str(plainCopy->description().displayName), "described");
    EXPECT_EQ(plainCopy->typedValue().value(), 4);
}

TEST(Parameter, ExactTypeCasts)
{
    Parameter<int> i(FastString("i"), ParameterDescription(), 1);
    ParameterBase* base = &i;
    // A mismatch gives null rather than a converted value, so callers can probe for a type. A null
    // argument is accepted and gives null as well.
    EXPECT_EQ(parameterCast<float>(base), nullptr);
    EXPECT_EQ(parameterCast<int>(base), &i);
    EXPECT_EQ(parameterCast<int>(static_cast<ParameterBase*>(nullptr)), nullptr);
    EXPECT_EQ(valueCast<int>(&base->value()), &i.typedValue());
    EXPECT_EQ(valueCast<float>(&base->value()), nullptr);

    struct Derived : Parameter<int>
    {
        using Parameter<int>::Parameter;
    };
    // The cast compares for the exact type. A dynamic_cast would accept this derived object, but
    // parameterCast returns null for it.
    Derived derived(FastString("d"), ParameterDescription(), 0);
    EXPECT_EQ(parameterCast<int>(static_cast<ParameterBase*>(&derived)), nullptr);
}

TEST(Parameter, VectorTextForm)
{
    using Vec2 = math::GenVec<float, 2>;
    Parameter<Vec2> p(FastString("center"), ParameterDescription(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(str(p.value().toString()), "0.5:1");
    int changes = 0;
    p.valueChanged.connect([&] { ++changes; });
    // Extra pieces are ignored rather than written past the vector.
    p.value().fromString(FastString("0.25:0.75:9:9"));
    EXPECT_EQ(p.typedValue().value(), Vec2(0.25f, 0.75f));
    // A missing piece becomes zero instead of keeping the old component, so the second one drops
    // from 0.75 to 0.
    p.value().fromString(FastString("0.5"));
    EXPECT_EQ(p.typedValue().value(), Vec2(0.5f, 0.0f));
    // This text parses to the vector already held, so no third change is counted: only the two
    // earlier calls altered the value.
    p.value().fromString(FastString("0.5:0"));
    EXPECT_EQ(changes, 2);
}

TEST(Parameter, Builders)
{
    auto* combo = new ComboBoxControlInfo;
    combo->defaultIndex = 3;
    int comboCalls = 0, last = -1;
    std::unique_ptr<Parameter<int>> c(makeComboParameter(FastString("film"), combo, [&](const int& v) {
        ++comboCalls;
        last = v;
    }));
    EXPECT_EQ(c->typedValue().value(), 3);
    // The builder already started the value at the default index 3 without calling the callback,
    // and setting 3 again is no change. The first call comes with 5.
    c->typedValue().set(3);
    EXPECT_EQ(comboCalls, 0);
    c->typedValue().set(5);
    EXPECT_EQ(comboCalls, 1);
    EXPECT_EQ(last, 5);

    auto* slider = new SliderControlInfo;
    slider->valueMin = -1;
    slider->valueMax = 1;
    // Position 75 is three quarters of the way along, so the initial value is -1 + 0.75 * 2 = 0.5.
    slider->defaultPosition = 75;
    float seen = 0;
    std::unique_ptr<Parameter<float>> s(
        makeSliderParameter(FastString("brightness"), slider, [&](const float& v) { seen = v; }));
    EXPECT_EQ(s->typedValue().value(), 0.5f);
    s->typedValue().set(0.25f);
    EXPECT_EQ(seen, 0.25f);
}

TEST(Parameter, PercentText)
{
    // The result is rounded to whole percents with halves going away from zero: 0.255 is 25.5 and
    // becomes 26, and -0.005 is -0.5 and becomes -1. A value such as 0.004, at 0.4 percent, falls
    // to 0.
    const struct
    {
        double x;
        const char* text;
    } cases[] = {{0.5, "50%"}, {0.255, "26%"}, {0.004, "0%"}, {-0.005, "-1%"}, {-0.42, "-42%"}, {1.0, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(str(percentText(c.x)), c.text) << c.x;
}

} // namespace

} // namespace parameter_test
