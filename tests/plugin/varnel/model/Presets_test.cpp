// Film types, toning presets and strengths, vignette and burned-edge presets, border types: each
// choice sets exactly the parameters its table gives, and the filter receives them.

#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/varnel/model/FilmTypes.h"
#include "plugin/varnel/model/ToningPresets.h"

#include "ModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace oru::test {
namespace {

using Point = filtering::LevelsAndCurvesData::Point;
using text::FastString;

pluginfilter::LacDataValue& curveOf(ModelFixture& m)
{
    // The model must hold a value named "lacdata" of this type, as the cast result is used without
    // a test. The reference points into the model and is valid only as long as the fixture lives.
    return *dynamic_cast<pluginfilter::LacDataValue*>(m.model->findValue(FastString("lacdata")));
}

// Checks that exactly the expected parameters moved (to the expected values) and nothing else did.
void expectOnlyChanged(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                       const std::map<std::string, float>& expected, const std::set<std::string>& alsoChanged)
{
    // A name in expected is compared with its target value, with float tolerance because the
    // number has been through text. Names in alsoChanged are left out here, and callers check them
    // separately. Every other parameter must have the same text as before, so an unwanted side
    // effect shows up under its name.
    for (const auto& [name, text] : after) {
        auto it = expected.find(name);
        if (it != expected.end()) {
            EXPECT_FLOAT_EQ(std::stof(text), it->second) << name;
        } else if (!alsoChanged.count(name)) {
            EXPECT_EQ(text, before.at(name)) << name;
        }
    }
}

// One film's expected result. grain holds strength then softness, and sens follows the order red,
// yellow, green, cyan, blue, magenta of kFilmParams. low and high are the ends of the curve; nodes
// holds only the points between them.
struct FilmCase
{
    int value;
    float grain[2];
    float sens[6];
    Point low, high;
    std::vector<Point> nodes;
};

// Film 0 is the neutral one: its grain 500 and 0, zero sensitivities and straight curve equal the
// defaults of the fake filter. Film 16, for example, has grain 257 and 0, red sensitivity 47 and
// three inner nodes.
const std::vector<FilmCase> kFilmCases = {
    {0, {500, 0}, {0, 0, 0, 0, 0, 0}, {0, 0}, {1, 1}, {}},
    {2, {465, -78}, {23, -20, 16, 19, 41, 37}, {0.0875f, 0}, {1, 1}, {{0.274f, 0.275f}, {0.7123f, 0.7125f}}},
    {4, {442, 41}, {14, -10, 27, 14, 35, 32}, {0, 0}, {1, 0.975f},
     {{0.1313f, 0.0897f}, {0.4938f, 0.4551f}, {0.7312f, 0.7372f}}},
    {6, {445, 75}, {19, 10, 40, 14, 22, 50}, {0, 0}, {1, 1}, {{0.1563f, 0.1188f}, {0.7625f, 0.775f}}},
    {7, {448, -54}, {48, 22, 40, 43, 32, 57}, {0, 0}, {1, 1},
     {{0.275f, 0.2188f}, {0.4875f, 0.425f}, {0.7312f, 0.7312f}}},
    {8, {445, 77}, {57, 43, 58, 65, 57, 73}, {0, 0}, {1, 1}, {{0.1563f, 0.0813f}, {0.6062f, 0.65f}}},
    {9, {451, -26}, {33, 27, 10, 28, 35, 6}, {0.1313f, 0}, {1, 1}, {{0.1798f, 0.1813f}, {0.6187f, 0.6875f}}},
    {11, {389, 54}, {46, 37, 63, 36, 57, 48}, {0, 0}, {1, 0.9875f}, {{0.2375f, 0.1456f}, {0.4875f, 0.5506f}}},
    {12, {410, 93}, {20, -26, -11, 11, 31, 26}, {0, 0.0062f}, {1, 1}, {{0.225f, 0.1447f}, {0.5188f, 0.5346f}}},
    {14, {400, 25}, {19, 10, 40, 16, 24, 50}, {0, 0}, {1, 1}, {{0.275f, 0.2438f}, {0.7125f, 0.725f}}},
    {15, {360, 77}, {57, 43, 58, 65, 57, 73}, {0, 0}, {1, 1},
     {{0.1563f, 0.0813f}, {0.375f, 0.2875f}, {0.6062f, 0.6312f}}},
    {16, {257, 0}, {47, 9, 53, 40, 68, 44}, {0, 0}, {1, 1}, {{0.2125f, 0.1188f}, {0.5f, 0.4563f}, {0.675f, 0.7125f}}},
    {17, {320, -43}, {37, 10, 25, 22, 56, 32}, {0.1375f, 0}, {1, 0.9875f}, {{0.2391f, 0.2911f}, {0.6304f, 0.7722f}}},
    {18, {235, 100}, {33, 40, 10, 36, 42, 6}, {0.075f, 0}, {1, 1},
     {{0.1689f, 0.0875f}, {0.4257f, 0.4063f}, {0.6081f, 0.7125f}}},
    {19, {312, -27}, {33, 17, 25, 15, 10, 11}, {0.1187f, 0}, {1, 0.9875f}, {{0.1206f, 0.1519f}, {0.5674f, 0.6456f}}},
    {20, {330, -41}, {14, 26, 11, 58, 30, 59}, {0.075f, 0}, {1, 1},
     {{0.1959f, 0.1813f}, {0.4932f, 0.5625f}, {0.7432f, 0.8812f}}},
    {22, {215, -85}, {35, 47, 40, 53, 38, 57}, {0, 0}, {1, 1}, {{0.2f, 0.1125f}, {0.4188f, 0.2813f}, {0.65f, 0.675f}}},
    {24, {170, -100}, {57, 43, 58, 65, 57, 73}, {0, 0}, {1, 1},
     {{0.2125f, 0.075f}, {0.3875f, 0.2438f}, {0.6312f, 0.7188f}}},
    {25, {115, 56}, {33, 40, 10, 36, 42, 6}, {0.0625f, 0}, {1, 1},
     {{0.1933f, 0.1188f}, {0.44f, 0.4375f}, {0.58f, 0.675f}}},
};

// The order must match the values array in the test below, which pairs the two by index: grain
// strength, grain softness, then the six sensitivities.
const char* const kFilmParams[] = {"grainSliderStrength", "grainSliderSoftness", "sensR", "sensYe",
                                   "sensG",               "sensCy",              "sensB", "sensMg"};

TEST(FilmTypes, EachFilmSetsExactlyItsValuesAndCurve)
{
    std::vector<FilmCase> cases = kFilmCases;
    // Spacers and values outside the list give the neutral film.
    for (int v : {1, 13, 23, -1, 26, 99})
        cases.push_back(FilmCase{v, {500, 0}, {0, 0, 0, 0, 0, 0}, {0, 0}, {1, 1}, {}});

    for (const FilmCase& c : cases) {
        SCOPED_TRACE(c.value);
        // A new fixture for each film keeps one case from leaving values behind for the next.
        ModelFixture m;
        // Start on another film and away from every film's values, so that each must be written.
        m.set("filmTypesPresets", c.value == 2 ? 4 : 2);
        // No film uses 7 for any of these eight parameters, so a value the film failed to write
        // would be noticed.
        for (const char* name : kFilmParams)
            m.set(name, 7.0f);
        // This curve has one inner node and gamma 0.5, so the film has to replace the nodes and
        // also bring gamma back to 0. It is set after the starting film, whose own curve would
        // otherwise overwrite it.
        filtering::LevelsAndCurvesData odd;
        odd.addNode(Point(0.3f, 0.6f));
        odd.setGamma(0.5f);
        curveOf(m).set(odd);
        const auto before = m.snapshot();

        m.set("filmTypesPresets", c.value);

        std::map<std::string, float> expected;
        // Flattened in the order of kFilmParams. Each value is checked twice: exactly in the
        // filter here, and in the model through the snapshot below.
        const float values[8] = {c.grain[0], c.grain[1], c.sens[0], c.sens[1], c.sens[2], c.sens[3], c.sens[4], c.sens[5]};
        for (int k = 0; k < 8; ++k) {
            expected[kFilmParams[k]] = values[k];
            EXPECT_EQ(m.fake().value(kFilmParams[k]), values[k]) << kFilmParams[k];
        }
        expected["filmTypesPresets"] = float(c.value);
        // The twin parameter must follow the choice; it records which film has been applied.
        expected["filmTypesPresets_intern"] = float(c.value);
        // The curve cannot be compared as a single number, so it is exempt here and checked node
        // by node below.
        expectOnlyChanged(before, m.snapshot(), expected, {"lacdata"});

        const auto& curve = curveOf(m).data();
        EXPECT_EQ(curve.gamma(), 0.0f);
        EXPECT_EQ(curve.lowNode(), c.low);
        EXPECT_EQ(curve.highNode(), c.high);
        ASSERT_EQ(curve.nodeCount(), c.nodes.size());
        for (size_t k = 0; k < c.nodes.size(); ++k)
            EXPECT_EQ(curve.getNode(k), c.nodes[k]);
        // The count sent to the filter includes both ends: film 16 has three inner nodes and gives
        // 5, the neutral film has none and gives 2.
        EXPECT_EQ(m.fake().value("numPoints"), float(c.nodes.size() + 2));
    }
}

TEST(FilmTypes, TheTwinKeepsLaterChangesUntilAnotherFilmIsChosen)
{
    // Film 16 sets sensR to 47 and the test then moves it to 10. Applying 16 again through the
    // handler must leave the 10, because the twin already says 16. Going by way of film 20 makes
    // 16 a new choice, and sensR returns to 47.
    ModelFixture m;
    m.set("filmTypesPresets", 16);
    EXPECT_EQ(m.i("filmTypesPresets_intern"), 16);
    m.set("sensR", 10.0f);

    // The applied film chosen again changes nothing.
    m.model->onFilmTypeChanged(16);
    EXPECT_EQ(m.f("sensR"), 10.0f);

    m.set("filmTypesPresets", 20);
    m.set("filmTypesPresets", 16);
    EXPECT_EQ(m.f("sensR"), 47.0f);

    // Setting only the twin writes nothing else.
    const auto before = m.snapshot();
    // Cleared after the earlier choices, so the empty list at the end covers the twin's change
    // alone: the twin lives in the model and is not forwarded.
    m.fake().written.clear();
    m.set("filmTypesPresets_intern", 4);
    expectOnlyChanged(before, m.snapshot(), {{"filmTypesPresets_intern", 4.0f}}, {});
    EXPECT_TRUE(m.fake().written.empty());
}

TEST(FilmTypes, AnUnchangedCurveSendsNothing)
{
    ModelFixture m;
    // Gives the model film 4's curve in advance, so that choosing film 4 changes the grain and
    // sensitivities but leaves the curve as it is.
    curveOf(m).set(varnel::filmTypeValues(4).curve);
    m.fake().written.clear();
    m.set("filmTypesPresets", 4);
    // rfind with position 0 matches only at the start of the name, so this rules out point0 to
    // point11 together with the count and gamma.
    for (const auto& w : m.fake().written)
        EXPECT_TRUE(w.rfind("point", 0) != 0 && w != "numPoints" && w != "gamma") << w;
}

TEST(CurveForwarding, SendsCountGammaAndPointsInOrder)
{
    ModelFixture m;
    m.fake().written.clear();
    m.set("filmTypesPresets", 20);
    auto& fake = m.fake();
    EXPECT_EQ(fake.value("numPoints"), 5.0f);
    EXPECT_EQ(fake.value("gamma"), 0.0f);
    // The high end goes to point0 and the low end to point1; the inner nodes follow from point2 in
    // their own order. Inner node k is therefore point k + 2, which the index arithmetic further
    // down relies on.
    const float expected[5][2] = {{1, 1}, {0.075f, 0}, {0.1959f, 0.1813f}, {0.4932f, 0.5625f}, {0.7432f, 0.8812f}};
    for (int k = 0; k < 5; ++k) {
        const std::string name = "point" + std::to_string(k);
        EXPECT_EQ(fake.value(name.c_str(), 0), expected[k][0]) << name;
        EXPECT_EQ(fake.value(name.c_str(), 1), expected[k][1]) << name;
    }

    // Ten intermediate nodes use every point parameter.
    filtering::LevelsAndCurvesData ten;
    // Differs from the gamma of 0 that film 20 left, so that "gamma" shows up among the recorded
    // changes.
    ten.setGamma(-0.25f);
    // Ten inner nodes and two ends make 12, the largest count the filter accepts. The x values run
    // from 0.05 in steps of 0.09 up to 0.86.
    for (int k = 0; k < 10; ++k)
        ten.addNode(Point(0.05f + 0.09f * k, 0.5f));
    fake.written.clear();
    curveOf(m).set(ten);
    std::vector<std::string> sent = {"numPoints", "gamma"};
    for (int k = 0; k < 12; ++k)
        sent.push_back("point" + std::to_string(k));
    // Unchanged points (point0) are sent but do not change the filter.
    sent.erase(sent.begin() + 2);
    // Compares the whole sequence: count first, then gamma, then the points in rising order.
    // point0 drops out because the high end is (1, 1) in both curves.
    EXPECT_EQ(fake.written, sent);
    EXPECT_EQ(fake.value("numPoints"), 12.0f);
    EXPECT_EQ(fake.value("gamma"), -0.25f);
    EXPECT_FLOAT_EQ(fake.value("point11", 0), 0.05f + 0.09f * 9);

    // Fewer nodes: the points above the count keep their old values.
    filtering::LevelsAndCurvesData two;
    two.addNode(Point(0.2f, 0.1f));
    two.addNode(Point(0.7f, 0.8f));
    curveOf(m).set(two);
    // Two inner nodes give a count of 4, and point3 is the second of them. point4 still holds the
    // earlier curve's third node, 0.05 + 0.18 = 0.23, so only the count tells which points belong
    // to the curve.
    EXPECT_EQ(fake.value("numPoints"), 4.0f);
    EXPECT_EQ(fake.value("point3", 0), 0.7f);
    EXPECT_FLOAT_EQ(fake.value("point4", 0), 0.05f + 0.09f * 2);
}

struct ToningCase
{
    int value;
    float v[6]; // strength, hue low, strength low, balance, hue high, strength high
};

// In every row the overall strength is the larger of the low and high strengths: row 3 has 45 from
// 45 and 20, row 19 has 37 from 11 and 37. A new row must keep this, since the model derives the
// overall strength from the two in the same way.
const std::vector<ToningCase> kToningCases = {
    {1, {0, 30, 0, 0, 50, 0}},         {3, {45, 240, 45, 78, 15, 20}},    {4, {59, 215, 59, 57, 50, 22}},
    {6, {22, 245, 22, -40, 195, 9}},   {7, {32, 225, 32, -90, 195, 9}},   {8, {42, 230, 42, -55, 195, 5}},
    {10, {37, 215, 37, 57, 215, 8}},   {11, {55, 215, 55, 100, 215, 13}}, {12, {57, 215, 57, 23, 215, 9}},
    {14, {45, 218, 45, -33, 234, 0}},  {15, {58, 218, 58, -33, 234, 0}},  {16, {73, 218, 73, -53, 234, 0}},
    {18, {30, 38, 30, 50, 50, 17}},    {19, {37, 38, 11, 50, 50, 37}},    {20, {37, 25, 29, 70, 56, 37}},
    {22, {33, 14, 33, -48, 24, 3}},    {23, {39, 0, 39, -48, 15, 15}},    {24, {64, 0, 64, -48, 24, 9}},
    {26, {33, 30, 33, -25, 50, 18}},   {27, {45, 30, 45, -43, 50, 16}},   {28, {77, 30, 77, 75, 45, 14}},
    {30, {33, 33, 9, 15, 55, 33}},     {31, {53, 33, 15, 15, 55, 53}},    {32, {71, 33, 21, 15, 55, 71}},
    // Spacers and unknown values: the neutral row.
    {0, {0, 30, 0, 0, 50, 0}},         {2, {0, 30, 0, 0, 50, 0}},         {40, {0, 30, 0, 0, 50, 0}},
};

// Same order as ToningCase::v, as the test pairs names and values by index.
const char* const kToningParams[] = {"toningStrength", "toneHueLow",  "toneStrengthLow",
                                     "toneHueBalance", "toneHueHigh", "toneStrengthHigh"};

TEST(ToningPresets, EachPresetSetsExactlyItsSixValues)
{
    for (const ToningCase& c : kToningCases) {
        SCOPED_TRACE(c.value);
        // A row with strength 0 is a neutral one, and preset 28 moves all six values away from it
        // first.
        ModelFixture m;
        // Leave the neutral start, so the neutral rows must write too.
        if (c.v[0] == 0)
            m.set("toningPresets", 28);
        const auto before = m.snapshot();

        m.set("toningPresets", c.value);

        std::map<std::string, float> expected = {{"toningPresets", float(c.value)},
                                                 {"toningPresets_intern", float(c.value)}};
        for (int k = 0; k < 6; ++k) {
            expected[kToningParams[k]] = c.v[k];
            EXPECT_EQ(m.fake().value(kToningParams[k]), c.v[k]) << kToningParams[k];
        }
        // The two ratios also change with a preset, but they are no part of its row, so they are
        // exempt here and checked below.
        expectOnlyChanged(before, m.snapshot(), expected, {"toneStrengthHighRelative", "toneStrengthLowRelative"});
        const float larger = std::max(c.v[2], c.v[5]);
        // The ratios are each strength divided by the larger one; with both at 0 there is nothing
        // to divide by. Row 3 gives 20 / 45, about 0.444, for high and 1 for low. Multiplying by
        // the reciprocal instead of dividing repeats the rounding the exact comparison expects.
        if (larger > 0) {
            const float r = 1.0f / larger;
            EXPECT_EQ(m.f("toneStrengthHighRelative"), c.v[5] * r);
            EXPECT_EQ(m.f("toneStrengthLowRelative"), c.v[2] * r);
        }
        // The preset writes strengths that are themselves linked to each other, so the marker for
        // a running update must be down again once the choice is complete.
        EXPECT_FALSE(m.model->toningUpdateInProgress());
    }
}

TEST(ToningPresets, StrengthsKeepTheirRatio)
{
    ModelFixture m;
    // With the start ratios the first move drives the silver strength alone.
    m.set("toningStrength", 40.0f);
    EXPECT_EQ(m.f("toneStrengthLow"), 40.0f);
    EXPECT_EQ(m.f("toneStrengthHigh"), 0.0f);
    EXPECT_EQ(m.fake().value("toneStrengthLow"), 40.0f);

    m.set("toningPresets", 3);
    EXPECT_EQ(m.f("toneStrengthHighRelative"), 20.0f * (1.0f / 45.0f));
    EXPECT_EQ(m.f("toneStrengthLowRelative"), 1.0f);
    m.fake().written.clear();
    m.set("toningStrength", 90.0f);
    // Moving the overall strength scales both parts by their ratios: low becomes 1 * 90 and high
    // about 0.444 * 90, roughly 40. The factors are multiplied in this order so that the float
    // result matches exactly.
    const float paper = 20.0f * (1.0f / 45.0f) * 90.0f;
    EXPECT_EQ(m.f("toneStrengthLow"), 90.0f);
    EXPECT_EQ(m.f("toneStrengthHigh"), paper);
    EXPECT_EQ(m.fake().value("toningStrength"), 90.0f);
    EXPECT_EQ(m.fake().value("toneStrengthHigh"), paper);

    // Choosing the applied preset again keeps the moved sliders.
    m.set("toningPresets", 3);
    // Applying preset 3 a second time would have put 45 back.
    EXPECT_EQ(m.f("toningStrength"), 90.0f);

    // Paper above silver makes it the overall strength.
    m.set("toneStrengthLow", 30.0f);
    // With low at 30 and high at 60 the overall strength is the larger, 60, and the ratios become
    // 60 / 60 = 1 and 30 / 60 = 0.5.
    m.set("toneStrengthHigh", 60.0f);
    EXPECT_EQ(m.f("toningStrength"), 60.0f);
    EXPECT_EQ(m.f("toneStrengthHighRelative"), 1.0f);
    EXPECT_EQ(m.f("toneStrengthLowRelative"), 0.5f);
    EXPECT_EQ(m.fake().value("toneStrengthHigh"), 60.0f);
    EXPECT_EQ(m.fake().value("toneStrengthLow"), 30.0f);

    // Both at 0: the ratios stay from the last non-zero pair.
    m.set("toneStrengthHigh", 0.0f);
    // Low is still 30 and now the larger, so the ratios turn into 0 for high and 1 for low. They
    // survive the next step, where both strengths reach 0, and let the overall slider bring the
    // tone back: 50 gives low 50 and high 0.
    EXPECT_EQ(m.f("toneStrengthHighRelative"), 0.0f);
    EXPECT_EQ(m.f("toneStrengthLowRelative"), 1.0f);
    m.set("toneStrengthLow", 0.0f);
    EXPECT_EQ(m.f("toneStrengthLowRelative"), 1.0f);
    EXPECT_EQ(m.f("toningStrength"), 0.0f);
    m.set("toningStrength", 50.0f);
    EXPECT_EQ(m.f("toneStrengthLow"), 50.0f);
    EXPECT_EQ(m.f("toneStrengthHigh"), 0.0f);
    EXPECT_FALSE(m.model->toningUpdateInProgress());
}

TEST(ToningPresets, AHistoryReplayDerivesNothingButStillFeedsTheFilter)
{
    ModelFixture m;
    // Preset 3 provides a known state with low 45, high 20 and ratios 1 and about 0.444, which the
    // replay must not recompute.
    m.set("toningPresets", 3);
    const auto before = m.snapshot();
    m.model->beginHistoryReplay();
    // Each value the undo history puts back stays as it is put: no rescaling, no preset rows.
    m.set("toningStrength", 80.0f);
    m.set("toneStrengthLow", 11.0f);
    m.set("toningPresets", 19);
    m.set("filmTypesPresets", 4);
    m.set("vignettePresets", 5);
    m.set("burnEdgesPresets", 2);
    m.model->endHistoryReplay();
    EXPECT_FALSE(m.model->replayingHistory());
    // Lists just the six parameters set during the replay. The twins and the two ratios are
    // missing from it, so they too must keep their old values.
    const std::set<std::string> moved = {"toningStrength",   "toneStrengthLow", "toningPresets",
                                         "filmTypesPresets", "vignettePresets", "burnEdgesPresets"};
    for (const auto& [name, text] : m.snapshot()) {
        if (!moved.count(name)) {
            EXPECT_EQ(text, before.at(name)) << name;
        }
    }
    // The filter renders the tone strengths the model holds.
    EXPECT_EQ(m.fake().value("toneStrengthLow"), 11.0f);
    // High was not set during the replay and stays at preset 3's 20; choosing preset 19 normally
    // would have made it 37.
    EXPECT_EQ(m.fake().value("toneStrengthHigh"), m.f("toneStrengthHigh"));
    EXPECT_EQ(m.fake().value("toningStrength"), 80.0f);

    // Out of the replay the handlers work again.
    m.set("toningStrength", 45.0f);
    // The low ratio is still 1, so 45 gives 45. Had the replay recomputed it from 11 and 20, it
    // would be 0.55 and low would come out at 24.75.
    EXPECT_EQ(m.f("toneStrengthLow"), 45.0f);
}

struct VignetteCase
{
    int value;
    float v[5];
};

TEST(FinishingPresets, EachVignettePresetSetsExactlyItsFiveValues)
{
    // The order matches VignetteCase::v: strength, shape, size, then the centre's x and y.
    const char* const names[] = {"vigStrength", "vigShape", "vigSize", "vignetteCenterX", "vignetteCenterY"};
    // 0, 8 and -1 select no vignette and give the neutral row, which equals the fake filter's
    // defaults.
    const std::vector<VignetteCase> cases = {
        {1, {-10, 2, 100, 0.5f, 0.5f}}, {2, {-20, 2, 100, 0.5f, 0.5f}}, {3, {-35, 2, 100, 0.5f, 0.5f}},
        {4, {25, 4.5f, 33, 0.5f, 0.5f}}, {5, {50, 4.5f, 33, 0.5f, 0.5f}}, {6, {-25, 4.5f, 33, 0.5f, 0.5f}},
        {7, {-50, 4.5f, 33, 0.5f, 0.5f}}, {0, {0, 2, 50, 0.5f, 0.5f}},    {8, {0, 2, 50, 0.5f, 0.5f}},
        {-1, {0, 2, 50, 0.5f, 0.5f}}};
    for (const VignetteCase& c : cases) {
        SCOPED_TRACE(c.value);
        ModelFixture m;
        // Starts on another preset so that the choice under test is a change. The five sliders are
        // moved afterwards, to values found in no row, so each of them has to be written.
        m.set("vignettePresets", c.value == 1 ? 2 : 1);
        m.set("vigStrength", 5.0f);
        m.set("vigShape", 3.0f);
        m.set("vigSize", 7.0f);
        m.set("vignetteCenterX", 0.2f);
        m.set("vignetteCenterY", 0.8f);
        const auto before = m.snapshot();
        m.set("vignettePresets", c.value);
        std::map<std::string, float> expected = {{"vignettePresets", float(c.value)},
                                                 {"vignettePresets_intern", float(c.value)}};
        for (int k = 0; k < 5; ++k) {
            expected[names[k]] = c.v[k];
            EXPECT_EQ(m.fake().value(names[k]), c.v[k]) << names[k];
        }
        expectOnlyChanged(before, m.snapshot(), expected, {});
    }
}

TEST(FinishingPresets, ReselectingAVignetteKeepsTheMovedCentre)
{
    ModelFixture m;
    m.set("vignettePresets", 2);
    m.set("vignetteCenterX", 0.3f);
    // Calls the handler directly with the preset already applied; the centre moved to 0.3 must
    // stay. Choosing preset 3 next is a real change and puts it back to 0.5.
    m.model->onVignettePresetChanged(2);
    EXPECT_EQ(m.f("vignetteCenterX"), 0.3f);
    m.set("vignettePresets", 3);
    EXPECT_EQ(m.f("vignetteCenterX"), 0.5f);
    EXPECT_EQ(m.fake().value("vignetteCenterX"), 0.5f);
}

TEST(FinishingPresets, EachBurnEdgesPresetSetsExactlyItsTwelveValues)
{
    const char* const sides[] = {"Left", "Right", "Top", "Bottom"};
    // Each row holds strength, size and transition, and the same three apply to all four sides,
    // which makes twelve values. 0 and 5 lie outside the presets and clear the edges.
    const std::vector<std::pair<int, std::array<float, 3>>> cases = {
        {1, {15, 10, 0}}, {2, {30, 10, 0}}, {3, {20, 20, 40}}, {4, {35, 30, 60}}, {0, {0, 0, 0}}, {5, {0, 0, 0}}};
    for (const auto& [value, edge] : cases) {
        SCOPED_TRACE(value);
        ModelFixture m;
        m.set("burnEdgesPresets", value == 1 ? 2 : 1);
        std::map<std::string, float> expected = {{"burnEdgesPresets", float(value)},
                                                 {"burnEdgesPresets_intern", float(value)}};
        const char* const kinds[] = {"beStrength", "beSize", "beTransition"};
        for (int kind = 0; kind < 3; ++kind) {
            for (int side = 0; side < 4; ++side) {
                const std::string name = std::string(kinds[kind]) + sides[side];
                // Gives the twelve sliders different starting values, from 3 for beStrengthLeft to
                // 14 for beTransitionBottom. This comes after the starting preset, which would
                // overwrite them.
                m.set(name.c_str(), 3.0f + float(kind * 4 + side));
                expected[name] = edge[kind];
            }
        }
        const auto before = m.snapshot();
        m.set("burnEdgesPresets", value);
        expectOnlyChanged(before, m.snapshot(), expected, {});
        EXPECT_EQ(m.fake().value("beTransitionBottom"), edge[2]);
        EXPECT_EQ(m.fake().value("beSizeLeft"), edge[1]);
    }
}

TEST(FinishingPresets, BorderTypeIsForwardedAlone)
{
    // Covers the whole range the filter declares for the border type.
    for (int type = 0; type <= 14; ++type) {
        ModelFixture m;
        m.set("borderType", 7);
        const auto before = m.snapshot();
        m.fake().written.clear();
        m.set("borderType", type);
        EXPECT_EQ(m.fake().value("borderType"), float(type));
        expectOnlyChanged(before, m.snapshot(), {{"borderType", float(type)}}, {});
        // Starting from 7, another type causes exactly one change in the filter, while 7 itself
        // causes none.
        EXPECT_EQ(m.fake().written.size(), type == 7 ? 0u : 1u);
    }
}

} // namespace
} // namespace oru::test
