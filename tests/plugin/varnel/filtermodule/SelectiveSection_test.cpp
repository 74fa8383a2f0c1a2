/*
 * Covers the selective section's control points: resetting them, arming the add mode, duplicating
 * and deleting from the list, and grouping changes into undo steps. Points live in the module's
 * filter model, and the tests compare their number with the command count around each action. The
 * deletion question is answered by a handler that the fixture installs, so no dialog has to be
 * clicked. The overlay is fetched from the module by control name, and must share its add mode and
 * act on the list's requests.
 */
#include "EditorFixture.h"

#include "gui/SnapPanel.h"
#include "plugin/common/gui/ControlPointListWidget.h"
#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/gui/overlay/ControlPointOverlayWrapper.h"
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"

#include <gtest/gtest.h>

namespace oru::varnel {
namespace {

using plugin_common::UndoControlPointOverlay;
using test::EditorFixture;

class SelectiveSectionTest : public ::testing::Test, public EditorFixture
{
protected:
    // The confirmation handler is static and the one from answer() captures this fixture. Without
    // clearing it, a later test could call into a destroyed object.
    ~SelectiveSectionTest() override { UndoControlPointOverlay::setConfirmationForTests({}); }

    guiext::ControlPointSet& points() const { return *module->filterModel(); }
    // Expects a set without points, since the total is compared with n itself. A failed ASSERT
    // here leaves only this helper, and the calling test goes on.
    void addPoints(int n)
    {
        for (int i = 0; i < n; ++i)
            points().addControlPoint();
        ASSERT_EQ(points().numControlPoints(), n);
    }
    // Answers the deletion question and counts it.
    void answer(bool yes)
    {
        // Accepted means yes and 0 means no. Calling answer() again replaces the handler, but the
        // number of questions keeps adding up.
        UndoControlPointOverlay::setConfirmationForTests(UndoControlPointOverlay::Confirmation([this, yes](bool&) {
            ++questions;
            return yes ? int(plugin_common::MessageDialog::Accepted) : 0;
        }));
    }
    // Null when the module returns no control of the expected type, so callers assert the result
    // first.
    UndoControlPointOverlay* overlay()
    {
        auto* wrapper =
            dynamic_cast<plugin_common::ControlPointOverlayWrapper*>(module->onImageControl("ControlPointOverlay"));
        return wrapper ? wrapper->overlay().get() : nullptr;
    }

    int questions = 0;
};

TEST_F(SelectiveSectionTest, ResetOfOnePointAsksNothingAndUndoBringsItBack)
{
    addPoints(1);
    // Set to decline on purpose: if the reset did ask about a single point, the point would stay
    // and the checks below would fail.
    answer(false);
    const size_t before = commands().count();
    module->resetSelectiveAdjustments();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(points().numControlPoints(), 0);
    ASSERT_EQ(commands().count(), before + 1);
    EXPECT_EQ(lastDescription(), "SELECTIVE ADJUSTMENTS\tReset");
    commands().undo();
    EXPECT_EQ(points().numControlPoints(), 1);
    commands().redo();
    EXPECT_EQ(points().numControlPoints(), 0);
}

TEST_F(SelectiveSectionTest, ResetOfSeveralPointsAsksAndADeclineKeepsThem)
{
    addPoints(3);
    answer(false);
    const size_t before = commands().count();
    module->resetSelectiveAdjustments();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(points().numControlPoints(), 3);
    // A declined reset must leave neither a change nor a history step.
    EXPECT_EQ(commands().count(), before);

    answer(true);
    module->resetSelectiveAdjustments();
    EXPECT_EQ(points().numControlPoints(), 0);
    commands().undo();
    EXPECT_EQ(points().numControlPoints(), 3);
}

TEST_F(SelectiveSectionTest, WithoutACommandManagerTheResetStillRemovesThePoints)
{
    addPoints(1);
    // Replaces the controller's command manager with a null pointer. From here on the test looks
    // at the points only, as there is no history to consult.
    oru::test::setAsController(controller->commandManager, util::SharedPtr<undo::CommandManager>());
    module->resetSelectiveAdjustments();
    EXPECT_EQ(points().numControlPoints(), 0);
}

TEST_F(SelectiveSectionTest, TheAddButtonArmsTheModeAndEscapeReleasesIt)
{
    auto buttons = test::all<plugin_common::DeactivateOnNextClickToggleButton>(column);
    ASSERT_EQ(buttons.size(), 2u);
    plugin_common::DeactivateOnNextClickToggleButton* add = buttons[0];
    // The button needs the focus so that the Escape key sent to the viewport (code 27) reaches it.
    add->setFocus();
    add->setChecked(true);
    EXPECT_TRUE(module->addControlPointMode().value());
    viewport.keyDown(27);
    EXPECT_FALSE(add->isChecked());
    EXPECT_FALSE(module->addControlPointMode().value());
}

TEST_F(SelectiveSectionTest, TheOverlayTakesTheAddModeSetBeforeItWasMade)
{
    // Set before the overlay is first requested, so the overlay has to pick up the current value.
    // The switch to false afterwards checks that it also follows later changes.
    module->addControlPointMode().set(true);
    UndoControlPointOverlay* o = overlay();
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->isAddMode());
    module->addControlPointMode().set(false);
    EXPECT_FALSE(o->isAddMode());
}

TEST_F(SelectiveSectionTest, TheListsRequestsReachTheOverlay)
{
    UndoControlPointOverlay* o = overlay();
    ASSERT_TRUE(o);
    addPoints(2);
    // The list's requests carry no point of their own, so one is selected first. Duplicating it
    // takes the count from 2 to 3.
    points().setSelection(guiext::ControlPointSelection{points().controlPoint(0)});
    auto lists = test::all<plugin_common::ControlPointListWidget>(column);
    ASSERT_EQ(lists.size(), 1u);
    lists[0]->duplicateRequested.emit();
    EXPECT_EQ(points().numControlPoints(), 3);
    answer(true);
    // Selects a single point again, so the deletion does not depend on what the duplication left
    // selected: 3 points become 2.
    points().setSelection(guiext::ControlPointSelection{points().controlPoint(0)});
    lists[0]->deleteRequested.emit();
    EXPECT_EQ(points().numControlPoints(), 2);
}

TEST_F(SelectiveSectionTest, ACompoundPointChangeIsOneStepAndTheNextChangeStandsApart)
{
    const size_t before = commands().count();
    // Both parameter changes fall between begin and end, so they count as one step and not two.
    module->onBeginCPChanged();
    parameter<float>("globalBrightness").typedValue().set(10.0f);
    parameter<float>("globalContrast").typedValue().set(10.0f);
    module->onEndCPChanged(text::FastString());
    ASSERT_EQ(commands().count(), before + 1);
    // Kept now, because the next step replaces what lastDescription() returns.
    const std::string first = lastDescription();

    module->onBeginCPChanged();
    parameter<float>("globalBrightness").typedValue().set(20.0f);
    module->onEndCPChanged(text::FastString("SELECTIVE ADJUSTMENTS\tDelete"));
    ASSERT_EQ(commands().count(), before + 2);
    EXPECT_EQ(lastDescription(), "SELECTIVE ADJUSTMENTS\tDelete");

    // Not merged into the group although it changes the same parameter.
    parameter<float>("globalBrightness").typedValue().set(30.0f);
    EXPECT_EQ(commands().count(), before + 3);
    // The first undo goes from 30 back to 20, the second takes back the whole Delete group and
    // ends at 10. Had the last change been merged, the value would be different.
    commands().undo();
    commands().undo();
    EXPECT_FLOAT_EQ(value("globalBrightness"), 10.0f);
    // An empty description lets the group take its first command's.
    EXPECT_NE(first.find("Brightness"), std::string::npos) << first;
    EXPECT_EQ(first.find("Contrast"), std::string::npos) << first;
}

} // namespace
} // namespace oru::varnel
