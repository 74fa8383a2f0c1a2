/*
 * Checks how parameter changes become steps in the undo history and how those steps are played
 * back. The fixture puts one module into a fake application, connects the adapter and lets tests
 * set values on the parameters directly. The adapter notices the change and adds a command to the
 * shared manager, whose counts the tests read. Edits between begin and finish signals are gathered
 * into one step, and values set by undo or redo are not recorded again.
 */
#include "plugin/common/modules/FilterModuleUndoAdapter.h"

#include "plugin/common/modules/FakeApplication.h"
#include "filtermodule/ParameterText.h"
#include "filtermodule/TestModule.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace filter_module_undo_adapter_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::plugin_common;
using oru::test::bw;
using text::FastString;

namespace {

std::string str(const FastString& s)
{
    return std::string(s.c_str());
}

struct Editor
{
    // The adapter is built before the manager, the module list and the image are set on the
    // application, so it has to pick all of them up afterwards.
    Editor() : manager(util::makeShared<undo::CommandManager>()), adapter(*app)
    {
        oru::test::setAsController(app->commandManager, manager);
        app->filterModules.set({module});
        app->imageAvailable.set(true);
    }

    test::ControllerScope app;
    util::SharedPtr<undo::CommandManager> manager;
    util::SharedPtr<test::BwModule> module = bw();
    // Declared last, so it is destroyed first, while the application it refers to is still there.
    FilterModuleUndoAdapter adapter;
};

TEST(FilterModuleUndoAdapter, EachChangeIsOneStepAndUndoRecordsNothing)
{
    Editor e;
    e.module->gain->typedValue().set(1.5f);
    // Setting the value it already has is no change and adds no step.
    e.module->gain->typedValue().set(1.5f);
    ASSERT_EQ(e.manager->count(), 1u);
    EXPECT_EQ(str(e.manager->commandAt(0)->description()), "BW");

    e.module->mode->typedValue().set(1);
    EXPECT_EQ(e.manager->count(), 2u);
    e.manager->undo();
    e.manager->undo();
    EXPECT_EQ(e.module->gain->typedValue().value(), 1.0f);
    EXPECT_EQ(e.module->mode->typedValue().value(), 2);
    // The count includes undone steps, so it stays at 2. A higher number would mean that undoing
    // had itself been recorded.
    EXPECT_EQ(e.manager->count(), 2u);
    e.manager->redo();
    EXPECT_EQ(e.module->gain->typedValue().value(), 1.5f);

    // The undone value is what the next change starts from.
    e.module->gain->typedValue().set(0.5f);
    e.manager->undo();
    EXPECT_EQ(e.module->gain->typedValue().value(), 1.5f);
}

TEST(FilterModuleUndoAdapter, AnEditIsOneStepOrNothingWhenCancelled)
{
    Editor e;
    auto* gain = e.module->gain;
    // Everything up to editFinished belongs to one edit: 1.1, 1.2 and 1.3 give one step, and
    // undoing it returns to 1, the value before the edit began.
    gain->editBegin.emit();
    for (float v : {1.1f, 1.2f, 1.3f})
        gain->typedValue().set(v);
    gain->editFinished.emit(gain);
    ASSERT_EQ(e.manager->count(), 1u);
    e.manager->undo();
    EXPECT_EQ(gain->typedValue().value(), 1.0f);

    gain->editBegin.emit();
    gain->typedValue().set(0.25f);
    gain->typedValue().set(0.5f);
    // Cancelling puts back the value from the start of the edit, 1, and not the previous 0.25.
    gain->editCancelled.emit();
    EXPECT_EQ(gain->typedValue().value(), 1.0f);
    EXPECT_FALSE(e.manager->canRedo() && e.manager->doneCount() > 0);
    // Counts only the steps in effect. The first edit was undone above, so nothing is left to undo
    // if the cancelled one added no step.
    EXPECT_EQ(e.manager->doneCount(), 0u);
}

TEST(FilterModuleUndoAdapter, FollowsTheModuleListAndImageAvailability)
{
    Editor e;
    e.module->gain->typedValue().set(1.5f);
    ASSERT_EQ(e.manager->count(), 1u);

    // The module leaves the list and goes; its step in the history must not touch freed memory.
    auto replacement = bw();
    e.app->filterModules.set({replacement});
    auto* oldGain = e.module->gain;
    // The test still holds the old module and can change it, but it is no longer in the list, so
    // no step is added.
    oldGain->typedValue().set(0.75f);
    EXPECT_EQ(e.manager->count(), 1u);
    // The pointer in oldGain must not be used after this. The undo and redo below run a step whose
    // module has left.
    e.module.reset();
    e.manager->undo();
    e.manager->redo();

    replacement->mode->typedValue().set(0);
    EXPECT_EQ(e.manager->count(), 2u);

    // Without an image, changes to a listed module are not recorded.
    e.app->imageAvailable.set(false);
    replacement->mode->typedValue().set(1);
    EXPECT_EQ(e.manager->count(), 2u);
}

TEST(FilterModuleUndoAdapter, UndoAndRedoPutBackExactValuesAsReplays)
{
    Editor e;
    auto* gain = e.module->gain;
    auto model = e.module->filterModel();
    std::vector<bool> replaying;
    // Notes for every change whether the model says it comes from the history. The vector and the
    // model are captured by reference, so both must outlive the emitted changes.
    gain->typedValue().OnValueChange.connect(
        [&](const float&) { replaying.push_back(model->replayingHistory()); });

    // Six digits of text cannot hold these: the step must still give back each value exactly.
    const float third = 1.0f / 3.0f, nearThird = std::nextafter(third, 1.0f);
    // The two values are neighbouring floats and both print as 0.333333, so a step that kept only
    // text could not tell them apart.
    gain->typedValue().set(third);
    gain->typedValue().set(nearThird);
    ASSERT_EQ(e.manager->count(), 2u) << "a change below the text's digits is still a step";
    e.manager->undo();
    EXPECT_EQ(gain->typedValue().value(), third);
    e.manager->undo();
    EXPECT_EQ(gain->typedValue().value(), 1.0f);
    e.manager->redo();
    EXPECT_EQ(gain->typedValue().value(), third);
    e.manager->redo();
    EXPECT_EQ(gain->typedValue().value(), nearThird);
    // Two changes made by the test, then two undos and two redos. The flag must already be set
    // when listeners run and be off again afterwards.
    EXPECT_EQ(replaying, (std::vector<bool>{false, false, true, true, true, true}));
    EXPECT_FALSE(model->replayingHistory());

    // Without an exact old value the command goes by the old text; the new value it takes from the
    // parameter when it is made.
    const util::WeakPtr<filtermodule::ParameterModel> owner(
        util::staticPointerCast<filtermodule::ParameterModel>(model));
    std::unique_ptr<undo::ICommand> command(
        filtermodule::createParameterCommand(gain, owner, FastString("0.5"), FastString("GAIN")));
    // The command was not given to the manager, so it is run by hand. Undo reads the text "0.5";
    // redo returns to the value the parameter had when the command was made.
    command->undo();
    EXPECT_EQ(gain->typedValue().value(), 0.5f);
    command->redo();
    EXPECT_EQ(gain->typedValue().value(), nearThird);
}

TEST(FilterModuleUndoAdapter, DescriptionTakesTheGroupLabel)
{
    // Fixed texts make the result predictable. Group, name and value are joined by tabs, and only
    // the group is turned into capitals.
    struct Param : filtermodule::Parameter<float>
    {
        Param() : Parameter(FastString("p"), filtermodule::ParameterDescription(), 0.0f) {}
        FastString displayName() const override { return FastString("Contrast"); }
        FastString valueText() const override { return FastString("+12"); }
    } p;
    EXPECT_EQ(str(commandDescription(FastString("Structure"), p)), "STRUCTURE\tContrast\t+12");
}

} // namespace

} // namespace filter_module_undo_adapter_test
