/*
 * Drives a GenericMenu through a fake viewport and checks its layout, its opening and closing, and
 * what it paints. Input goes in as pointer moves, presses and releases in viewport coordinates,
 * and time passes only when a test advances it, so the delayed opening of sub-menus can be checked
 * to the hundredth of a second. Menus form a chain from a menu to its open sub-menus, which a
 * click on an enabled item or a press outside closes as a whole. The most recently opened menu is
 * state shared by all menus, so the fixture resets it around each test.
 */
#include "gui/GenericMenu.h"

#include "CaptionTestStyle.h"
#include "gui/Label.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

struct GenericMenuTest : ::testing::Test
{
    // Members are destroyed in reverse, so the viewport goes before the style it was given and the
    // application goes last. Menus are locals of the tests and are gone before any of these.
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 800)};

    GenericMenuTest()
    {
        viewport.setStyle(&style);
        // The most recently opened menu is static and would otherwise carry over from one test to
        // the next; the destructor clears it again for whatever runs afterwards.
        GenericMenu::resetMostRecentlyOpened();
        // The fake's plain root does not stretch the pop-up layer over itself as a window's root does.
        viewport.popupLayer()->resize(viewport.root()->size());
    }
    ~GenericMenuTest() override { GenericMenu::resetMostRecentlyOpened(); }

    std::unique_ptr<GenericMenu> menu(double opacity = 1.0, GuiVec2 spacing = GuiVec2(20, 20))
    {
        return std::make_unique<GenericMenu>(&viewport, opacity, spacing);
    }
    // Gives null for an item that is not a GenericMenuItem, so a test that uses the result relies
    // on the menu creating that type.
    static GenericMenuItem* item(IMenuItem* i) { return dynamic_cast<GenericMenuItem*>(i); }
    void click(Widget* w)
    {
        // Aims at the middle of the widget and moves there before pressing, so the item is under
        // the pointer when the button goes down.
        const GuiVec2 p = w->mapToGlobal(GuiVec2(w->width() / 2.0, w->height() / 2.0));
        viewport.mouseMove(p);
        viewport.mouseDown(p);
        viewport.mouseUp(p);
    }
};

TEST_F(GenericMenuTest, StacksItemsAtTheWidestItemsWidth)
{
    auto m = menu();
    GenericMenuItem* open = item(m->addItem("Open"));
    GenericMenuItem* wide = item(m->addCheckItem("Much wider"));
    m->addSeparator();
    // The caller owns the returned sub-menu, unlike a plain item, which is left to the menu. Being
    // declared after m, it is destroyed before it.
    std::unique_ptr<ISubMenu> more(m->addSubMenu("More"));
    GenericMenuItem* sep = m->genericItem(2);
    GenericMenuItem* sub = m->genericItem(3);

    const GuiVec2 label = open->label()->size();
    ASSERT_GT(label.x, 0);
    // Check box column and spacing for the checkable item, 10 more for the sub-menu's triangle.
    EXPECT_EQ(wide->sizeHint(), GuiVec2(20 + wide->label()->width() + 20, wide->label()->height() + 20));
    EXPECT_EQ(sub->sizeHint().x, sub->label()->width() + 30);
    // A separator has no text to add, so its hint is the bare spacing of 20 by 20.
    EXPECT_EQ(sep->sizeHint(), GuiVec2(20, 20));

    const double w = wide->sizeHint().x;
    // The items start 5 below the top edge and another 5 follows the last one. All of them take
    // the widest item's width, while each keeps its own height.
    double y = 5;
    for (GenericMenuItem* i : {open, wide, sep, sub}) {
        EXPECT_EQ(i->position(), GuiVec2(0, y));
        EXPECT_EQ(i->width(), w);
        y += i->height();
    }
    EXPECT_EQ(m->size(), GuiVec2(w, y + 5));
    EXPECT_EQ(m->itemRect(1), GuiRect(0, open->height() + 5, w, wide->height()));
    // Labels sit after half the spacing, behind the check box column when there is one.
    EXPECT_EQ(open->label()->position().x, 10);
    EXPECT_EQ(wide->label()->position().x, 30);
    // The label is centred vertically and rounded to a whole pixel, halves upwards: a gap of 7
    // gives floor(3.5 + 0.5) = 4.
    EXPECT_EQ(open->label()->position().y, std::floor((open->height() - label.y) / 2 + 0.5));
    EXPECT_FALSE(m->visible());
}

TEST_F(GenericMenuTest, OnlySizeChangesLayTheMenuOutAgain)
{
    auto m = menu();
    m->addItem("a");
    GenericMenuItem* b = item(m->addItem("b"));
    const GuiVec2 before = m->size();
    b->setText("a much longer text");
    EXPECT_GT(m->width(), before.x);
    EXPECT_EQ(m->genericItem(0)->width(), m->width());

    const GuiVec2 grown = m->size();
    b->setTextColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(m->size(), grown);

    // Removal leaves the layout alone; the next addition redoes it.
    std::unique_ptr<IMenuItem> taken(m->takeItem(1));
    EXPECT_EQ(m->size(), grown);
    m->removeItem(0);
    EXPECT_EQ(m->count(), 0u);
    EXPECT_EQ(m->size(), grown);
    m->addItem("c");
    // The menu now holds one item where it held two, so once the layout is redone it must be
    // lower.
    EXPECT_LT(m->height(), grown.y);
    // A taken item no longer moves the menu.
    const GuiVec2 now = m->size();
    taken->setText("an even longer text than before");
    EXPECT_EQ(m->size(), now);
}

TEST_F(GenericMenuTest, PopupKeepsTheMenuInsideTheLayer)
{
    auto m = menu();
    m->addItem("entry");
    const GuiVec2 s = m->size();
    struct Case
    {
        GuiVec2 asked, expected;
    };
    // The wished position is rounded, with 20.5 going up to 21, and then pushed back until the
    // menu fits: the right and bottom edges end at 1000 and 800, and negative values become 0.
    const Case cases[] = {
        {GuiVec2(10.4, 20.5), GuiVec2(10, 21)},
        {GuiVec2(990, 795), GuiVec2(1000 - s.x, 800 - s.y)},
        {GuiVec2(-5, -7), GuiVec2(0, 0)},
    };
    for (const Case& c : cases) {
        m->popup(c.asked);
        EXPECT_EQ(m->position(), c.expected);
        EXPECT_TRUE(m->visible());
    }
    // Larger than the layer: pinned at 0 and left larger.
    m->setMinimumSize(GuiVec2(1200, 0));
    m->addItem("more");
    m->popup(GuiVec2(300, 300));
    EXPECT_EQ(m->position().x, 0);
    EXPECT_EQ(m->width(), 1200);
    EXPECT_EQ(GenericMenu::mostRecentlyOpened(), m.get());
    m->close();
    EXPECT_EQ(GenericMenu::mostRecentlyOpened(), nullptr);
    EXPECT_FALSE(m->visible());
}

TEST_F(GenericMenuTest, ClickingActivatesAndClosesTheChain)
{
    auto m = menu();
    std::unique_ptr<ISubMenu> sub(m->addSubMenu("sub"));
    IMenuItem* leaf = sub->addItem("leaf");
    IMenuItem* off = sub->addItem("off");
    sub->addSeparator();
    // The separator is fetched by index, as the third item of the sub-menu, because addSeparator
    // is called here without a result.
    IMenuItem* sep = dynamic_cast<GenericMenu*>(sub->subMenu())->itemAt(2);
    off->disable();
    std::vector<std::string> fired;
    leaf->OnTriggered.connect([&](const MenuEvent&) { fired.push_back("leaf"); });
    off->OnTriggered.connect([&](const MenuEvent&) { fired.push_back("off"); });
    sep->OnTriggered.connect([&](const MenuEvent&) { fired.push_back("separator"); });
    auto* subMenu = dynamic_cast<GenericMenu*>(sub->subMenu());

    // Both menus are opened by hand at places of their own. The helper is needed again after each
    // click that closes the chain.
    auto openBoth = [&] {
        m->popup(GuiVec2(10, 10));
        sub->popup(GuiVec2(200, 10));
    };
    openBoth();
    click(item(off));
    // A disabled item neither fires nor closes anything, so the next click can go on without
    // opening the menus again.
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(subMenu->visible());

    click(item(leaf));
    // The click lands in the sub-menu, yet the menu that opened it closes too.
    EXPECT_EQ(fired, (std::vector<std::string>{"leaf"}));
    EXPECT_FALSE(subMenu->visible());
    EXPECT_FALSE(m->visible());

    // A separator is an enabled item like any other.
    openBoth();
    click(item(sep));
    EXPECT_EQ(fired, (std::vector<std::string>{"leaf", "separator"}));
    EXPECT_FALSE(m->visible());
}

TEST_F(GenericMenuTest, OpeningASiblingSubMenuClosesTheOtherButNotItsAncestors)
{
    auto m = menu();
    std::unique_ptr<ISubMenu> a(m->addSubMenu("a"));
    std::unique_ptr<ISubMenu> b(m->addSubMenu("b"));
    std::unique_ptr<ISubMenu> deeper(a->addSubMenu("deeper"));
    auto shown = [](ISubMenu* s) { return dynamic_cast<GenericMenu*>(s->subMenu())->visible(); };

    m->popup(GuiVec2(0, 0));
    a->popup(GuiVec2(100, 0));
    deeper->popup(GuiVec2(200, 0));
    EXPECT_TRUE(m->visible());
    EXPECT_TRUE(shown(a.get()));
    EXPECT_TRUE(shown(deeper.get()));

    // Opening b must close the whole branch under a, down to the deeper menu, and leave their
    // common parent open.
    b->popup(GuiVec2(100, 40));
    EXPECT_TRUE(shown(b.get()));
    EXPECT_FALSE(shown(deeper.get()));
    EXPECT_TRUE(m->visible());

    a->popup(GuiVec2(100, 0));
    EXPECT_FALSE(shown(b.get()));
}

TEST_F(GenericMenuTest, SubMenuOpensAfterThePointerRests)
{
    auto m = menu();
    m->addItem("plain");
    std::unique_ptr<ISubMenu> sub(m->addSubMenu("more"));
    sub->addItem("inside");
    auto* subMenu = dynamic_cast<GenericMenu*>(sub->subMenu());
    GenericMenuItem* entry = m->genericItem(1);
    m->popup(GuiVec2(10, 10));
    const auto at = [](Widget* w) { return w->mapToGlobal(GuiVec2(w->width() / 2, w->height() / 2)); };

    viewport.mouseMove(at(entry));
    EXPECT_TRUE(entry->isOpenTimerPending());
    // The wait is 0.4 s: after 0.39 the sub-menu is still closed, and 0.01 more opens it.
    viewport.advanceTime(0.39);
    EXPECT_FALSE(subMenu->visible());
    viewport.advanceTime(0.01);
    EXPECT_TRUE(subMenu->visible());
    // Beside its item, level with it.
    EXPECT_EQ(subMenu->position(), GuiVec2(10 + m->width(), 10 + entry->position().y));

    // Into the sub-menu: it stays, because it has an item under the pointer when the check runs.
    viewport.mouseMove(at(subMenu->genericItem(0)));
    viewport.advanceTime(0.4);
    EXPECT_TRUE(subMenu->visible());

    // Back over the item, then away to another one: closed 0.4 s later.
    viewport.mouseMove(at(entry));
    // Leaving the entry starts a new wait of 0.4 s, split in two below to show that the sub-menu
    // is still open halfway.
    viewport.mouseMove(at(m->genericItem(0)));
    viewport.advanceTime(0.2);
    EXPECT_TRUE(subMenu->visible());
    viewport.advanceTime(0.2);
    EXPECT_FALSE(subMenu->visible());
    EXPECT_TRUE(m->visible());
}

TEST_F(GenericMenuTest, TimersOfADeletedItemDoNothing)
{
    auto m = menu();
    m->addItem("plain");
    std::unique_ptr<ISubMenu> sub(m->addSubMenu("more"));
    m->popup(GuiVec2(10, 10));
    // The points are worked out now, since the items can no longer be asked once the menu is gone.
    const GuiVec2 entry = m->genericItem(1)->mapToGlobal(GuiVec2(5, 5));
    const GuiVec2 plain = m->genericItem(0)->mapToGlobal(GuiVec2(5, 5));
    // Enter, leave and enter again: the leave's timer is replaced, not cancelled.
    viewport.mouseMove(entry);
    viewport.mouseMove(plain);
    viewport.mouseMove(entry);
    // The sub-menu and then the menu are deleted with the wait still running. Advancing past 0.4 s
    // must not reach the deleted entry, and the call is expected to return 1.
    sub.reset();
    m.reset();
    EXPECT_EQ(viewport.advanceTime(0.5), 1);
}

TEST_F(GenericMenuTest, PressOutsideClosesTheChain)
{
    auto m = menu();
    m->addItem("one");
    std::unique_ptr<ISubMenu> sub(m->addSubMenu("more"));
    sub->addItem("inside");
    auto* subMenu = dynamic_cast<GenericMenu*>(sub->subMenu());
    m->popup(GuiVec2(10, 10));
    sub->popup(GuiVec2(300, 10));
    // The menu listens for outside presses while it is open; after the closing press below the
    // connection must be gone.
    EXPECT_TRUE(m->isOutsidePressConnected());

    // A press on an item of the chain is inside.
    const GuiVec2 inside = subMenu->genericItem(0)->mapToGlobal(GuiVec2(3, 3));
    viewport.mouseDown(inside);
    EXPECT_TRUE(m->visible());
    EXPECT_TRUE(subMenu->visible());
    // Its release activates the item, which closes the chain anyway; open it again.
    viewport.mouseUp(inside);
    m->popup(GuiVec2(10, 10));
    sub->popup(GuiVec2(300, 10));

    // This point lies away from both menus, and the press must close them without activating an
    // item.
    viewport.mouseDown(GuiVec2(700, 700));
    viewport.mouseUp(GuiVec2(700, 700));
    EXPECT_FALSE(m->visible());
    EXPECT_FALSE(subMenu->visible());
    EXPECT_FALSE(m->isOutsidePressConnected());
}

TEST_F(GenericMenuTest, LookupsAndRemovalErrors)
{
    auto m = menu();
    auto other = menu();
    IMenuItem* mine = m->addItem("mine");
    IMenuItem* theirs = other->addItem("theirs");
    std::unique_ptr<ISubMenu> sub(m->addSubMenu("sub"));
    EXPECT_EQ(m->indexOf(mine), 0u);
    EXPECT_EQ(m->indexOf(sub.get()), 1u);
    // An item of another menu is not found, which gives the largest 32-bit value rather than an
    // exception.
    EXPECT_EQ(m->indexOf(theirs), 0xFFFFFFFFu);
    EXPECT_TRUE(sub->isSubMenu());
    EXPECT_FALSE(m->isSubMenu());
    // A bad index gives null here, whereas takeItem throws. With two items, index 2 is the first
    // one out of range, and the failed call must leave the count alone.
    EXPECT_EQ(m->itemAt(5), nullptr);
    try {
        m->takeItem(2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(m->count(), 2u);
}

TEST_F(GenericMenuTest, PaintsHighlightCheckBoxTriangleAndSeparator)
{
    auto m = menu(0.5);
    GenericMenuItem* checked = item(m->addCheckItem("checked"));
    GenericMenuItem* greyed = item(m->addCheckItem("greyed"));
    std::unique_ptr<ISubMenu> sub(m->addSubMenu("sub"));
    m->addSeparator();
    checked->check();
    greyed->disable();
    // Opened at (0, 0), so positions inside the menu equal canvas coordinates in the expected
    // strings.
    m->popup(GuiVec2(0, 0));
    viewport.mouseMove(checked->mapToGlobal(GuiVec2(5, 5)));
    EXPECT_EQ(m->currentItem(), checked);

    testkit::RecordingCanvas canvas(GuiVec2(1000, 800));
    viewport.paint(canvas);
    const double w = m->width();
    const double h0 = checked->height();
    // The recorded operations are compared as whole strings, so numbers must be written exactly as
    // the canvas writes them; hence the casts to int, which drop the decimals that to_string would
    // add to a double.
    auto has = [&](const std::string& line) {
        return std::find(canvas.ops.begin(), canvas.ops.end(), line) != canvas.ops.end();
    };
    // The menu's opacity of 0.5 appears as the alpha of its background.
    EXPECT_TRUE(has("fillRect 0,0," + std::to_string(int(w)) + "," + std::to_string(int(m->height())) + " 1,1,1,0.5"));
    // The first item covers y 5 to 5 + h0, and its highlight is drawn 1 pixel inside that on all
    // sides.
    EXPECT_TRUE(has("fillRect 1,6," + std::to_string(int(w - 1)) + "," + std::to_string(int(5 + h0 - 1)) +
                    " 0.6,0.6,0.6,0.8"));
    // The check box is 12 by 12, from x 10 to 22, and centred in the item by starting 6 above its
    // middle.
    const int top = int(5 + h0 / 2 - 6);
    EXPECT_TRUE(has("drawPart ComboBoxGenericItem activated 10," + std::to_string(top) + ",22," +
                    std::to_string(top + 12)));
    EXPECT_EQ(canvas.opsStartingWith("drawPart ComboBoxGenericItem disabled").size(), 1u);
    // The separator's line runs across the whole width at half its height.
    const GenericMenuItem* sep = m->genericItem(3);
    const double sy = sep->position().y + sep->height() / 2;
    char line[128];
    // %g writes 12.5 as it is and 12 without decimals, which suits a line that may fall on half a
    // pixel.
    std::snprintf(line, sizeof line, "drawLine 0,%g %g,%g 0.4,0.4,0.4,0.8 width 1", sy, w, sy);
    EXPECT_TRUE(has(line)) << line;
}

} // namespace
