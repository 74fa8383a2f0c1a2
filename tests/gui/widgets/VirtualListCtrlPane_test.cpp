// Virtual list pane: current row bookkeeping, clicks, keys, visible rows and size hint.

#include "gui/VirtualListCtrlPane.h"

#include "StyleWithFont.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

struct VirtualListPaneTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    styledtest::StyleWithFont style;
    testkit::FakeViewport viewport{GuiVec2(400, 300)};
    VirtualListCtrlPane pane{true, "ListCtrl", "Row"};
    std::vector<std::string> rows{"alpha", "b", "gamma ray", "d", "e", "f"};
    std::vector<std::int64_t> changes, activations;

    VirtualListPaneTest()
    {
        viewport.setStyle(&style);
        pane.setRowProvider([this](std::uint64_t i) {
            ListItem item(text::FastString(rows[i]), {});
            item.state = i == 1 ? "activated" : "normal";
            return item;
        });
        pane.OnCurrentRowChanged.connect([this](std::int64_t r) { changes.push_back(r); });
        pane.OnRowActivated.connect([this](std::int64_t r) { activations.push_back(r); });
    }
};

TEST_F(VirtualListPaneTest, rowCountKeepsTheCurrentRowInside)
{
    pane.setRowCount(3);
    EXPECT_EQ(changes, std::vector<std::int64_t>{0}); // the first rows make row 0 current
    pane.setRowCount(5);
    pane.setCurrentRow(4);
    pane.setRowCount(3);
    EXPECT_EQ(pane.currentRow(), 2);
    pane.setRowCount(0);
    EXPECT_EQ(pane.currentRow(), -1);
    EXPECT_EQ(changes, (std::vector<std::int64_t>{0, 4, 2, -1}));
    // No current row and nothing to hold: no news.
    pane.setRowCount(0);
    EXPECT_EQ(changes.size(), 4u);
    // setCurrentRow stores anything and only reports changes.
    pane.setCurrentRow(9);
    pane.setCurrentRow(9);
    EXPECT_EQ(changes.back(), 9);
    EXPECT_EQ(changes.size(), 5u);
}

TEST_F(VirtualListPaneTest, clicksChooseAndDoubleClicksActivate)
{
    viewport.root()->addChild(&pane);
    pane.setGeometry(GuiRect(0, 0, 200, 200));
    pane.setRowCount(3);
    changes.clear();

    // A double click on row 1 while row 0 is current: the first press chooses, the second activates.
    viewport.mouseDown(GuiVec2(10, 25));
    viewport.mouseUp(GuiVec2(10, 25));
    viewport.mouseDown(GuiVec2(10, 25), ButtonLeft, 2);
    viewport.mouseUp(GuiVec2(10, 25));
    EXPECT_EQ(changes, std::vector<std::int64_t>{1});
    EXPECT_EQ(activations, std::vector<std::int64_t>{1});
    EXPECT_EQ(viewport.focusWidget(), &pane);

    // Below the last row: handled, nothing changes. The right button is left to the parent.
    MouseButtonEvent below(GuiVec2(10, 70), ButtonLeft, 1);
    EXPECT_TRUE(pane.mouseDown(below));
    MouseButtonEvent twiceBelow(GuiVec2(10, 70), ButtonLeft, 2);
    EXPECT_TRUE(pane.mouseDown(twiceBelow));
    MouseButtonEvent right(GuiVec2(10, 5), ButtonRight, 1);
    EXPECT_FALSE(pane.mouseDown(right));
    EXPECT_EQ(pane.currentRow(), 1);
    EXPECT_EQ(activations.size(), 1u);
    viewport.root()->removeChild(&pane);
}

TEST_F(VirtualListPaneTest, keysMoveWithinTheList)
{
    Widget frame(false, false);
    viewport.root()->addChild(&frame);
    frame.resize(100, 65); // three rows per page
    frame.addChild(&pane);
    pane.setRowCount(6);
    struct Step
    {
        std::int32_t key;
        std::int64_t row;
    };
    const Step steps[] = {{40, 1}, {34, 4}, {34, 5}, {40, 5}, {33, 2}, {33, 0}, {38, 0},
                          {35, 5}, {36, 0}, {38, 0}, {40, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        EXPECT_TRUE(pane.handleKey(s.key));
        EXPECT_EQ(pane.currentRow(), s.row);
    }
    EXPECT_TRUE(pane.handleKey(13));
    EXPECT_EQ(activations, std::vector<std::int64_t>{1});
    EXPECT_FALSE(pane.handleKey(65));

    // Without a valid current row the keys are swallowed and move nothing.
    pane.setCurrentRow(-1);
    EXPECT_TRUE(pane.handleKey(40));
    EXPECT_TRUE(pane.handleKey(13));
    EXPECT_EQ(pane.currentRow(), -1);
    EXPECT_EQ(activations.size(), 1u);
    frame.removeChild(&pane);
    viewport.root()->removeChild(&frame);
}

TEST_F(VirtualListPaneTest, paintsOnlyTheRowsInSightWithTheirStates)
{
    // A 50-pixel window onto the pane, scrolled down by 30.
    Widget window(false, false);
    viewport.root()->addChild(&window);
    window.setGeometry(GuiRect(0, 0, 100, 50));
    window.addChild(&pane);
    pane.setGeometry(GuiRect(0, -30, 100, 120));
    pane.setRowCount(6);
    testkit::RecordingCanvas canvas;
    viewport.paint(canvas);
    // Visible 30..80: rows 1 to 4.
    EXPECT_EQ(canvas.opsStartingWith("drawPart Row"),
              (std::vector<std::string>{"drawPart Row activated 0,-10,100,10", "drawPart Row normal 0,10,100,30",
                                        "drawPart Row normal 0,30,100,50", "drawPart Row normal 0,50,100,70"}));
    window.removeChild(&pane);
    viewport.root()->removeChild(&window);
}

TEST_F(VirtualListPaneTest, sizeHintMeasuresTheWidestRow)
{
    pane.setAutoSize(true);
    pane.resize(33, 44);
    pane.setRowCount(3);
    EXPECT_EQ(pane.size(), GuiVec2(33, 44)); // no font yet: the current size
    viewport.root()->addChild(&pane);
    // The fake font advances 10 per character, 4 for "i": "gamma ray" is 90.
    EXPECT_EQ(pane.size(), GuiVec2(90, 60));
    EXPECT_EQ(style.fontsAsked.back(), "Default");
    viewport.root()->removeChild(&pane);
}

} // namespace
