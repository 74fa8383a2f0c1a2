/*
 * Runs edits through the undoable overlay and checks what reaches the history: how many entries,
 * their text, and what undo and redo restore. Edits arrive either as viewport mouse events or as
 * direct calls on the overlay. Consecutive changes of the same kind merge into one entry until the
 * edit is finished, by finishEdit() in the direct tests. Selection is part of what is restored,
 * and deleting several points passes through a replaceable confirmation first.
 */
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"

#include "gui/Pusher.h"
#include "guiext/zonepin/ControlPointSliders.h"
#include "plugin/common/gui/overlay/UndoOverlayFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

TEST_F(UndoOverlayTest, ASliderDragIsOneHistoryEntry)
{
    ControlPointPtr p = addAt(0.5, 0.5);
    // Set directly on the point, which leaves no history entry, so the count of 1 further down is
    // the drag alone.
    p->setParam(FastString("brightness"), 10.0f);
    set->selectOnly(p);
    guiext::ControlPointWidget* w = overlay->widgetOf(p);
    ASSERT_TRUE(w);
    auto* slider = dynamic_cast<guiext::ControlPointSlider*>(w->sliderWidgets()[1]);
    ASSERT_TRUE(slider);
    ASSERT_EQ(slider->parameter().declaration.name, FastString("brightness"));

    // Drag the thumb: press, drag through 20 and 30 to 40, release.
    gui::Widget* thumb = slider->thumb();
    const GuiVec2 start = thumb->mapToGlobal(thumb->size() * 0.5);
    // Distance per unit of brightness, from the track positions of -100 and 100. The thumb starts
    // at 10, so the move to 40 travels 30 units.
    const double perUnit = (slider->trackPosition(100) - slider->trackPosition(-100)) / 200.0;
    vp.mouseDown(start, gui::ButtonLeft, 1, gui::ModLeftButton);
    for (double v : {20.0, 30.0, 40.0})
        vp.mouseMove(start + GuiVec2((v - 10.0) * perUnit, 0.0), gui::ModLeftButton);
    vp.mouseUp(start + GuiVec2(30.0 * perUnit, 0.0), gui::ButtonLeft, 0);

    EXPECT_NEAR(p->getParam(FastString("brightness")), 40.0f, 0.6f);
    ASSERT_EQ(history->count(), 1u);
    EXPECT_EQ(entry(0), "SELECTIVE ADJUSTMENTS\tControl Point 1 Brightness\t40%");

    // The selection is emptied so that finding p selected again shows that undo restored it. One
    // undo goes back to 10, past the steps at 20 and 30.
    set->setSelection(ControlPointSelection());
    history->undo();
    EXPECT_FLOAT_EQ(p->getParam(FastString("brightness")), 10.0f);
    EXPECT_EQ(set->selection(), ControlPointSelection{p});
    history->redo();
    EXPECT_NEAR(p->getParam(FastString("brightness")), 40.0f, 0.6f);
}

TEST_F(UndoOverlayTest, ValueCommandsMergeUntilTheEditFinishesAndSkipNoOps)
{
    ControlPointPtr p = addAt(0.5, 0.5);
    set->selectOnly(p);
    overlay->setSelectedValue(FastString("brightness"), 20.0f);
    overlay->setSelectedValue(FastString("brightness"), 30.0f);
    EXPECT_EQ(history->count(), 1u);
    // finishEdit() ends the merging. Without it 50 would join the first entry; the second call
    // matters likewise, as a repeated 50 could otherwise hide in an open entry.
    overlay->finishEdit();
    overlay->setSelectedValue(FastString("brightness"), 50.0f);
    EXPECT_EQ(history->count(), 2u);
    EXPECT_EQ(entry(1), "SELECTIVE ADJUSTMENTS\tControl Point 1 Brightness\t50%");
    overlay->finishEdit();
    overlay->setSelectedValue(FastString("brightness"), 50.0f);
    EXPECT_EQ(history->count(), 2u);
    history->undo();
    EXPECT_FLOAT_EQ(p->getParam(FastString("brightness")), 30.0f);
}

TEST_F(UndoOverlayTest, MovesMergeAndNameThePoints)
{
    ControlPointPtr p = addAt(0.5, 0.5);
    // Both moves share one entry, and undoing it returns to 0.5, the place before the first.
    overlay->setCenters({p}, {GuiVec2(0.6, 0.5)});
    overlay->setCenters({p}, {GuiVec2(0.7, 0.5)});
    ASSERT_EQ(history->count(), 1u);
    EXPECT_EQ(entry(0), "SELECTIVE ADJUSTMENTS\tControl Point 1 Move");
    history->undo();
    EXPECT_NEAR(p->getPosition().x, 0.5, 1e-6);
    // Where it already is, within 1e-7: nothing recorded.
    overlay->finishEdit();
    overlay->setCenters({p}, {GuiVec2(0.5 + 5e-8, 0.5)});
    EXPECT_EQ(history->count(), 1u);
}

TEST_F(UndoOverlayTest, DeletingSeveralPointsAsksFirst)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    int asked = 0;
    int answer = 2;
    bool tick = false;
    // Answer 1 goes ahead and 2 cancels. The callback is set for the whole class and refers to
    // locals of this test, so it must not stay installed; the fixture's destructor replaces it.
    UndoControlPointOverlay::setConfirmationForTests(UndoControlPointOverlay::Confirmation([&](bool& doNotShow) {
        ++asked;
        doNotShow = tick;
        return answer;
    }));
    std::vector<std::string> finished;
    int started = 0;
    overlay->deleteStarted.connect([&] { ++started; });
    overlay->deleteFinished.connect([&](const FastString& d) { finished.push_back(d.toStdString()); });

    set->setSelection(ControlPointSelection{a, b});
    // A cancelled delete still emits both signals, with an empty description in place of the entry
    // text.
    overlay->deleteSelection();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(set->numControlPoints(), 2);
    EXPECT_EQ(finished, std::vector<std::string>{""});

    answer = 1;
    overlay->deleteSelection();
    EXPECT_EQ(set->numControlPoints(), 0);
    EXPECT_EQ(finished.back(), "SELECTIVE ADJUSTMENTS\tDelete Control Points 1, 2");
    EXPECT_EQ(started, 2);

    // Undo brings both back with their ids and selects them; redo deletes them again.
    history->undo();
    ASSERT_EQ(set->numControlPoints(), 2);
    // Comparing with a checks that the same point object comes back, not a new one with equal
    // values.
    EXPECT_EQ(set->controlPoint(0), a);
    EXPECT_EQ(set->selection(), (ControlPointSelection{a, b}));
    history->redo();
    EXPECT_EQ(set->numControlPoints(), 0);
}

TEST_F(UndoOverlayTest, DeletingOnePointAsksNothing)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    addAt(0.5, 0.5);
    int asked = 0;
    UndoControlPointOverlay::setConfirmationForTests(UndoControlPointOverlay::Confirmation([&](bool&) {
        ++asked;
        return 1;
    }));
    set->selectOnly(a);
    overlay->deleteSelection();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(set->numControlPoints(), 1);
    // Unless the caller wants the question anyway.
    set->selectOnly(set->controlPoint(0));
    overlay->deleteControlPointsAsking(set->selection(), true);
    EXPECT_EQ(asked, 1);
}

TEST_F(UndoOverlayTest, AClickInAddModeIsOneUndoableAdd)
{
    // The controller's flag switches the overlay into add mode. One click uses it up and clears
    // the flag, the mode and the cross hair.
    controller->placeControlPointMode = true;
    EXPECT_TRUE(overlay->isAddMode());
    // The loupe marks the spot while the overlay waits for the click.
    EXPECT_TRUE(controller->crossHairVisible.get());
    vp.mouseDown(GuiVec2(400, 300));
    vp.mouseUp(GuiVec2(400, 300));
    ASSERT_EQ(set->numControlPoints(), 1);
    EXPECT_FALSE(controller->placeControlPointMode.get());
    EXPECT_FALSE(overlay->isAddMode());
    EXPECT_FALSE(controller->crossHairVisible.get());
    ASSERT_EQ(history->count(), 1u);
    EXPECT_EQ(entry(0), "SELECTIVE ADJUSTMENTS\tAdd Control Point 1");
    // Undo also takes the new point out of the selection, and redo selects it again.
    history->undo();
    EXPECT_EQ(set->numControlPoints(), 0);
    EXPECT_TRUE(set->selection().empty());
    history->redo();
    EXPECT_EQ(set->numControlPoints(), 1);
    EXPECT_EQ(set->selection().size(), 1u);
}

TEST_F(UndoOverlayTest, TheCrossHairShowsWhileAPointIsDragged)
{
    ControlPointPtr p = addAt(0.25, 0.5);
    // Taken before the press, since the knob moves with the drag and the offsets below count from
    // where it began.
    const GuiVec2 knob = overlay->widgetOf(p)->knobCenter();
    vp.mouseDown(knob, gui::ButtonLeft, 1, gui::ModLeftButton);
    vp.mouseMove(knob + GuiVec2(20, 10), gui::ModLeftButton);
    vp.mouseMove(knob + GuiVec2(40, 20), gui::ModLeftButton);
    EXPECT_TRUE(controller->crossHairVisible.get());
    vp.mouseUp(knob + GuiVec2(40, 20), gui::ButtonLeft, 0);
    EXPECT_FALSE(controller->crossHairVisible.get());
    EXPECT_EQ(entry(0), "SELECTIVE ADJUSTMENTS\tControl Point 1 Move");
}

TEST_F(UndoOverlayTest, GroupAndDuplicateEntries)
{
    ControlPointPtr a = addAt(0.25, 0.5);
    ControlPointPtr b = addAt(0.5, 0.5);
    set->setSelection(ControlPointSelection{a, b});
    set->setActiveControlPoint(a);
    // The points stay selected through grouping and ungrouping, so duplicating names 1 and 2
    // again. Undoing that removes the copies and selects the originals.
    overlay->groupSelection();
    overlay->ungroupSelection();
    overlay->duplicateSelection();
    ASSERT_EQ(history->count(), 3u);
    EXPECT_EQ(entry(0), "SELECTIVE ADJUSTMENTS\tGroup Control Points 1, 2");
    EXPECT_EQ(entry(1), "SELECTIVE ADJUSTMENTS\tUngroup Group 1");
    EXPECT_EQ(entry(2), "SELECTIVE ADJUSTMENTS\tDuplicate Control Points 1, 2");
    history->undo();
    EXPECT_EQ(set->numControlPoints(), 2);
    EXPECT_EQ(set->selection(), (ControlPointSelection{a, b}));
}

} // namespace
} // namespace oru::plugin_common
