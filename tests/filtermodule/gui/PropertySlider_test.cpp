/*
 * Checks how PropertySlider turns a parameter and its description into a look, a unit, a slider
 * position and a value text, and how user input travels back. Most tests build the slider through
 * make() and then act from one of two sides: setting the parameter must move the slider, while
 * positions set by the user, typed or dragged must change the parameter. The parameter is declared
 * before its slider in each test, so the slider is destroyed first and never outlives what it is
 * bound to.
 */
#include "filtermodule/gui/PropertySlider.h"

#include "ControlsFixture.h"
#include "gui/Label.h"

#include <memory>
#include <string>

using namespace oru;
using namespace oru::filtermodule;
using namespace oru::filtermodule::test;
using gui::GuiVec2;
using text::FastString;

namespace {

struct PropertySliderTest : ControlsTest
{
    std::unique_ptr<PropertySlider> make(ParameterBase& p)
    {
        // Null is passed for the inner widget; the result still has a working slider(), which the
        // tests use.
        auto s = std::make_unique<PropertySlider>(&p, nullptr, FastString("ZuSlider"), FastString("ZuSliderThumb"));
        place(*s, GuiVec2(10, 10), GuiVec2(300, 40));
        // Auto size goes off before the resize, so the slider keeps 300 by 40 pixels and the drag
        // test has a known track to work on.
        s->setAutoSize(false);
        s->resize(300, 40);
        return s;
    }
};

TEST_F(PropertySliderTest, LookAndUnitFollowTheParameterName)
{
    struct Case
    {
        const char* name;
        bool styleByName;
        const char* unit;
        const char* part;
        const char* shownUnit;
    };
    // The unit "undefined" means it is derived from the name; other units are shown as given, "px"
    // among them. The part name is matched by case, so "Saturation" keeps the plain "ZuSlider",
    // yet it still gets "%". Switching the styling off affects the part only, not the unit.
    // "light_temperature" and "temperatureShift" show that similar names differ in both part and
    // unit.
    const Case cases[] = {
        {"saturation", true, "undefined", "ZuSliderSaturation", "%"},
        {"hueShift", true, "undefined", "ZuSliderRainbow", "\xC2\xB0"},
        {"rotationAngle", true, "undefined", "ZuSlider", "\xC2\xB0"},
        {"light_temperature", true, "undefined", "ZuSliderWarmthFlipped", "K"},
        {"temperatureShift", true, "undefined", "ZuSliderWarmth", "%"},
        {"grainSliderStrength", true, "undefined", "ZuSlider", ""},
        {"tint", true, "undefined", "SliderTint", "%"},
        {"Saturation", true, "undefined", "ZuSlider", "%"},
        {"saturation", false, "undefined", "ZuSlider", "%"},
        {"hue", true, "", "ZuSliderRainbow", ""},
        {"hue", true, "px", "ZuSliderRainbow", "px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterDescription d = sliderDescription();
        d.hueStyle = c.styleByName;
        d.unit = FastString(c.unit);
        Parameter<float> p(FastString(c.name), d, 0.0f);
        auto s = make(p);
        EXPECT_EQ(s->slider()->partName().toStdString(), c.part);
        EXPECT_EQ(s->unitLabel()->caption().toStdString(), c.shownUnit);
    }
}

TEST_F(PropertySliderTest, ScaleModeWritesUserChangesAndFollowsTheModel)
{
    Parameter<float> p(FastString("saturation"), sliderDescription(), 0.25f);
    InteractionLog interactions(p);
    auto s = make(p);
    // In scale mode the position is the value times the display scale: 0.25 * 100 = 25.
    EXPECT_EQ(s->value(), 25.0);
    EXPECT_EQ(p.valueText().toStdString(), "25%");

    s->slider()->userSetValue(40.0);
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.4f);
    EXPECT_EQ(p.valueText().toStdString(), "40%");

    // A change from elsewhere moves the slider and writes nothing back.
    p.typedValue().set(0.1f);
    EXPECT_EQ(s->value(), 10.0);
    EXPECT_EQ(p.valueText().toStdString(), "40%");

    // Typing applies without the interaction bracket; a drag is framed once.
    click(*s->valueField());
    type("70");
    // The value is in place while the field is still being edited, before the key below ends the
    // input.
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.7f);
    viewport.keyDown(13);
    EXPECT_TRUE(interactions.events.empty());
    dragThumb(*s->slider(), -40);
    EXPECT_EQ(interactions.events, (std::vector<std::string>{"started", "finished"}));
    // Only the direction is checked, because the distance in values depends on how far the thumb
    // can travel.
    EXPECT_LT(p.typedValue().value(), 0.7f);
}

TEST_F(PropertySliderTest, LinearModeMapsAndClampsTypedPositions)
{
    ParameterDescription d = sliderDescription(-1.0f, 1.0f);
    d.displayMin = -100.0f;
    d.displayMax = 100.0f;
    Parameter<float> p(FastString("amount"), d, 0.5f);
    auto s = make(p);
    // The range -1 to 1 is spread over -100 to 100: 0.5 is three quarters of the way, so -100 +
    // 0.75 * 200 = 50.
    EXPECT_EQ(s->value(), 50.0);
    // Position 150 maps to 1.5 and is clamped to 1. NaN, tried next, ends at the lower bound
    // instead of reaching the parameter.
    s->onUserValueChanged(150.0);
    EXPECT_EQ(p.typedValue().value(), 1.0f);
    s->onUserValueChanged(std::nan(""));
    EXPECT_EQ(p.typedValue().value(), -1.0f);
}

TEST_F(PropertySliderTest, ValueTextRoundsThePositionToThePrecision)
{
    struct Case
    {
        float value;
        int precision;
        const char* text;
    };
    // The position is rounded, not the value: 0.12345 becomes 12.345 and then 12.3 or 12. Halves
    // go up, so -12.5 becomes -12. Trailing zeros are dropped, so 0 at precision 2 is "0%".
    const Case cases[] = {{0.12345f, 1, "12.3%"}, {0.12345f, 0, "12%"}, {-0.125f, 0, "-12%"}, {0.0f, 2, "0%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParameterDescription d = sliderDescription(-1.0f, 1.0f);
        d.precision = c.precision;
        Parameter<float> p(FastString("amount"), d, c.value);
        auto s = make(p);
        EXPECT_EQ(s->formatValue(c.value).toStdString(), c.text);
        EXPECT_EQ(p.valueText().toStdString(), c.text);
    }
}

TEST_F(PropertySliderTest, LabelEntriesReplaceNumbers)
{
    Parameter<int> p(FastString("mode"), labelDescription({"zero", "one", "two", "three"}), 1);
    auto s = make(p);
    EXPECT_EQ(s->minimum(), 0.0);
    EXPECT_EQ(s->maximum(), 3.0);
    // With labels the unit label shows the entry's text, and the four entries give the positions 0
    // to 3.
    EXPECT_EQ(s->unitLabel()->caption().toStdString(), "one");

    s->slider()->userSetValue(2.0);
    EXPECT_EQ(p.typedValue().value(), 2);
    EXPECT_EQ(s->unitLabel()->caption().toStdString(), "two");
    EXPECT_EQ(p.valueText().toStdString(), "two");

    oru::test::AssertionRecorder asserts;
    // No label belongs to 7: one assertion is reported, the caption keeps the last valid text and
    // the slider stops at its maximum, while the parameter itself was set from outside.
    p.typedValue().set(7);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(s->unitLabel()->caption().toStdString(), "two");
    EXPECT_EQ(s->value(), 3.0);
}

TEST_F(PropertySliderTest, IntegerParameterTruncatesTypedFractions)
{
    ParameterDescription d = sliderDescription(0.0f, 10.0f);
    d.displayScale = 1.0f;
    d.precision = 1;
    Parameter<int> p(FastString("count"), d, 0);
    auto s = make(p);
    click(*s->valueField());
    type("2.9");
    // Precision 1 lets the field hold 2.9, but the conversion to int drops the fraction, giving 2
    // and not 3.
    EXPECT_EQ(p.typedValue().value(), 2);
}

TEST_F(PropertySliderTest, DefaultPositionAndConversionsComeFromTheDescription)
{
    ParameterDescription d = sliderDescription();
    d.defaultValueAsString = FastString("0.5");
    d.toDisplay = [](const double& x) { return x * 2.0; };
    Parameter<float> p(FastString("amount"), d, 0.25f);
    auto s = make(p);
    // The default is given as a value in text form and goes through the same scale: 0.5 * 100 =
    // 50.
    EXPECT_EQ(s->slider()->defaultValue(), 50.0);
    // One conversion alone is not used.
    EXPECT_EQ(s->valueText().toStdString(), "25");

    d.fromDisplay = [](const double& x) { return x / 2.0; };
    Parameter<float> both(FastString("amount"), d, 0.25f);
    auto converted = make(both);
    // With both directions present, toDisplay doubles the shown number from 25 to 50.
    EXPECT_EQ(converted->valueText().toStdString(), "50");
}

TEST_F(PropertySliderTest, ParametersItCannotServeAreReported)
{
    oru::test::AssertionRecorder asserts;
    Parameter<bool> b(FastString("flag"), sliderDescription(), false);
    auto s = make(b);
    EXPECT_GE(asserts.count(), 1u);
    // A bool cannot be bound, so moving the slider must leave the parameter untouched.
    s->slider()->userSetValue(50.0);
    EXPECT_FALSE(b.typedValue().value());

    asserts.clear();
    // Control information instead of a description is reported once, and the name "saturation"
    // then has no influence on part or unit.
    Parameter<int> hinted(FastString("saturation"), new SliderControlInfo, 0);
    auto h = make(hinted);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(h->unitLabel()->caption().toStdString(), "");
    EXPECT_EQ(h->slider()->partName().toStdString(), "ZuSlider");
}

} // namespace
