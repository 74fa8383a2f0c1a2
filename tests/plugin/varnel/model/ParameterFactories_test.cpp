#include "plugin/varnel/model/ParameterFactories.h"

#include "filtermodule/FilterModel.h"

#include "FakeConversionFilter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace oru::test {
namespace {

using text::FastString;

TEST(ParameterFactories, SliderValueComesFromItsPositionOverTheFilterRange)
{
    auto filter = FakeConversionFilter::make();
    filtermodule::FilterModel model(filter, false);
    auto& fake = fakeConversion(filter);

    // Position 0 of a percent slider over a signed range is the range's minimum, written at once.
    auto* p = varnel::addPercentSlider(model, FastString("globalBrightness"), FastString("c"), FastString("l"),
                                       FastString("g"), FastString());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->typedValue().value(), -100.0f);
    EXPECT_EQ(fake.value("globalBrightness"), -100.0f);
    EXPECT_EQ(std::string(p->description().defaultValueAsString.c_str()), "-100");

    // Position 50 of 0..100 over a signed range is 0.
    auto* mid = varnel::addPlainSlider(model, FastString("borderGrunge"), FastString("a"), FastString("b"),
                                       FastString("l"), FastString("g"), 50.0f);
    EXPECT_EQ(mid->typedValue().value(), 0.0f);

    // The value is in filter units and forwarded unchanged.
    fake.written.clear();
    p->typedValue().set(-12.5f);
    EXPECT_EQ(fake.value("globalBrightness"), -12.5f);
    p->typedValue().set(-12.5f);
    EXPECT_EQ(fake.written.size(), 1u);

    // A value the filter refuses (not finite) stays in the model only.
    {
        AssertionRecorder asserts;
        p->typedValue().set(std::numeric_limits<float>::infinity());
    }
    EXPECT_EQ(fake.value("globalBrightness"), -12.5f);

    // The handler slider calls the handler and forwards nothing.
    float seen = -1.0f;
    auto* h = varnel::addSliderWithHandler(model, FastString("toningStrength"), FastString("c"), FastString("l"),
                                           FastString("g"), FastString(), [&seen](const float& v) { seen = v; });
    fake.written.clear();
    h->typedValue().set(33.0f);
    EXPECT_EQ(seen, 33.0f);
    EXPECT_TRUE(fake.written.empty());
}

TEST(ParameterFactories, MissingFilterParameterIsReportedAndNothingIsAdded)
{
    AssertionRecorder asserts;
    auto filter = FakeConversionFilter::make();
    filtermodule::FilterModel model(filter, false);
    EXPECT_EQ(varnel::addHueSlider(model, FastString("nope"), FastString(), FastString(), FastString()), nullptr);
    EXPECT_EQ(varnel::addCheckbox(model, FastString("nope"), FastString(), FastString(), FastString()), nullptr);
    EXPECT_TRUE(model.parameterList().empty());
    EXPECT_GT(asserts.count(), 0u);
}

} // namespace
} // namespace oru::test
