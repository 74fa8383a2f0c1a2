/*
 * Checks a list of fixed-size cells through layout, keyboard selection and selection signals. The
 * fixture fills the list with probe items that count how often they are deselected, then resizes
 * it, after which cell positions are read back. Keys are passed straight to the list's handler,
 * and signal handlers append to local vectors, so order and repeats of emissions are checked as
 * well as the final index. An index of -1 stands for no selection throughout.
 */
#include "plugin/common/gui/ListView.h"

#include "gui/Event.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

struct Cell : ListViewItem
{
    gui::Widget* widget() override { return &cell; }
    void deselect() override { ++deselected; }
    gui::Widget cell{false, true};
    int deselected = 0;
};

struct ListViewTest : ::testing::Test
{
    void fill(int count, double w, double h)
    {
        // The returned index must equal the insertion order, because the tests use one number for
        // both the list index and the position in cells.
        for (int i = 0; i < count; ++i) {
            cells.emplace_back(new Cell);
            EXPECT_EQ(view->addItem(cells.back()), i);
        }
        view->resize(w, h);
    }
    // Expects the key to be consumed even when the selection stays put; a key the list should
    // refuse has to be sent directly.
    void key(int code, unsigned modifiers = 0)
    {
        gui::KeyEvent e(code, modifiers);
        EXPECT_TRUE(view->keyDown(e));
    }
    gui::GuiVec2 at(int i) const { return cells[std::size_t(i)]->cell.position(); }

    std::unique_ptr<ListView> view{new ListView(true, true, 50, 40, 0)};
    std::vector<util::SharedPtr<Cell>> cells;
};

TEST_F(ListViewTest, FixedColumnsPlaceCellsRowByRow)
{
    view->setColumns(3);
    view->setSpacing({5, 5});
    fill(7, 300, 200);
    // Steps are cell plus spacing: 50 + 5 = 55 across and 40 + 5 = 45 down, so the seventh cell
    // starts a third row at 90.
    const double xs[] = {0, 55, 110, 0, 55, 110, 0};
    const double ys[] = {0, 0, 0, 45, 45, 45, 90};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(i), gui::GuiVec2(xs[i], ys[i]));
        EXPECT_EQ(cells[std::size_t(i)]->cell.size(), gui::GuiVec2(50, 40));
    }
    // The width is the one given to resize. The height is rows * 45 less one spacing: 3 * 45 - 5 =
    // 130, and with no rows 0 * 45 - 5 = -5.
    EXPECT_EQ(view->sizeHint(), gui::GuiVec2(300, 130));
    view->clear();
    EXPECT_EQ(view->sizeHint().y, -5);
}

TEST_F(ListViewTest, AutomaticColumnsMarginsAndCentring)
{
    view->setMargins(10, 10, 4, 0);
    view->setSpacing({5, 5});
    fill(5, 180, 200);
    // (5 + 180 - 20) / 55 = 3 columns.
    EXPECT_EQ(view->columns(180), 3);
    // Item 3 opens the second row: left margin 10, and top margin 4 + 40 + 5 = 49.
    EXPECT_EQ(at(3), gui::GuiVec2(10, 49));
    // Centred in 200: (200 - 2 * 5 - 3 * 50) / 2 - 10 = 10 before the left margin.
    view->setFlags(ListView::AlignH | ListView::AlignCenterH);
    view->resize(200, 200);
    EXPECT_EQ(at(0), gui::GuiVec2(10 + 10, 4));
    view->setFillWidth(true);
    view->setColumns(1);
    // One filled column takes the width between the margins: 200 - 10 - 10 = 180.
    EXPECT_EQ(view->itemSize().first, 180);
    EXPECT_EQ(cells[0]->cell.size().x, 180);
}

TEST_F(ListViewTest, ArrowKeysMoveTheSelectionByCellsAndRows)
{
    view->setColumns(3);
    fill(7, 150, 200);
    std::vector<int> emitted;
    util::ScopedConnection c(view->OnSelectedIndex.connect([&](const int& i) { emitted.push_back(i); }));
    key(38);
    EXPECT_EQ(view->selectedIndex(), -1);
    // Down adds a row of three to the index, so from no selection it gives -1 + 3 = 2.
    key(40);
    EXPECT_EQ(view->selectedIndex(), 2);
    key(37);
    EXPECT_EQ(view->selectedIndex(), 1);
    // Up on the first row and Down on the last keep the selection.
    key(38);
    EXPECT_EQ(view->selectedIndex(), 1);
    key(40);
    // From 4 this would reach 7, past the last index 6, so nothing moves and nothing is emitted.
    key(40);
    EXPECT_EQ(view->selectedIndex(), 4);
    key(39, 8);
    key(39);
    key(40);
    EXPECT_EQ(view->selectedIndex(), 6);
    EXPECT_EQ(emitted, (std::vector<int>{2, 1, 4, 5, 6}));
    // Must be read before item 2 is selected again below; the one count comes from Left moving to
    // item 1.
    EXPECT_EQ(cells[2]->deselected, 1);
    // From the last cell of the first row Up lands on -1, which clears the selection silently.
    view->selectIndex(2);
    key(38);
    EXPECT_EQ(view->selectedIndex(), -1);
    gui::KeyEvent other('A', 0);
    EXPECT_FALSE(view->keyDown(other));
}

TEST_F(ListViewTest, OneColumnListUpOnTheFirstClearsSilently)
{
    view->setColumns(1);
    fill(3, 50, 200);
    // With a single column Right does not select, although -1 + 1 would be a valid index.
    key(39);
    EXPECT_EQ(view->selectedIndex(), -1);
    key(40);
    EXPECT_EQ(view->selectedIndex(), 0);
    std::vector<int> emitted;
    // Connected after the first selection, so the vector can hold only what Up emits.
    util::ScopedConnection c(view->OnSelectedIndex.connect([&](const int& i) { emitted.push_back(i); }));
    key(38);
    EXPECT_EQ(view->selectedIndex(), -1);
    EXPECT_TRUE(emitted.empty());
    EXPECT_EQ(cells[0]->deselected, 1);
}

TEST_F(ListViewTest, SelectingTheCurrentItemAgainSignalsAgainWithoutDeselecting)
{
    fill(3, 200, 100);
    std::vector<std::string> events;
    util::ScopedConnection a(view->OnSelectedIndex.connect([&](const int& i) { events.push_back(std::to_string(i)); }));
    util::ScopedConnection b(view->OnSelectedItem.connect([&](const util::SharedPtr<ListViewItem>& item) {
        events.push_back(item.get() == cells[1].get() ? "item1" : "other");
    }));
    cells[1]->select();
    cells[1]->select();
    EXPECT_TRUE(cells[1]->isSelected());
    EXPECT_EQ(cells[1]->deselected, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"1", "item1", "1", "item1"}));
    // Indexes beyond the three items leave item 1 selected.
    view->select(-2);
    view->select(3);
    view->selectIndex(9);
    EXPECT_EQ(view->selectedIndex(), 1);
    view->clear();
    EXPECT_EQ(cells[1]->deselected, 1);
    EXPECT_FALSE(cells[1]->isSelected());
    EXPECT_EQ(view->size(), 0);
    EXPECT_EQ(view->firstChild(), nullptr);
}

TEST(ListViewInViewport, TabGoesStraightToTheWindowsKeys)
{
    gui::testkit::FakeViewport viewport;
    ListView view(true, true, 10, 10, 0);
    viewport.root()->addChild(&view);
    std::vector<int> seen;
    util::ScopedConnection c(viewport.keyPressed.connect([&](const gui::KeyEvent& e) { seen.push_back(e.key); }));
    gui::KeyEvent tab(9, 0);
    // Called on the list itself, so the key reaches keyPressed only if the list passes it on.
    EXPECT_TRUE(view.keyDown(tab));
    EXPECT_EQ(seen, std::vector<int>{9});
    viewport.root()->removeChild(&view);
}

} // namespace
} // namespace oru::plugin_common
