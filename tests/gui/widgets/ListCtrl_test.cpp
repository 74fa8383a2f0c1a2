// List control: selection states, sorting, scrolling the current item into view, activation.

#include "gui/ListCtrl.h"

#include "StyleWithFont.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

// Records the pane's row changes separately from the list's selection and activation signals,
// since a row change need not produce a selection. The list is declared after the style and
// viewport and is therefore destroyed before them.
struct ListCtrlTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    styledtest::StyleWithFont style;
    testkit::FakeViewport viewport{GuiVec2(400, 400)};
    ListCtrl list{true, "ListCtrl", "ToolbarButton"};
    std::vector<std::int64_t> rows;
    std::vector<std::string> selections, activations;

    ListCtrlTest()
    {
        // One pixel on each side; the geometry expected by the scrolling and painting tests
        // depends on it.
        for (const char* m : {"MarginLeft", "MarginRight", "MarginTop", "MarginBottom"})
            style.metrics[std::string("ListCtrl/") + m] = 1;
        viewport.setStyle(&style);
        list.pane()->OnCurrentRowChanged.connect([this](std::int64_t r) { rows.push_back(r); });
        list.OnSelectionChanged.connect([this](const ListItem& i) { selections.push_back(i.text.toStdString()); });
        list.OnItemActivated.connect([this](const ListItem& i) { activations.push_back(i.text.toStdString()); });
    }
    ~ListCtrlTest() override
    {
        // The list is a fixture member attached by address, so it is taken out of the viewport's
        // tree before members are destroyed. Tests that never attach it have no parent to remove
        // it from.
        if (list.parent())
            list.parent()->removeChild(&list);
    }
    void add(std::initializer_list<const char*> texts)
    {
        for (const char* t : texts)
            list.addItem(t, {});
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& i : list.items())
            out.push_back(i.text.toStdString());
        return out;
    }
    // Returns the style state of each item in list order, which shows both the selected item and
    // that the previous one was reset.
    std::vector<std::string> states() const
    {
        std::vector<std::string> out;
        for (const auto& i : list.items())
            out.push_back(i.state.toStdString());
        return out;
    }
};

TEST_F(ListCtrlTest, theFirstItemBecomesTheSelection)
{
    add({"one", "two", "three"});
    // One row change for three additions: later items do not disturb the current row.
    EXPECT_EQ(rows, std::vector<std::int64_t>{0});
    EXPECT_EQ(selections, std::vector<std::string>{"one"});
    EXPECT_EQ(states(), (std::vector<std::string>{"activated", "normal", "normal"}));

    list.pane()->setCurrentRow(2);
    EXPECT_EQ(states(), (std::vector<std::string>{"normal", "normal", "activated"}));
    EXPECT_EQ(list.selectedIndex(), 2u);
    // Clearing drops the current row without a selection.
    list.clear();
    EXPECT_EQ(rows.back(), -1);
    // The two entries are "one" and "three"; clearing reports row -1 but adds no selection.
    EXPECT_EQ(selections.size(), 2u);
    EXPECT_EQ(list.selectedIndex(), ListCtrl::NoSelection);
}

TEST_F(ListCtrlTest, sortingKeepsTheCurrentIndex)
{
    add({"b", "a", "B"});
    list.sort();
    // The order is by byte value and case-sensitive: 'B' (66) precedes 'a' (97) and 'b' (98).
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "a", "b"}));
    // Row 0 stays current, so the item now there is selected and reported.
    EXPECT_EQ(list.pane()->currentRow(), 0);
    EXPECT_EQ(selections.back(), "B");
    EXPECT_EQ(states(), (std::vector<std::string>{"activated", "normal", "normal"}));

    // Bytes from 0x80 up come first; a prefix before its longer text; equal texts keep their order.
    list.clear();
    ListItem first("same", {}), second("same", {});
    // Each item carries its own address as a tag, since the two equal texts could not otherwise be
    // told apart after sorting. Index 2 must hold the one added first.
    first.userData = &first;
    second.userData = &second;
    list.addItem("zeta", {});
    list.addItem(first);
    list.addItem("\xc3\xa9t\xc3\xa9", {});
    list.addItem(second);
    list.addItem("sam", {});
    list.sort();
    EXPECT_EQ(texts(), (std::vector<std::string>{"\xc3\xa9t\xc3\xa9", "sam", "same", "same", "zeta"}));
    EXPECT_EQ(list.items()[2].userData, &first);
    EXPECT_EQ(list.items()[3].userData, &second);
}

TEST_F(ListCtrlTest, focusOnThePaneMarksTheSelection)
{
    viewport.root()->addChild(&list);
    list.setGeometry(GuiRect(0, 0, 100, 100));
    add({"one", "two"});
    EXPECT_EQ(list.items()[0].state, "activated");
    list.setFocus(); // handed on to the pane
    EXPECT_EQ(viewport.focusWidget(), list.pane());
    // Focus adds a suffix to the selected item's state, and losing it restores the plain
    // "activated".
    EXPECT_EQ(list.items()[0].state, "activated.focused");
    Widget other(true, true);
    viewport.root()->addChild(&other);
    other.resize(10, 10);
    other.setFocus();
    EXPECT_EQ(list.items()[0].state, "activated");
    // This widget is a local that ends before the fixture, so it is detached while still alive.
    viewport.root()->removeChild(&other);
}

TEST_F(ListCtrlTest, theCurrentItemIsScrolledIntoView)
{
    viewport.root()->addChild(&list);
    list.setGeometry(GuiRect(0, 0, 100, 62)); // margins 1: a 60-pixel view, three rows
    for (int i = 0; i < 10; ++i)
        list.addItem(text::FastString(std::string(1, char('a' + i))), {});
    // Ten rows of 20 pixels need 200, far more than the 60 available.
    ASSERT_TRUE(list.isVerticalBarShown());
    EXPECT_EQ(list.margins(), (Margins{1, 1, 1, 1}));
    list.pane()->setCurrentRow(7); // rows 7 is 140-160: scrolled so its bottom is the view's bottom
    // The smallest scroll that shows the row: its bottom at 160 less the 60-pixel view gives 100.
    // Row 6 at 120-140 then lies inside 100-160 and moves nothing, while row 2 at 40-60 lies above
    // and scrolls to its top, 40.
    EXPECT_EQ(list.scrollPosition().y, 100);
    list.pane()->setCurrentRow(6); // already in view
    EXPECT_EQ(list.scrollPosition().y, 100);
    list.pane()->setCurrentRow(2); // above: its top becomes the view's top
    EXPECT_EQ(list.scrollPosition().y, 40);

    // Must exist before the call below so that the failed check is recorded. With ten items, index
    // 10 is the first invalid one; it is reported once and the scroll position stays at 40.
    test::AssertionRecorder asserts;
    list.ensureVisible(10);
    EXPECT_EQ(asserts.countOf("\"index < m_items.size()\""), 1u);
    EXPECT_EQ(list.scrollPosition().y, 40);
}

TEST_F(ListCtrlTest, doubleClicksActivateItemsAndTheBackgroundIsDrawn)
{
    viewport.root()->addChild(&list);
    list.setGeometry(GuiRect(0, 0, 100, 100));
    add({"one", "two"});
    // Row 0 covers y 1 to 21 and row 1 covers 21 to 41, so y 31 is the middle of "two".
    viewport.mouseDown(GuiVec2(20, 31));
    viewport.mouseUp(GuiVec2(20, 31));
    // The last argument is the click count. The first press and release must not activate
    // anything, which is why exactly one activation is expected.
    viewport.mouseDown(GuiVec2(20, 31), ButtonLeft, 2);
    viewport.mouseUp(GuiVec2(20, 31));
    EXPECT_EQ(selections.back(), "two");
    EXPECT_EQ(activations, std::vector<std::string>{"two"});

    testkit::RecordingCanvas canvas;
    viewport.paint(canvas);
    const auto parts = canvas.opsStartingWith("drawPart");
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(parts.size(), 3u);
    // Painting goes from back to front: the background fills the full geometry, margins included,
    // then the rows follow in index order, inset by one pixel at left and right.
    EXPECT_EQ(parts[0], "drawPart ListCtrl normal 0,0,100,100");
    EXPECT_EQ(parts[1], "drawPart ToolbarButton normal 1,1,99,21");
    EXPECT_EQ(parts[2], "drawPart ToolbarButton activated 1,21,99,41");
}

} // namespace
