/*
 * Tests the list that shows one row for each ungrouped control point and one for each group.
 * Changes go into a ControlPointSet and the rows must follow; clicks go into the list and must
 * come out as selection, parameter values or undo steps. Mouse modifiers are not passed along with
 * a click but read from the viewport's latest input. Keyboard shortcuts only emit request signals,
 * which leaves the work to whoever listens.
 */
#include "plugin/common/gui/ControlPointListWidget.h"

#include "gui/Button.h"
#include "gui/Checkbox.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "guiext/zonepin/FakeControlPointFilter.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "support/TestLogWriter.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::plugin_common {

namespace control_point_list_widget_test {
namespace test = oru::test;
namespace {

using guiext::ControlPointPtr;
using guiext::ControlPointSelection;
using gui::GuiVec2;
using text::FastString;

// Builds the list on a real point set over a fake filter. Controller and command manager are
// installed before the list exists, and the style is set before the list joins the viewport.
struct ControlPointListTest : ::testing::Test
{
    ControlPointListTest()
    {
        ApplicationController::setInstance(controller);
        oru::test::setAsController(controller->commandManager, history);
        filter = util::makeShared<test::FakeControlPointFilter>(8);
        // The parameters the rows rely on: diameter gives the size text, activated the effect box
        // and inking the selection box. The range of diameter reaches below zero, which lets a
        // test feed it a slightly negative size.
        filter->declare("center", 2, 0.5f, 0.0f, 1.0f);
        filter->declare("diameter", 1, 0.125f, -1.0f, 1.0f);
        filter->declare("activated", 1, 1.0f, 0.0f, 1.0f);
        filter->declare("inking", 1, 0.0f, 0.0f, 1.0f);
        set = util::makeShared<guiext::ControlPointSet>(filter);
        vp.setStyle(&style);
        list = new ControlPointListWidget(set);
        list->setSectionName(FastString("Selective Adjustments"));
        vp.root()->addChild(list);
    }
    ~ControlPointListTest() override
    {
        // The list goes first, while set, viewport and history still exist; the undo steps are
        // dropped after it.
        delete list;
        history->clear();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> r;
        for (const auto& item : list->items())
            r.push_back(item->name().toStdString());
        return r;
    }
    void clickName(int row, int modifiers)
    {
        // The list reads the modifiers of the viewport's latest input.
        vp.mouseMove(GuiVec2(1, 1), modifiers);
        // The row number is turned into a point here, so a row index always means the current
        // order of the list, also after removals.
        list->nameClicked(list->items()[std::size_t(row)]->controlPoint());
    }
    std::vector<ControlPointPtr> addPoints(int n)
    {
        std::vector<ControlPointPtr> r;
        for (int i = 0; i < n; ++i)
            r.push_back(set->addControlPoint());
        return r;
    }

    util::SharedPtr<test::NullController> controller{new test::NullController};
    util::SharedPtr<undo::CommandManager> history{new undo::CommandManager};
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport vp{GuiVec2(400, 600)};
    util::SharedPtr<test::FakeControlPointFilter> filter;
    util::SharedPtr<guiext::ControlPointSet> set;
    ControlPointListWidget* list = nullptr;
};

TEST_F(ControlPointListTest, OneRowPerUngroupedPointOrGroupWithItsSize)
{
    auto p = addPoints(5);
    // Points 2 to 4 share one row, represented by p[1]. The row after it is still called Control
    // Point 5, because numbers count points and not rows.
    set->group(p[1], ControlPointSelection{p[1], p[2], p[3]});
    EXPECT_EQ(names(), (std::vector<std::string>{"Control Point 1", "Group 1", "Control Point 5"}));
    EXPECT_EQ(list->items()[1]->controlPoint(), p[1]);

    // Sizes are shown as whole percentages: 12.5 rounds up to 13, and -0.4 becomes a plain 0% with
    // no minus sign.
    const struct
    {
        float diameter;
        const char* text;
    } sizes[] = {{0.125f, "13%"}, {-0.004f, "0%"}, {1.0f, "100%"}};
    for (const auto& c : sizes) {
        p[0]->setParam(FastString("diameter"), c.diameter);
        EXPECT_EQ(list->items()[0]->sizeText().toStdString(), c.text);
    }
}

TEST_F(ControlPointListTest, EveryAddedPointGetsARowInTheListWithoutAFailedCheck)
{
    test::TestLogWriter log;
    // Checked after each single addition, so that a row left outside the layout shows up at the
    // step that caused it.
    for (int n = 1; n <= 3; ++n) {
        addPoints(1);
        ASSERT_EQ(list->items().size(), std::size_t(n));
        for (const auto& item : list->items())
            EXPECT_EQ(item->parent(), list->rowLayout()) << item->name().toStdString();
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"Control Point 1", "Control Point 2", "Control Point 3"}));
    // Each new row joins the layout once, never taken out of a layout it is not in.
    EXPECT_EQ(log.countContaining("w->_parent == this"), 0u);
}

TEST_F(ControlPointListTest, RemovingAPointRenamesTheRowsAfterIt)
{
    auto p = addPoints(5);
    set->group(p[0], ControlPointSelection{p[0], p[1], p[2]});
    // Point numbers count every point, group members included.
    EXPECT_EQ(names(), (std::vector<std::string>{"Group 1", "Control Point 4", "Control Point 5"}));
    // A group member without a row of its own: the later rows still take their new numbers.
    set->removeControlPoint(p[1]);
    EXPECT_EQ(names(), (std::vector<std::string>{"Group 1", "Control Point 3", "Control Point 4"}));
    // Emptying the set takes away the group's remaining members as well as the single points. With
    // no rows left, the header icons and the delete and group buttons have nothing to act on and
    // must be disabled.
    set->removeControlPoint(p[0]);
    set->removeControlPoint(p[2]);
    set->removeControlPoint(p[3]);
    set->removeControlPoint(p[4]);
    EXPECT_TRUE(list->items().empty());
    EXPECT_FALSE(list->iconGroup()->effectIcon()->isEnabled());
    EXPECT_FALSE(list->iconGroup()->selectionIcon()->isEnabled());
    EXPECT_FALSE(list->buttonGroup()->deleteButton()->isEnabled());
    EXPECT_FALSE(list->buttonGroup()->groupButton()->isEnabled());
}

TEST_F(ControlPointListTest, NameClicksSelectWithShiftRangesAndControlToggles)
{
    auto p = addPoints(6);
    // With no anchor yet, a Shift-click selects just its own row and makes it the anchor.
    clickName(1, gui::ModShift);
    EXPECT_EQ(set->selection(), ControlPointSelection{p[1]});
    EXPECT_EQ(list->anchorItem()->controlPoint(), p[1]);
    // The range runs from the anchor in row 1 to row 4, both ends included. The next Shift-click
    // starts from the same anchor in the other direction and replaces the old range, so rows 2 to
    // 4 drop out.
    clickName(4, gui::ModShift);
    EXPECT_EQ(set->selection(), (ControlPointSelection{p[1], p[2], p[3], p[4]}));
    clickName(0, gui::ModShift);
    EXPECT_EQ(set->selection(), (ControlPointSelection{p[0], p[1]}));

    // Adding a row with Ctrl leaves the anchor in row 1; clicking the same row with Ctrl once more
    // moves the anchor to row 3.
    clickName(3, gui::ModCtrl);
    EXPECT_EQ(set->selection(), (ControlPointSelection{p[0], p[1], p[3]}));
    EXPECT_EQ(list->anchorItem()->controlPoint(), p[1]);
    clickName(3, gui::ModCtrl);
    EXPECT_EQ(list->anchorItem()->controlPoint(), p[3]);

    // A plain click replaces the whole selection. One point can be deleted but is not enough to
    // form a group.
    clickName(5, 0);
    EXPECT_EQ(set->selection(), ControlPointSelection{p[5]});
    EXPECT_TRUE(list->buttonGroup()->deleteButton()->isEnabled());
    EXPECT_FALSE(list->buttonGroup()->groupButton()->isEnabled());
}

TEST_F(ControlPointListTest, ARemovedAnchorIsForgotten)
{
    auto p = addPoints(4);
    clickName(1, 0);
    set->removeControlPoint(p[1]);
    EXPECT_FALSE(list->anchorItem());
    // Without an anchor a Shift-click selects only its own row, not everything to the end.
    clickName(1, gui::ModShift);
    EXPECT_EQ(set->selection(), ControlPointSelection{p[2]});
}

TEST_F(ControlPointListTest, EffectSwitchesAreUndoableSteps)
{
    auto p = addPoints(3);
    list->effectClicked(p[1], false);
    ASSERT_EQ(history->count(), 1u);
    // The section name is put in capitals and separated from the action by a tab. The point
    // appears under its list name, number 2 for p[1].
    EXPECT_EQ(history->commandAt(0)->description().toStdString(),
              "SELECTIVE ADJUSTMENTS\tDeactivate Control Point 2");
    EXPECT_FALSE(list->items()[1]->isEffectChecked());

    // One row is off, so the switch turns all of them on; only when all are on does the next call
    // turn them off. Either way three rows make a single undo step.
    list->switchAllEffects();
    ASSERT_EQ(history->count(), 2u);
    EXPECT_EQ(history->commandAt(1)->description().toStdString(),
              "SELECTIVE ADJUSTMENTS\tActivated all Control Points");
    for (const auto& cp : p)
        EXPECT_EQ(cp->getParam(FastString("activated")), 1.0f);
    list->switchAllEffects();
    EXPECT_EQ(history->commandAt(2)->description().toStdString(),
              "SELECTIVE ADJUSTMENTS\tDeactivated all Control Points");

    // Undoing the whole-list step undoes the rows last first: the first row's point ends selected.
    history->undo();
    EXPECT_EQ(set->selection(), ControlPointSelection{p[0]});
    // Undo took back the last switch-off, so the activated values are 1 again and the box of the
    // last row shows it.
    EXPECT_TRUE(list->items()[2]->isEffectChecked());
}

TEST_F(ControlPointListTest, SelectionBoxesWriteInkingWithoutHistory)
{
    auto p = addPoints(2);
    // The first call sets inking to 1 on both points and the second sets it back to 0. These boxes
    // are a viewing aid as far as undo is concerned: two calls leave the history empty.
    list->toggleAllSelections();
    EXPECT_EQ(p[0]->getParam(FastString("inking")), 1.0f);
    EXPECT_EQ(p[1]->getParam(FastString("inking")), 1.0f);
    list->toggleAllSelections();
    EXPECT_EQ(p[1]->getParam(FastString("inking")), 0.0f);
    EXPECT_EQ(history->count(), 0u);
}

TEST_F(ControlPointListTest, KeysOnlyRequest)
{
    std::string requests;
    list->deleteRequested.connect([&] { requests += "delete "; });
    list->duplicateRequested.connect([&] { requests += "duplicate "; });
    list->groupRequested.connect([&] { requests += "group "; });
    list->ungroupRequested.connect([&] { requests += "ungroup "; });
    // The first five entries produce the five requests in table order. Modifiers must fit: key 71
    // asks to group with Ctrl and to ungroup with Ctrl and Shift, but adding Alt to Ctrl leaves it
    // unhandled, as does key 68 without Ctrl.
    const struct
    {
        int key;
        std::uint32_t mods;
        bool handled;
    } keys[] = {{8, gui::ModAlt, true},  {46, 0, true},  {68, gui::ModCtrl, true}, {71, gui::ModCtrl, true},
                {71, gui::ModCtrl | gui::ModShift, true}, {71, gui::ModCtrl | gui::ModAlt, false}, {68, 0, false}};
    for (const auto& k : keys) {
        gui::KeyEvent e(k.key, k.mods);
        EXPECT_EQ(list->keyDown(e), k.handled) << k.key;
    }
    // Compared after the loop, so an unhandled key that still emitted something would show up as
    // an extra word.
    EXPECT_EQ(requests, "delete delete duplicate group ungroup ");
}

} // namespace
} // namespace control_point_list_widget_test

} // namespace oru::plugin_common
