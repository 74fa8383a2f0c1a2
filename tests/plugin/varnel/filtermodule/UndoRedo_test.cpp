// Undo and redo of steps whose changes set off the model's own recomputation (presets, the toning
// strengths): redo must give back exactly the state the step left, undo exactly the state before.

#include "EditorFixture.h"

#include "BuildPaths.h"
#include "filtering/Filter.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace oru::varnel {
namespace {

using test::EditorFixture;
using text::FastString;

// Parameter values exactly (floats by their bits, so a rounding shows), and the tone strengths the
// filter renders with, which only the toning handlers pass on.
using State = std::map<std::string, std::string>;

class UndoRedoTest : public ::testing::Test, public EditorFixture
{
protected:
    UndoRedoTest() : EditorFixture(false) {}

    State state() const
    {
        State out;
        for (filtermodule::ParameterBase* p : model().parameterList()) {
            if (auto* f = filtermodule::parameterCast<float>(p)) {
                const float v = f->typedValue().value();
                uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                out[p->name().c_str()] = std::to_string(v) + " #" + std::to_string(bits);
            } else {
                out[p->name().c_str()] = p->value().toString().c_str();
            }
        }
        auto filter = module->filterModel()->filterReference();
        auto locked = filter->lockShared();
        for (const char* name : {"toneStrengthLow", "toneStrengthHigh"})
            out[std::string("filter:") + name] = std::to_string(locked->parameterValues(FastString(name))[0]);
        return out;
    }

    // Applies the preset file as one step, the way the preset library hands a preset to the module.
    void applyPreset(const std::string& path)
    {
        plugin_common::FilterModuleXMLConfiguration configuration;
        ASSERT_TRUE(configuration.load(FastString(path.c_str()))) << path;
        commands().beginCommandGroup();
        plugin_common::BaseFilterModuleSerializer serializer;
        const bool applied = serializer.deserializeModule(module, configuration, true, true);
        commands().endCommandGroup(FastString("PRESET\t") + FastString(path.c_str()));
        ASSERT_TRUE(applied) << path;
    }

    // Runs the step, then checks undo, redo, undo, redo against the states before and after it.
    void checkStep(const std::string& name, const std::function<void()>& step)
    {
        SCOPED_TRACE(name);
        const State before = state();
        const size_t count = commands().count();
        step();
        const State after = state();
        ASSERT_NE(before, after) << "the step changes nothing";
        ASSERT_EQ(commands().count(), count + 1) << "the step is not one undo step";
        for (int round = 0; round < 2; ++round) {
            commands().undo();
            expectSame(before, state(), "undo");
            commands().redo();
            expectSame(after, state(), "redo");
        }
    }

    static void expectSame(const State& expected, const State& actual, const char* what)
    {
        for (const auto& [name, value] : expected)
            EXPECT_EQ(actual.at(name), value) << what << ": " << name;
    }
};

std::vector<std::string> shippedPresets()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(ORU_PRESET_SOURCE_DIR))
        if (entry.path().extension() == ".op")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(UndoRedoTest, EveryShippedPresetAppliedAfterAnotherUndoesAndRedoesExactly)
{
    const std::vector<std::string> presets = shippedPresets();
    ASSERT_GE(presets.size(), 3u);
    // The toned presets first, each then applied on top of the one before: a preset that clears the
    // toning after one that set it is the other half of the case.
    std::vector<std::string> order;
    for (const char* first : {"VintageCoffeeToned", "VintageSeleniumPortrait", "VintageSepiaPrint"})
        for (const auto& p : presets)
            if (p.find(first) != std::string::npos)
                order.push_back(p);
    for (const auto& p : presets)
        if (std::find(order.begin(), order.end(), p) == order.end())
            order.push_back(p);
    for (const auto& path : order)
        checkStep(path, [&] { applyPreset(path); });
}

TEST_F(UndoRedoTest, ToningChangesUndoAndRedoExactly)
{
    auto setFloat = [this](const char* name, float v) { parameter<float>(name).typedValue().set(v); };
    checkStep("toning preset chosen", [&] { parameter<int>("toningPresets").typedValue().set(19); });
    checkStep("another toning preset chosen", [&] { parameter<int>("toningPresets").typedValue().set(3); });
    checkStep("overall strength moved", [&] { setFloat("toningStrength", 80.0f); });
    checkStep("paper toning moved above silver", [&] { setFloat("toneStrengthHigh", 95.0f); });
    checkStep("silver toning and overall strength in one step", [&] {
        commands().beginCommandGroup();
        setFloat("toneStrengthLow", 11.0f);
        setFloat("toningStrength", 30.0f);
        setFloat("toneStrengthHigh", 7.0f);
        commands().endCommandGroup(FastString("TONING"));
    });
    checkStep("both strengths to zero in one step", [&] {
        commands().beginCommandGroup();
        setFloat("toneStrengthHigh", 0.0f);
        setFloat("toneStrengthLow", 0.0f);
        commands().endCommandGroup(FastString("TONING"));
    });
    checkStep("strength raised from zero", [&] { setFloat("toningStrength", 40.0f); });
    checkStep("finishing reset", [&] { module->resetFinishingAdjustments(); });
}

} // namespace
} // namespace oru::varnel
