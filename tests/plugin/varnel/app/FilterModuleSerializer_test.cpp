/*
 * Imports configurations in the old two-group layout through FilterModuleSerializer and checks the
 * module that comes out. Each test fills the fixture's configuration, calls import() and reads
 * parameters or the curve back through the static helpers. Covered are the order in which presets
 * and single entries apply, the conversion between stored and expected types, the limits on curve
 * nodes, and the hand-over of other layouts to the base class.
 */
#include "plugin/varnel/app/FilterModuleSerializer.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/common/io/Configuration.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <limits>

namespace oru::varnel {
namespace {

using plugin_common::Configuration;
using text::FastString;

// The two groups of the old layout: plain parameters are stored in the first, the levels and
// curves nodes in the second.
const FastString P("filter_parameters");
const FastString L("filter_parameters_lac");

class LegacyImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is in place before the controller becomes the global instance, so code that
        // reaches the instance finds it there.
        controller->filterModuleManager = util::SharedPtr<filtermodule::FilterModuleManager>(new VarnelFilterModuleManager);
        plugin_common::ApplicationController::setInstance(controller);
    }

    FilterModuleSerializer::ModuleList import()
    {
        return serializer.deserializeModuleList(configuration, false);
    }
    static int intOf(const util::SharedPtr<filtermodule::IFilterModule>& m, const char* name)
    {
        // The name must belong to an int parameter; the result is used without a check, so
        // floatOf() is the one to call for float parameters.
        return filtermodule::parameterCast<int>(m->parameterModel()->findParameter(FastString(name)))->typedValue().value();
    }
    static float floatOf(const util::SharedPtr<filtermodule::IFilterModule>& m, const char* name)
    {
        return filtermodule::parameterCast<float>(m->parameterModel()->findParameter(FastString(name)))->typedValue().value();
    }
    static const filtering::LevelsAndCurvesData& curveOf(const util::SharedPtr<filtermodule::IFilterModule>& m)
    {
        // The cast yields null if "lacdata" holds another type. Keep the module list alive for as
        // long as the returned reference is in use.
        return dynamic_cast<pluginfilter::LacDataValue*>(m->parameterModel()->findValue(FastString("lacdata")))->data();
    }

    util::SharedPtr<oru::test::NullController> controller{new oru::test::NullController};
    util::SharedPtr<Configuration> configuration{new Configuration};
    FilterModuleSerializer serializer;
};

TEST_F(LegacyImport, PresetsComeFirstAndTheEntriesRefineThem)
{
    // Int entries are listed before float ones: "sensYe" comes before "filmTypesPresets", and only
    // the preset pass makes the film's own value lose against it.
    configuration->setInt(P, FastString("sensYe"), 77, true);
    // The fraction is cut off, not rounded: 4.9 selects choice 4.
    configuration->setFloat(P, FastString("filmTypesPresets"), 4.9f, true);
    // Set ahead of imageBordersPresets, yet the 5 has to survive that preset as well.
    configuration->setFloat(P, FastString("borderType"), 5.0f, true);
    configuration->setFloat(P, FastString("imageBordersPresets"), 9.0f, true);
    configuration->setFloat(P, FastString("inkingDeaktivatedForSaving"), 1.0f, true);
    configuration->setFloat(P, FastString("globalBrightness"), 12.5f, true);
    // Twelve nodes with distinct x from 0.05 to 0.82 are all usable on their own, so the ten found
    // at the end come from the limit on the node count.
    configuration->setInt(L, FastString("intNodeCount"), 12, true);
    for (int i = 0; i < 12; ++i) {
        configuration->setFloat(L, FastString("intNodeX") + FastString::fromInt(i, 10), 0.05f + 0.07f * i, true);
        configuration->setFloat(L, FastString("intNodeY") + FastString::fromInt(i, 10), 0.5f, true);
    }

    const auto modules = import();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0]->moduleInfo().id, FastString("VarnelFilter"));
    EXPECT_EQ(intOf(modules[0], "filmTypesPresets"), 4);
    EXPECT_EQ(intOf(modules[0], "borderType"), 5);
    EXPECT_EQ(intOf(modules[0], "inkingDeaktivatedForSaving"), 1);
    // Stored as an int, read as a float parameter: the entry is converted and then wins over the
    // film's value.
    EXPECT_EQ(floatOf(modules[0], "sensYe"), 77.0f); // the film says -10
    EXPECT_EQ(floatOf(modules[0], "sensR"), 14.0f);  // the film's own
    EXPECT_EQ(floatOf(modules[0], "globalBrightness"), 12.5f);
    EXPECT_EQ(curveOf(modules[0]).nodeCount(), 10u);
}

TEST_F(LegacyImport, EntriesOfOtherTypesAndOddNumbersLoseNothingTheUserHad)
{
    // Old writers stored switches as ints and bools; an unusable value leaves its parameter alone.
    configuration->setInt(P, FastString("borderType"), 7, true);
    configuration->setBool(P, FastString("mainControlsEnabled"), false, true);
    configuration->setUInt(P, FastString("colorFilterSectionEnabled"), 1, true);
    // Text that is no number and the NaN below are both skipped, so the two parameters keep their
    // 0.0.
    configuration->setString(P, FastString("globalBrightness"), FastString("bright"), true);
    configuration->setFloat(P, FastString("globalContrast"), std::numeric_limits<float>::quiet_NaN(), true);
    // 1e30 does not fit an int, and converting it directly would be undefined, so it has to be
    // bounded first. The -5 below checks the lower end, which gives 0.
    configuration->setFloat(P, FastString("filmTypesPresets"), 1e30f, true);
    configuration->setFloat(P, FastString("vignettePresets"), -5.0f, true);
    configuration->setFloat(P, FastString("noSuchParameter"), 3.0f, true);

    oru::test::AssertionRecorder assertions;
    oru::test::TestLogWriter log;
    const auto modules = import();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(intOf(modules[0], "borderType"), 7);
    EXPECT_EQ(intOf(modules[0], "mainControlsEnabled"), 0);
    EXPECT_EQ(intOf(modules[0], "colorFilterSectionEnabled"), 1);
    EXPECT_EQ(floatOf(modules[0], "globalBrightness"), 0.0f);
    EXPECT_EQ(floatOf(modules[0], "globalContrast"), 0.0f);
    // Out-of-range preset indexes are held to the list of choices.
    EXPECT_GT(intOf(modules[0], "filmTypesPresets"), 0);
    EXPECT_EQ(intOf(modules[0], "vignettePresets"), 0);
    // An unknown name costs one log line and no assertion, and the rest of the import goes on.
    EXPECT_EQ(log.countContaining("noSuchParameter"), 1u);
    // The streamed text is evaluated only when the comparison fails, so front() is not called on
    // an empty list.
    EXPECT_EQ(assertions.count(), 0u) << assertions.texts().front();
}

TEST_F(LegacyImport, CurveNodesAreBoundedAndNeverShareAnX)
{
    configuration->setFloat(L, FastString("lowNodeX"), 0.1f, true);
    configuration->setFloat(L, FastString("gamma"), 0.25f, true);
    // The stored count is far larger than the five nodes present; indexes without entries must not
    // add nodes.
    configuration->setInt(L, FastString("intNodeCount"), 2000000000, true);
    // Of these, the first 0.5 and the 0.3 become nodes. The second 0.5 repeats an x already taken,
    // and 0.0 and 1.5 are dropped too.
    const float xs[] = {0.5f, 0.5f, 0.0f, 1.5f, 0.3f};
    for (int i = 0; i < 5; ++i) {
        configuration->setFloat(L, FastString("intNodeX") + FastString::fromInt(i, 10), xs[i], true);
        configuration->setFloat(L, FastString("intNodeY") + FastString::fromInt(i, 10), 2.0f, true);
    }
    configuration->setFloat(P, FastString("globalBrightness"), 1.0f, true);

    oru::test::AssertionRecorder assertions;
    const auto modules = import();
    ASSERT_EQ(modules.size(), 1u);
    const auto& curve = curveOf(modules[0]);
    ASSERT_EQ(curve.nodeCount(), 2u);
    // Nodes keep the order of the file, 0.5 before 0.3, and the stored y of 2.0 is held to 1.0.
    EXPECT_EQ(curve.getNode(0), filtering::LevelsAndCurvesData::Point(0.5f, 1.0f));
    EXPECT_EQ(curve.getNode(1), filtering::LevelsAndCurvesData::Point(0.3f, 1.0f));
    EXPECT_EQ(curve.lowNode().x, 0.1f);
    EXPECT_EQ(curve.gamma(), 0.25f);
    // Unusable nodes are turned away without setting off an assertion.
    EXPECT_EQ(assertions.count(), 0u);
}

TEST_F(LegacyImport, AnEmptyCurveGroupSetsTheDefaultCurveAndOtherLayoutsGoToTheCommonReader)
{
    configuration->setFloat(P, FastString("filmTypesPresets"), 4.0f, true);
    // Creates the group without entries. Its mere presence decides the result: the curve is the
    // default one even though a film preset is applied in the same import.
    configuration->findOrAddGroup(L);
    const auto modules = import();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(curveOf(modules[0]), filtering::LevelsAndCurvesData());

    util::SharedPtr<Configuration> other(new Configuration);
    other->setFloat(FastString("something_else"), FastString("x"), 1.0f, true);
    // The qualified call goes past the override, so the two sizes agree when the override passes
    // an unfamiliar layout on to the base reader.
    EXPECT_EQ(serializer.deserializeModuleList(other, false).size(),
              serializer.plugin_common::BaseFilterModuleSerializer::deserializeModuleList(other, false).size());
}

} // namespace
} // namespace oru::varnel
