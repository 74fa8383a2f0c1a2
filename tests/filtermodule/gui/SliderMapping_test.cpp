/*
 * Pins down the arithmetic behind the sliders: mapping a value to a position and back, clamping to
 * the value range and rounding positions to decimals. The first tests run tables against
 * SliderMapping and roundToDecimals directly. The last one binds a PropertySlider and a
 * detail::ParameterSlider to equal ranges and requires identical results, so a change to the
 * mapping in just one of them fails here.
 */
#include "filtermodule/gui/SliderMapping.h"

#include "ControlsFixture.h"
#include "filtermodule/gui/ParameterSlider.h"
#include "filtermodule/gui/PropertySlider.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace oru;
using namespace oru::filtermodule;
using namespace oru::filtermodule::test;
using text::FastString;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SliderMapping, MapsValuesAndPositionsBothWays)
{
    struct Case
    {
        const char* name;
        SliderMapping mapping;
        float value;
        float position;
    };
    // The fields are the value range, the position range and the scale, in that order.
    const SliderMapping percent{0.0f, 1.0f, 0.0f, 100.0f, 1.0f};
    // The position grows from the lower bounds: for value 0, (0 + 1) / 2 * 200 = 100.
    const SliderMapping centred{-1.0f, 1.0f, 0.0f, 200.0f, 1.0f};
    const SliderMapping scaled{0.0f, 0.0f, 0.0f, 0.0f, 100.0f};
    // Each row is tested in both directions, so toValue must undo toPosition even outside the
    // range. In the row with equal bounds the position 5 comes from 0.5 * 10, not from the bound
    // 5.
    const Case cases[] = {
        {"lower end", percent, 0.0f, 0.0f},
        {"upper end", percent, 1.0f, 100.0f},
        {"middle", percent, 0.5f, 50.0f},
        {"quarter", percent, 0.25f, 25.0f},
        // The mapping extrapolates; only writing a value back clamps it.
        {"above the range", percent, 1.5f, 150.0f},
        {"below the range", percent, -0.5f, -50.0f},
        {"centred lower end", centred, -1.0f, 0.0f},
        {"centred zero", centred, 0.0f, 100.0f},
        {"centred upper end", centred, 1.0f, 200.0f},
        {"scale mode", scaled, 0.5f, 50.0f},
        {"scale mode negative", scaled, -0.25f, -25.0f},
        // No position range: equal or reversed bounds fall back to the scale.
        {"equal position bounds", SliderMapping{0.0f, 1.0f, 5.0f, 5.0f, 10.0f}, 0.5f, 5.0f},
        {"reversed position bounds", SliderMapping{0.0f, 1.0f, 100.0f, 0.0f, 1.0f}, 0.75f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.mapping.toPosition(c.value), c.position);
        EXPECT_FLOAT_EQ(c.mapping.toValue(c.position), c.value);
    }
}

TEST(SliderMapping, ClampsToTheValueRange)
{
    const SliderMapping m{-1.0f, 1.0f, 0.0f, 200.0f, 1.0f};
    // NaN fails every comparison, so its result depends on how the clamp is written; it must be
    // the lower bound. Infinity ends at the upper one.
    const struct
    {
        float in;
        float out;
    } cases[] = {{-1.0f, -1.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {1.01f, 1.0f}, {-7.0f, -1.0f}, {nan, -1.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(m.clampValue(c.in), c.out) << c.in;
}

TEST(SliderMapping, RoundsHalfUpToTheSteps)
{
    // Halves go towards positive infinity, also below zero: -0.5 gives 0, and -3.25 at one decimal
    // is -32.5 steps, which become -32 and so -3.2. For 4.0e8 at one decimal the step count,
    // 4.0e9, exceeds a signed 32-bit integer although the position itself would fit.
    const struct
    {
        float position;
        int decimals;
        float rounded;
    } cases[] = {
        {12.5f, 0, 13.0f},      {12.49f, 0, 12.0f},       {-0.5f, 0, 0.0f},       {-0.51f, 0, -1.0f},
        {0.25f, 1, 0.3f},       {0.24f, 1, 0.2f},         {1.234f, 2, 1.23f},     {1.235f, 2, 1.24f},
        {99.96f, 1, 100.0f},    {-3.25f, 1, -3.2f},       {7.0f, 0, 7.0f},
        // Step counts beyond 32 bits keep the position as it is.
        {3.0e9f, 0, 3.0e9f},    {-3.0e9f, 0, -3.0e9f},    {4.0e8f, 1, 4.0e8f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(roundToDecimals(c.position, c.decimals), c.rounded) << c.position << " " << c.decimals;
    // NaN is not equal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(roundToDecimals(nan, 2)));
}

using SliderMappingControlsTest = ControlsTest;

// The slider bound through a description and the one bound through control information place and
// show the same value alike when their ranges agree.
TEST_F(SliderMappingControlsTest, BothParameterSlidersShareTheMapping)
{
    ParameterDescription d = sliderDescription(-1.0f, 1.0f);
    d.displayMin = 0.0f;
    d.displayMax = 200.0f;
    d.precision = 1;
    d.unit = FastString("%");
    Parameter<float> described(FastString("strength"), d, 0.0f);
    // The object is read again when ParameterSlider is built from *info, so it has to stay alive
    // after it is handed to the parameter.
    auto* info = new SliderControlInfo;
    info->valueMin = -1.0f;
    info->valueMax = 1.0f;
    info->positionMin = 0.0f;
    info->positionMax = 200.0f;
    info->precision = 1;
    info->unit = FastString("%");
    Parameter<float> informed(FastString("strength"), info, 0.0f);

    auto property = std::make_unique<PropertySlider>(&described, nullptr, FastString("ZuSlider"),
                                                     FastString("ZuSliderThumb"));
    auto bound = std::make_unique<detail::ParameterSlider>(*info, &informed);
    // The value 2 lies outside the range and must be extrapolated alike by both. 0.0005 maps to
    // about 100.05, on the edge between two steps at one decimal, where slightly different
    // arithmetic would show. The comparisons are therefore exact, without a float tolerance.
    for (float v : {-1.0f, -0.33333f, 0.0f, 0.0005f, 0.12345f, 1.0f, 2.0f}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(property->toSlider(v), bound->toPosition(v));
        EXPECT_EQ(property->fromSlider(property->toSlider(v)), bound->toValue(bound->toPosition(v)));
        EXPECT_EQ(property->formatValue(v).toStdString(), bound->valueText(v).toStdString());
    }
    bound.reset();
    property.reset();
}

} // namespace
