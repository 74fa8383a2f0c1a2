/*
 * A parameter of one or two components is tested first, then the functions that map percentages
 * and write slider values and their text. The percentage is the value that lasts: absolute values
 * are worked out from it and the current range, and a signal goes out per component when its
 * percentage changes. Setters clamp to the limits, and a begin and finish pair brackets an edit.
 * Bad input is met with an assertion or a log entry depending on the call, and the tests pin down
 * which.
 */
#include "plugin/common/gui/overlay/OnImageParameter.h"

#include "filtermodule/Parameter.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oru;
using namespace oru::plugin_common;

namespace {

// Collects the signals of a two-component parameter. The lambdas capture this, so a recorder must
// stay where it was built. The connections are the last member and are therefore dropped before
// the vectors their callbacks write to.
struct Recorder
{
    explicit Recorder(OnImageParameter<2>& p)
    {
        c.push_back(p.ConnectPercentageChanged(0, [this](const float& v) { changes.push_back({0, v}); }));
        c.push_back(p.ConnectPercentageChanged(1, [this](const float& v) { changes.push_back({1, v}); }));
        c.push_back(p.ConnectValueChangeStarted([this] { ++started; }));
        c.push_back(p.ConnectValueChangeFinished([this](const OverlayVector<2>& v) { finished.push_back(v); }));
    }
    std::vector<std::pair<int, float>> changes;
    int started = 0;
    std::vector<OverlayVector<2>> finished;
    std::vector<util::Connection> c;
};

TEST(OnImageParameter, StartsAtZeroOfTheUnitRange)
{
    OnImageParameter<2> p;
    EXPECT_EQ(p.GetPercentage(), OverlayVector<2>(0, 0));
    EXPECT_EQ(p.GetAbsoluteRangeMax(), OverlayVector<2>(1, 1));
    EXPECT_EQ(p.GetAbsoluteLimitMax(), OverlayVector<2>(1, 1));
}

TEST(OnImageParameter, SetPercentageClampsToTheLimitsAndSignalsOnlyChanges)
{
    OnImageParameter<2> p;
    p.LimitPercentageRange({0.1f, 0.0f}, {0.9f, 1.0f});
    // Connected after the limits are set, because limiting reapplies the value and lifts the first
    // component from 0 to 0.1, which would signal too.
    Recorder r(p);
    // The first component is cut from 1.5 to 0.9 and the second is taken as given. Both differ
    // from before, so there are two signals; setting the same pair again adds none.
    p.SetPercentage({1.5f, 0.25f});
    EXPECT_EQ(p.GetPercentage(), OverlayVector<2>(0.9f, 0.25f));
    ASSERT_EQ(r.changes.size(), 2u);
    EXPECT_EQ(r.changes[0], (std::pair<int, float>{0, 0.9f}));
    p.SetPercentage({0.9f, 0.25f});
    EXPECT_EQ(r.changes.size(), 2u);
}

TEST(OnImageParameter, AbsoluteValuesFollowTheRangeWithoutSignals)
{
    OnImageParameter<1> p;
    p.SetPercentage(0.5f);
    int signals = 0;
    util::Connection c = p.ConnectPercentageChanged(0, [&](const float&) { ++signals; });
    // The percentage stays at 0.5 and now means 10 + 0.5 * 10 = 15. Nothing signals, since the
    // percentage itself did not move.
    p.SetAbsoluteRange(10.0f, 20.0f);
    EXPECT_FLOAT_EQ(p.GetAbsoluteValue().x, 15.0f);
    EXPECT_EQ(signals, 0);

    // Here 30 becomes 20, the percentage goes from 0.5 to 1, and that is the one signal. The
    // inverted percentage is then 1 - 1 = 0.
    p.SetAbsoluteValue(30.0f); // clamped to the absolute limit
    EXPECT_FLOAT_EQ(p.GetAbsoluteValue().x, 20.0f);
    EXPECT_FLOAT_EQ(p.GetPercentage().x, 1.0f);
    EXPECT_EQ(signals, 1);
    EXPECT_FLOAT_EQ(p.GetInvertedPercentage().x, 0.0f);
}

TEST(OnImageParameter, ReversedRangeOnlyAsserts)
{
    test::AssertionRecorder asserts;
    OnImageParameter<1> p;
    p.SetAbsoluteRange(5.0f, 1.0f);
    EXPECT_EQ(asserts.count(), 1u);
    // The assertion does not reject the range: the reversed maximum is stored all the same.
    EXPECT_EQ(p.GetAbsoluteRangeMax().x, 1.0f);
}

TEST(OnImageParameter, LimitPercentageRangeReappliesTheValue)
{
    test::AssertionRecorder asserts;
    OnImageParameter<2> p;
    p.SetPercentage({0.8f, 0.8f});
    Recorder r(p);
    // Tightening the limits moves a value that is now outside, from 0.8 to 0.6, and signals it for
    // each component.
    p.LimitPercentageRange({0.2f, 0.2f}, {0.6f, 0.6f});
    EXPECT_EQ(p.GetPercentage(), OverlayVector<2>(0.6f, 0.6f));
    EXPECT_EQ(r.changes.size(), 2u);

    // A reversed range and one that starts below 0 assert once each. The value stays at 0.6 in
    // both cases, even though the second range would have cut it to 0.5.
    p.LimitPercentageRange({0.7f, 0.7f}, {0.3f, 0.3f});
    p.LimitPercentageRange({-0.1f, 0.0f}, {0.5f, 0.5f});
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_EQ(p.GetPercentage(), OverlayVector<2>(0.6f, 0.6f));
}

TEST(OnImageParameter, LimitAbsoluteValueRangeLogsAReversedRange)
{
    test::TestLogWriter log;
    OnImageParameter<1> p;
    p.SetAbsoluteRange(0.0f, 100.0f);
    p.SetAbsoluteValue(90.0f);
    // The limits are given in absolute units, so with the range 0 to 100 the value drops from 90
    // to 50.
    p.LimitAbsoluteValueRange(20.0f, 50.0f);
    EXPECT_FLOAT_EQ(p.GetAbsoluteValue().x, 50.0f);
    // A reversed range is reported through the log here, while the percentage version above
    // asserts.
    p.LimitAbsoluteValueRange(60.0f, 10.0f);
    EXPECT_EQ(log.countContaining("LimitAbsoluteValueRange(): Invalid range given."), 1u);
}

TEST(OnImageParameter, ChangeBracketIgnoresRepeatsWithAnError)
{
    test::TestLogWriter log;
    OnImageParameter<2> p;
    Recorder r(p);
    p.BeginValueChange();
    // A second begin without a finish is logged and ignored, so listeners hear of one start.
    p.BeginValueChange();
    EXPECT_EQ(r.started, 1);
    EXPECT_EQ(log.countContaining("Tried to start a value change more than once!"), 1u);
    p.SetPercentage({0.3f, 0.4f});
    // The finish signal carries the value as it stands at the end of the edit. Another finish
    // finds no open edit, so it logs an error and sends nothing.
    p.FinishValueChange();
    ASSERT_EQ(r.finished.size(), 1u);
    EXPECT_EQ(r.finished[0], OverlayVector<2>(0.3f, 0.4f));
    p.FinishValueChange();
    EXPECT_EQ(r.finished.size(), 1u);
    EXPECT_EQ(log.countContaining("Tried to finish value change that was not started!"), 1u);
}

TEST(OnImageParameter, DefaultIsClampedAndRestored)
{
    OnImageParameter<1> p;
    p.LimitPercentageRange(0.0f, 0.5f);
    // The default obeys the same limits as the value: 0.75 is stored as 0.5, and that is what the
    // reset below restores.
    p.SetDefaultPercentage(0.75f);
    EXPECT_FLOAT_EQ(p.GetDefaultPercentage().x, 0.5f);
    p.SetPercentage(0.1f);
    p.ResetToDefault();
    EXPECT_FLOAT_EQ(p.GetPercentage().x, 0.5f);
}

TEST(OnImageParameter, ConnectingAMissingComponentAsserts)
{
    test::AssertionRecorder asserts;
    OnImageParameter<2> p;
    // Components are numbered from 0, so 2 is one past the end. The caller gets an unconnected
    // connection along with the assertion.
    util::Connection c = p.ConnectPercentageChanged(2, [](const float&) {});
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(OnImageParameter, PercentageMapping)
{
    test::AssertionRecorder asserts;
    struct Case
    {
        // Both mappings have the same signature, which lets one table cover them.
        float (*f)(float, float, float);
        float a, lo, hi, expected;
    };
    // An empty range such as 5 to 5 gives 0 and avoids a division by zero. Percentages above 1 are
    // clamped, so 1.5 in 0 to 10 gives 10. With the reversed range 8 to 0, one mapping returns 0
    // and the other hands back its input 0.25; these two cases account for the two assertions.
    const Case cases[] = {
        {percentageFromAbsolute, 5, 5, 5, 0},    {percentageFromAbsolute, 7.5f, 5, 10, 0.5f},
        {percentageFromAbsolute, 20, 5, 10, 1},  {absoluteFromPercentage, 1.5f, 0, 10, 10},
        {absoluteFromPercentage, 0.25f, 0, 8, 2}, {absoluteFromPercentage, 0.25f, 8, 0, 0.25f},
        {percentageFromAbsolute, 3, 8, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.f(c.a, c.lo, c.hi), c.expected) << c.a << " in " << c.lo << ".." << c.hi;
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(OnImageParameter, ValueTextOfAParameterWithoutControlInformation)
{
    // With no slider information, the number comes from the display range: 0.5 of 0 to 100 reads
    // 50, and a precision of 0 shortens 0.333 to 33.
    filtermodule::ParameterDescription d;
    d.displayMin = 0.0f;
    d.displayMax = 100.0f;
    d.minValue[0] = 0.0f;
    d.maxValue[0] = 1.0f;
    d.precision = 0;
    struct Case
    {
        const char* name;
        float value;
        const char* text;
    };
    // The values are all formatted alike, so the unit has to come from the parameter's name. The
    // two escaped bytes are the degree sign in UTF-8, and the third name yields no unit at all.
    const Case cases[] = {
        {"hue_shift", 0.5f, "50\xC2\xB0"},
        {"light_temperature", 0.25f, "25K"},
        {"grainSliderStrength", 1.0f, "100"},
        {"opacity", 0.333f, "33%"},
    };
    for (const Case& c : cases) {
        filtermodule::Parameter<float> p(text::FastString(c.name), d, 0.0f);
        updateValueText(c.value, p);
        EXPECT_EQ(std::string(p.valueText().c_str()), c.text) << c.name;
    }
}

TEST(OnImageParameter, SetParameterFromPercentageUsesTheSliderRange)
{
    auto* info = new filtermodule::SliderControlInfo;
    // Value range and position range differ on purpose: the stored value uses the first, the text
    // the second. For 0.75 that is -1 + 0.75 * 2 = 0.5 and -100 + 0.75 * 200 = 50.
    info->valueMin = -1.0f;
    info->valueMax = 1.0f;
    info->positionMin = -100.0f;
    info->positionMax = 100.0f;
    info->unit = text::FastString("%");
    filtermodule::Parameter<float> p(text::FastString("brightness"), info, 0.0f);
    int changes = 0;
    util::Connection c = p.typedValue().OnChange.connect([&] { ++changes; });
    setParameterFromPercentage(&p, 0.75f, false);
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.5f);
    EXPECT_EQ(std::string(p.valueText().c_str()), "50%");
    // The inverted call works out 1 - 0.5 = 0.5, which the parameter already holds, so the change
    // counter stays at 1.
    setParameterFromPercentage(&p, 0.75f, true);
    EXPECT_FLOAT_EQ(p.typedValue().value(), 0.5f); // max - value
    EXPECT_EQ(changes, 1);
}

} // namespace
