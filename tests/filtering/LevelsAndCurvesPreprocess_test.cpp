/*
 * Checks how filter parameters turn into a 256-entry lookup table and when an earlier table is
 * kept. Each test fills a FilterData, passes it with the previous result (null at first) to the
 * preprocess call, and keeps a new result in a unique_ptr that becomes the next call's previous
 * object. Expected tables come from plain arithmetic or from a LevelsAndCurvesData set up by hand
 * with the same nodes and gamma.
 */
#include "filtering/LevelsAndCurvesPreprocess.h"

#include "filtering/FilterData.h"
#include "filtering/LevelsAndCurvesData.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using oru::filtering::FilterData;
using oru::filtering::FilterPreprocessData;
using oru::filtering::LevelsAndCurvesData;
using oru::filtering::LevelsAndCurvesPreprocess;
using oru::text::FastString;

namespace {

// The parameters a levels-and-curves filter declares, under one prefix.
void declare(FilterData& d, const std::string& prefix)
{
    // Two entries fit the two-component points; the one-component parameters pass the same bounds
    // with a count of 1.
    const float lo[2] = {-10, -10}, hi[2] = {10, 10}, zero[2] = {0, 0};
    const float n = 2, g = 0;
    d.addParameter(FastString(prefix + "numPoints"), 1, &n, lo, hi);
    d.addParameter(FastString(prefix + "gamma"), 1, &g, lo, hi);
    const float high[2] = {1, 1};
    // point0 starts at (1, 1) and the others at (0, 0). With two points in use the table is
    // therefore the identity, so entry 128 is 128/255.
    for (int k = 0; k < 12; ++k)
        d.addParameter(FastString(prefix + "point" + std::to_string(k)), 2, k == 0 ? high : zero, lo, hi);
}

// Writes as many components as the parameter declares, so b is ignored for numPoints and gamma.
// The buffer holds two floats, which is the most a parameter set here may have.
void set(FilterData& d, const std::string& name, float a, float b = 0)
{
    const float v[2] = {a, b};
    const int32_t i = d.parameterIndex(FastString(name));
    d.setParameterValues(i, d.parameterInfo(i)->components, v);
}

using Data = LevelsAndCurvesPreprocess::PreprocessData;
using P = LevelsAndCurvesData::Point;

} // namespace

TEST(LevelsAndCurvesPreprocess, TableIsRebuiltOnlyWhenValuesChange)
{
    FilterData d;
    declare(d, "");
    std::unique_ptr<FilterPreprocessData> first(LevelsAndCurvesPreprocess::preprocess(d, nullptr));
    auto* t = dynamic_cast<Data*>(first.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->table[0], 0.0f);
    EXPECT_EQ(t->table[255], 1.0f);
    EXPECT_FLOAT_EQ(t->table[128], 128.0f / 255.0f);

    // Unchanged values: the previous object itself.
    EXPECT_EQ(LevelsAndCurvesPreprocess::preprocess(d, first.get()), first.get());

    // A third point counts once numPoints says so.
    set(d, "point2", 0.5f, 0.8f);
    // Giving the result to a second owner relies on a new object coming back; an unchanged result
    // would be the pointer that first already owns.
    std::unique_ptr<FilterPreprocessData> stillTwo(LevelsAndCurvesPreprocess::preprocess(d, first.get()));
    ASSERT_NE(stillTwo.get(), first.get()); // a point value changed, even though it is not used
    EXPECT_FLOAT_EQ(static_cast<Data*>(stillTwo.get())->table[128], 128.0f / 255.0f);
    set(d, "numPoints", 3);
    std::unique_ptr<FilterPreprocessData> three(LevelsAndCurvesPreprocess::preprocess(d, stillTwo.get()));
    ASSERT_NE(three.get(), stillTwo.get());
    const P node(0.5f, 0.8f);
    LevelsAndCurvesData ref;
    ref.addNode(node);
    float expected[256];
    ref.createLookupTable(expected, 256);
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(static_cast<Data*>(three.get())->table[i], expected[i]) << i;
    set(d, "numPoints", 2);
    // The values again equal those behind stillTwo, but the comparison is with the object passed
    // in, three, so a new one is due.
    std::unique_ptr<FilterPreprocessData> back(LevelsAndCurvesPreprocess::preprocess(d, three.get()));
    EXPECT_NE(back.get(), three.get());
}

TEST(LevelsAndCurvesPreprocess, LevelsGammaAndTinyValues)
{
    FilterData d;
    declare(d, "");
    set(d, "point0", 0.5f, 1.0f); // white point at half input
    set(d, "point1", 0.0f, 0.0f);
    set(d, "gamma", 0.5f);
    std::unique_ptr<FilterPreprocessData> p(LevelsAndCurvesPreprocess::preprocess(d, nullptr));
    const auto* t = static_cast<Data*>(p.get());
    // Input 200/255 is about 0.78, beyond the white point at 0.5, so the output stays at 1.
    EXPECT_EQ(t->table[200], 1.0f);
    // The white point at 0.5 doubles the input and gamma 0.5 gives the exponent 10^0.25, about
    // 1.778: 0.502^1.778 is about 0.294.
    EXPECT_NEAR(t->table[64], std::pow(64.0f / 255.0f * 2.0f, std::pow(10.0f, 0.25f)), 1e-6);
    EXPECT_GT(t->table[1], 0.0f); // about 1.8e-4: kept

    // A steep gamma puts the first entries below one millionth: they are set to 0.
    set(d, "gamma", 1.0f);
    std::unique_ptr<FilterPreprocessData> steep(LevelsAndCurvesPreprocess::preprocess(d, p.get()));
    LevelsAndCurvesData ref;
    ref.setHighNode(LevelsAndCurvesData::Point(0.5f, 1.0f));
    ref.setGamma(1.0f);
    float raw[256];
    ref.createLookupTable(raw, 256);
    // These two checks make sure entry 1 lies between zero and the cutoff (about 2.2e-7 here);
    // otherwise the zero expected below would prove nothing.
    ASSERT_GT(raw[1], 0.0f);
    ASSERT_LT(raw[1], 0.000001f);
    EXPECT_EQ(static_cast<Data*>(steep.get())->table[1], 0.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<Data*>(steep.get())->table[i], raw[i] >= 0.000001 ? raw[i] : 0.0f) << i;
}

TEST(LevelsAndCurvesPreprocess, ChannelsAndNames)
{
    oru::test::AssertionRecorder asserts;
    FilterData d;
    // All five channels share one FilterData, so their prefixes must differ to keep the parameter
    // names apart.
    for (int c = 0; c < 5; ++c)
        declare(d, LevelsAndCurvesPreprocess::channelName(c).toStdString());
    EXPECT_EQ(LevelsAndCurvesPreprocess::channelName(4), FastString("SmartBrightness"));
    EXPECT_TRUE(LevelsAndCurvesPreprocess::channelName(5).empty());
    std::unique_ptr<FilterPreprocessData> first(LevelsAndCurvesPreprocess::preprocessChannels(d, nullptr));
    EXPECT_EQ(LevelsAndCurvesPreprocess::preprocessChannels(d, first.get()), first.get());
    set(d, "Ggamma", 1.0f);
    std::unique_ptr<FilterPreprocessData> next(LevelsAndCurvesPreprocess::preprocessChannels(d, first.get()));
    auto* m = dynamic_cast<LevelsAndCurvesPreprocess::MultiChanPreprocessData*>(next.get());
    ASSERT_TRUE(m);
    // Prefix G lands at index 2. Its exponent is now 10^0.5, about 3.16, so entry 128 falls from
    // 0.502 to about 0.11, while channel 0 keeps the identity.
    EXPECT_EQ(m->channels[2].gamma, 1.0f);
    EXPECT_LT(m->channels[2].table[128], m->channels[0].table[128]);
}
