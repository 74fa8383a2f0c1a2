/*
 * Checks the store that holds a filter's sources, parameters, handles and custom values. Setters
 * return true only when a value was accepted and differs from the stored one, so the tests read
 * the stored values back to tell a refusal from a repeat. Problems surface through two channels,
 * log records with a level and recorded assertions, and the tests match on their text. Parameters
 * are addressed by the index returned when they were added, handles by an id that keeps counting
 * up.
 */
#include "filtering/FilterData.h"

#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using oru::filtering::CustomValue;
using oru::filtering::FilterData;
using oru::text::FastString;

namespace {

// Counts records whose level matches exactly and whose text contains the piece, so a message at
// another level doesn't count.
size_t countLevel(const oru::test::TestLogWriter& log, int level, const std::string& piece)
{
    size_t n = 0;
    for (const auto& r : log.records())
        if (r.level == level && r.text.find(piece) != std::string::npos)
            ++n;
    return n;
}

struct IntValue : CustomValue
{
    explicit IntValue(int v) : v(v) {}
    // Returns a newly allocated object that the caller has to own.
    CustomValue* clone() const override { return new IntValue(v); }
    // The cast is unchecked, so this may only be called with another IntValue.
    bool equals(const CustomValue& o) const override { return static_cast<const IntValue&>(o).v == v; }
    int v;
};

// A second type for testing a mismatch. Its equals accepts everything, so it can't tell types
// apart by itself.
struct OtherValue : CustomValue
{
    CustomValue* clone() const override { return new OtherValue; }
    bool equals(const CustomValue&) const override { return true; }
};

// These arrays serve as default, minimum and maximum, in that argument order, for three-component
// parameters.
const float Zero3[3] = {0, 0, 0};
const float One3[3] = {1, 1, 1};
const float Half3[3] = {0.5f, 0.5f, 0.5f};

} // namespace

TEST(FilterData, EmptyFilterAndMissingNames)
{
    oru::test::TestLogWriter log;
    FilterData d;
    EXPECT_EQ(d.sourceCount(), 0u);
    EXPECT_EQ(d.getParameterCount(), 0);
    EXPECT_EQ(d.parameterIndex("x"), -1);
    EXPECT_EQ(countLevel(log, 4, "Parameter not found: x"), 1u);
    // Passing false looks the name up silently; the count of one below covers this call and
    // hasParameter.
    EXPECT_EQ(d.parameterIndex("x", false), -1);
    EXPECT_FALSE(d.hasParameter("x"));
    EXPECT_EQ(countLevel(log, 4, "Parameter not found"), 1u);

    d.addSource("a");
    d.addSource("b");
    EXPECT_EQ(d.sourceIndex("b"), 1u);
    EXPECT_EQ(d.sourceIndex("c"), FilterData::NoIndex);
    // An index past the end yields an empty name instead of failing.
    EXPECT_TRUE(d.getSourceName(5).empty());
}

TEST(FilterData, ValuesOutOfRangeAreStoredAndNonFiniteRefused)
{
    oru::test::AssertionRecorder asserts;
    oru::test::TestLogWriter log;
    FilterData d;
    const float lo = 0, hi = 1, def = 0.25f;
    const int32_t gain = d.addParameter("gain", 1, &def, &lo, &hi);
    const int32_t rgb = d.addParameter("rgb", 3, Zero3, Zero3, One3);

    const float two = 2.0f;
    // The range 0 to 1 is advisory: 2 is stored as it is, not clamped, and only a level 1 record
    // tells of it.
    EXPECT_TRUE(d.setParameterValues(gain, 1, &two));
    EXPECT_EQ(d.parameterValues(gain)[0], 2.0f);
    EXPECT_EQ(countLevel(log, 1, "Parameter set out of range: gain, value #0"), 1u);

    log.clear();
    // False here means that nothing changed, not that the value was refused.
    EXPECT_FALSE(d.setParameterValues(gain, 1, &two)); // same value again
    EXPECT_EQ(countLevel(log, 4, ""), 0u);

    log.clear();
    const float mixed[3] = {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.7f};
    // Values are taken in order up to the first non-finite one. Slot 0 takes 0.5, while slots 1
    // and 2 keep their default 0, even though 0.7 is valid. The call returns false although slot 0
    // changed.
    EXPECT_FALSE(d.setParameterValues(rgb, 3, mixed));
    EXPECT_EQ(d.parameterValues(rgb)[0], 0.5f);
    EXPECT_EQ(d.parameterValues(rgb)[1], 0.0f);
    EXPECT_EQ(d.parameterValues(rgb)[2], 0.0f);
    // NaN is also reported as out of range, in addition to the not-finite record. The id in that
    // record is the parameter's index, 1 for rgb because gain was added first.
    EXPECT_EQ(countLevel(log, 1, "Parameter set out of range: rgb, value #1"), 1u);
    EXPECT_EQ(countLevel(log, 4, "Setting not finite (NaN or Inf) value for Parameter id = 1"), 1u);

    // Wrong count and wrong index are refused.
    EXPECT_FALSE(d.setParameterValues(rgb, 1, mixed));
    EXPECT_FALSE(d.setParameterValues(7, 1, mixed));
    EXPECT_FALSE(d.setParameterValues(-1, 1, mixed));
}

TEST(FilterData, DuplicateParameterKeepsBothRecords)
{
    oru::test::AssertionRecorder asserts;
    oru::test::TestLogWriter log;
    FilterData d;
    const float v = 0;
    d.addParameter("p", 1, &v, &v, &v);
    const int32_t second = d.addParameter("p", 1, &v, &v, &v);
    EXPECT_EQ(countLevel(log, 4, "Adding an already existing parameter on top: p"), 1u);
    EXPECT_EQ(d.getParameterCount(), 2);
    // The name now leads to the newer record; the older one still counts and keeps its index.
    EXPECT_EQ(d.parameterIndex("p"), second);
}

TEST(FilterData, HandlesCountIdsAndDefaults)
{
    oru::test::AssertionRecorder asserts;
    // The argument is the maximum handle count, so the third addHandle below is refused.
    FilterData d(2);
    const int32_t radius = d.addHandleParameter("radius", 3, Half3, Zero3, One3);
    const uint64_t h1 = d.addHandle();
    const uint64_t h2 = d.addHandle();
    EXPECT_EQ(h1, 1u);
    EXPECT_EQ(h2, 2u);
    EXPECT_EQ(d.addHandle(), FilterData::NoHandle);
    EXPECT_EQ(asserts.countOf("\"_handles.size() + 1 <= _maxHandleCount\""), 1u);

    // A new handle starts with the declared defaults.
    EXPECT_EQ(d.handleParameterValues(h1, radius)->values[1], 0.5f);
    const float set[3] = {0.1f, 0.2f, 0.3f};
    EXPECT_TRUE(d.setHandleParameterValues(h1, radius, 3, set));
    EXPECT_FALSE(d.setHandleParameterValues(h1, radius, 3, set));
    EXPECT_EQ(d.handleParameterValues(h1, radius)->values[2], 0.3f);
    // Values belong to one handle: setting h1 leaves h2 at its default of 0.5.
    EXPECT_EQ(d.handleParameterValues(h2, radius)->values[2], 0.5f);

    d.removeHandle(h1);
    // Removing h1 frees a place but not its id. The refused call above used up no id either, so
    // the next one is 3.
    EXPECT_EQ(d.addHandle(), 3u); // ids are never reused
    EXPECT_EQ(std::vector<uint64_t>(d.handleIds().begin(), d.handleIds().end()), (std::vector<uint64_t>{2, 3}));

    // A copy continues the counter and is independent.
    FilterData copy(d);
    copy.removeHandle(2);
    // The copy took over a counter that had reached 3, so its next id is 4. Removing handle 2 from
    // the copy leaves it in the original.
    EXPECT_EQ(copy.addHandle(), 4u);
    EXPECT_TRUE(d.hasHandle(2));

    asserts.clear();
    // An unknown handle gives a null pointer or 0, each with its own assertion, so callers must be
    // ready for null.
    EXPECT_EQ(d.handleParameterValues(99, radius), nullptr);
    EXPECT_EQ(d.handleUserData(99), 0u);
    EXPECT_EQ(asserts.countOf("\"it != _handles.end()\""), 2u);
}

TEST(FilterData, NonFiniteHandleValuesAreRefusedWhole)
{
    oru::test::AssertionRecorder asserts;
    oru::test::TestLogWriter log;
    FilterData d(1);
    const int32_t p = d.addHandleParameter("p", 3, Half3, Zero3, One3);
    const uint64_t h = d.addHandle();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // The bad value sits in the middle on purpose: slot 0 staying at 0.5 shows that even the
        // valid 0.1 before it isn't stored. Plain parameters differ here, as they keep the values
        // ahead of the bad one.
        const float values[3] = {0.1f, bad, 0.2f};
        EXPECT_FALSE(d.setHandleParameterValues(h, p, 3, values));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d.handleParameterValues(h, p)->values[k], 0.5f);
    }
    EXPECT_EQ(countLevel(log, 4, "Setting not finite"), 3u);

    // Out of range but finite: stored, reported at level 1.
    const float big[3] = {2, 0.5f, 0.5f};
    EXPECT_TRUE(d.setHandleParameterValues(h, p, 3, big));
    EXPECT_EQ(d.handleParameterValues(h, p)->values[0], 2.0f);
    EXPECT_EQ(countLevel(log, 1, "Parameter set out of range: p, value #0"), 1u);
}

TEST(FilterData, CustomValuesAreClonedAndCompared)
{
    oru::test::AssertionRecorder asserts;
    FilterData d;
    IntValue proto(1);
    const int32_t c = d.addCustomParameter("c", proto);
    proto.v = 5; // the declaration holds its own clone
    EXPECT_EQ(static_cast<const IntValue*>(d.customValue(c))->v, 1);
    EXPECT_FALSE(d.setCustomValue(c, IntValue(1)));
    EXPECT_TRUE(d.setCustomValue(c, IntValue(2)));
    // A value of another type changes nothing; the stored 2 is still found below.
    EXPECT_FALSE(d.setCustomValue(c, OtherValue()));

    FilterData copy(d);
    // Copying the data clones the custom values, so changing the copy leaves the original at 2.
    EXPECT_TRUE(copy.setCustomValue(c, IntValue(3)));
    EXPECT_EQ(static_cast<const IntValue*>(d.customValue(c))->v, 2);

    const float one = 1;
    // Float setters refuse a custom parameter, even with a count of zero.
    EXPECT_FALSE(d.setParameterValues(c, 0, &one));
    EXPECT_EQ(asserts.countOf("\"!_parameters[pidx].customValue\""), 1u);
}
