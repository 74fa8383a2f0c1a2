/*
 * Checks a combo box together with the popup menu it opens, first through the combo and then on
 * bare menus. A click opens the menu, the pointer or the arrow keys move a highlight, and choosing
 * an entry reports its index before the menu reports its close. The fixture writes these signals
 * to one log, which makes their order part of the expectations. Indexes count the gaps between
 * entries too, so entry positions and selected indexes share one numbering. Calls that set the
 * selection from code stay silent, so the log shows what the user did.
 */
#include "filtermodule/gui/PluginComboBox.h"

#include "ControlsFixture.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "gui/ScrollArea.h"

#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::filtermodule;
using oru::filtermodule::test::ControlsTest;
using gui::GuiVec2;
using text::FastString;

namespace {

struct PluginComboBoxTest : ControlsTest
{
    // A, gap, B (group "G"), C: menu indexes 0 to 3.
    std::unique_ptr<PluginComboBox> makeCombo(GuiVec2 at)
    {
        // The padding of 10 given with B puts a gap in front of it, which takes index 1 and moves
        // B to 2 and C to 3. The signals are connected last and write to the fixture's log, which
        // outlives the combos the tests hold.
        auto combo = std::make_unique<PluginComboBox>(FastString("ZuComboBoxDark"), FastString("ComboBox"));
        combo->addItem(FastString("A"), FastString(), FastString(), 0.0, 2);
        combo->addItem(FastString("B"), FastString(), FastString("G"), 10.0, 2);
        combo->addItem(FastString("C"), FastString(), FastString(), 0.0, 2);
        place(*combo, at, GuiVec2(120, 20));
        combo->selectionChanged.connect([this](const std::uint64_t& i) { log.push_back("selected " + std::to_string(i)); });
        combo->highlightChanged.connect(
            [this](const std::uint64_t& i) { log.push_back("highlighted " + std::to_string(i)); });
        combo->menuAboutToOpen.connect([this] { log.push_back("opening"); });
        combo->menuClosed.connect([this](const bool& chosen) { log.push_back(chosen ? "closed chosen" : "closed"); });
        return combo;
    }
    PluginComboBoxMenuItem& entry(PluginComboBox& c, size_t i) { return *c.menu()->entryAt(i); }
    std::vector<std::string> log;
};

TEST_F(PluginComboBoxTest, MenuOpensBelowOrAboveByTheHalfOfTheWindow)
{
    auto upper = makeCombo(GuiVec2(50, 50));
    click(*upper);
    ASSERT_TRUE(upper->isMenuOpen());
    EXPECT_TRUE(upper->isChecked());
    // The button spans y 50 to 70, in the upper half of the 600-high window, so the menu starts at
    // its lower edge.
    EXPECT_EQ(upper->menu()->position(), GuiVec2(50, 70));
    // A click on empty space closes this menu before the next combo is opened.
    click(GuiVec2(700, 300));

    auto lower = makeCombo(GuiVec2(50, 500));
    click(*lower);
    ASSERT_TRUE(lower->isMenuOpen());
    // For a button in the lower half the menu's bottom meets the button's top edge at 500.
    EXPECT_DOUBLE_EQ(lower->menu()->position().y + lower->menu()->height(), 500.0);
    click(GuiVec2(700, 300));

    // In the right half the menu's right edge meets the button's.
    auto right = makeCombo(GuiVec2(600, 50));
    click(*right);
    // The button starts at 600 and is 120 wide, which puts both right edges at 720.
    EXPECT_DOUBLE_EQ(right->menu()->position().x + right->menu()->width(), 720.0);
}

TEST_F(PluginComboBoxTest, ChoosingAnEntryReportsTheIndexThenTheClose)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    click(*combo);
    // The click first moves the pointer onto the entry, which is why a highlight comes before the
    // selection.
    click(entry(*combo, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"opening", "highlighted 2", "selected 2", "closed chosen"}));
    EXPECT_EQ(combo->selectedIndex(), 2);
    EXPECT_FALSE(combo->isChecked());
    EXPECT_FALSE(combo->isMenuOpen());
    EXPECT_TRUE(entry(*combo, 2).isChecked());

    log.clear();
    click(*combo);
    // Dismissing the menu reports a close without a choice and keeps the earlier selection.
    click(GuiVec2(700, 300));
    EXPECT_EQ(log, (std::vector<std::string>{"opening", "closed"}));
    EXPECT_EQ(combo->selectedIndex(), 2);
}

TEST_F(PluginComboBoxTest, ClickOnTheButtonOfAnOpenMenuClosesItOnce)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    click(*combo);
    // The second click presses outside the menu but on the button that opens it. It must not close
    // the menu on one half of the click and reopen it on the other, so the log may hold a single
    // opening and a single close.
    click(*combo);
    EXPECT_FALSE(combo->isMenuOpen());
    EXPECT_FALSE(combo->isChecked());
    EXPECT_EQ(log, (std::vector<std::string>{"opening", "closed"}));
}

TEST_F(PluginComboBoxTest, DisabledEntryOnlyClosesTheMenu)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    // Selecting from code adds nothing to the log, and so the expected log below starts with the
    // opening.
    combo->setSelectedIndex(0);
    combo->disableItem(3);
    click(*combo);
    // Beside its (greyed) text.
    PluginComboBoxMenuItem& c = entry(*combo, 3);
    click(c.mapToGlobal(GuiVec2(c.width() - 3, c.height() / 2)));
    // The disabled entry is neither highlighted nor selected, and the close counts as one without
    // a choice.
    EXPECT_EQ(log, (std::vector<std::string>{"opening", "closed"}));
    EXPECT_EQ(combo->selectedIndex(), 0);
    // The circle stays on the selection.
    EXPECT_TRUE(entry(*combo, 0).isShownChecked());
    EXPECT_FALSE(entry(*combo, 3).isChecked());
}

TEST_F(PluginComboBoxTest, ArrowKeysStepOverGapsAndRepeatAtTheEnds)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    combo->setFocus();
    viewport.keyDown(39);
    EXPECT_TRUE(log.empty()) << "nothing is selected yet";
    combo->setSelectedIndex(0);
    // Key 37 is Left and 39 is Right. From entry 0 there is nothing to the left, so nothing is
    // reported. Right then passes the gap to 2, goes on to 3, and at the end reports 3 once more.
    viewport.keyDown(37);
    viewport.keyDown(39);
    viewport.keyDown(39);
    viewport.keyDown(39);
    EXPECT_EQ(log, (std::vector<std::string>{"selected 2", "selected 3", "selected 3"}));
}

// The open menu has the keyboard: it opens on the selection, Up and Down pass gaps and disabled
// entries, tell their highlight as the pointer does and stop at the ends, Return chooses, or with no
// highlight closes the menu alone. No key reaches the window.
TEST_F(PluginComboBoxTest, AnOpenMenuOwnsReturnAndTheArrows)
{
    constexpr int Return = 13, Up = 38, Down = 40;
    struct Case
    {
        const char* name;
        std::int64_t selected;
        std::vector<int> keys;
        std::vector<std::string> heard;
    };
    // With the entry added below, the menu holds A at 0, a gap at 1, B at 2, a disabled C at 3 and
    // D at 4. In the case where the ends hold, Down goes from 2 to 4, the second Down changes
    // nothing, Up visits 2 and 0, and the third Up again changes nothing. A key that moves nothing
    // reports no highlight.
    const Case cases[] = {
        {"Return chooses the entry it opened on", 0, {Return}, {"selected 0", "closed chosen"}},
        {"Down passes the gap", 0, {Down, Return}, {"highlighted 2", "selected 2", "closed chosen"}},
        {"the ends hold",
         2,
         {Down, Down, Up, Up, Up, Return},
         {"highlighted 4", "highlighted 2", "highlighted 0", "selected 0", "closed chosen"}},
        {"Return with no highlight closes alone", -1, {Return}, {"closed"}},
        {"Up from none starts at the last",
         -1,
         {Up, Return},
         {"highlighted 4", "selected 4", "closed chosen"}},
    };
    // Counts over all the cases, so one key slipping through in an early case fails the later ones
    // too.
    int toWindow = 0;
    viewport.keyPressed.connect([&](const gui::KeyEvent&) { ++toWindow; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto combo = makeCombo(GuiVec2(50, 50));
        // A disabled last-but-one entry and a last one after it.
        combo->addItem(FastString("D"), FastString(), FastString(), 0.0, 2);
        combo->disableItem(3);
        combo->setSelectedIndex(c.selected);
        click(*combo);
        ASSERT_TRUE(combo->isMenuOpen());
        // Drops the opening signal, leaving only what the keys cause.
        log.clear();
        for (int k : c.keys) {
            viewport.keyDown(k);
            viewport.keyUp(k);
        }
        EXPECT_EQ(log, c.heard);
        EXPECT_FALSE(combo->isMenuOpen());
        EXPECT_EQ(toWindow, 0);
        EXPECT_TRUE(viewport.unhandledKeys.empty());
    }
}

TEST_F(PluginComboBoxTest, SelectionOnlyTakesEnabledEntries)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    EXPECT_EQ(combo->selectedIndex(), -1);
    combo->setDefaultCaption(FastString("pick"));
    // An index past the end yields the default caption, while the gap at index 1 yields an empty
    // text.
    EXPECT_EQ(combo->itemText(7).toStdString(), "pick");
    EXPECT_EQ(combo->itemText(1).toStdString(), "");
    // Index 9 does not exist and entry 3 is disabled; both requests are ignored, and so is
    // choosing the disabled C by its text.
    combo->setSelectedIndex(9);
    combo->disableItem(3);
    combo->setSelectedIndex(3);
    EXPECT_EQ(combo->selectedIndex(), -1);
    combo->setSelectedText(FastString("C"));
    EXPECT_EQ(combo->selectedIndex(), -1);
    combo->setSelectedText(FastString("B"));
    EXPECT_EQ(combo->selectedIndex(), 2);
    // The new default does not replace the caption already on the button.
    combo->setDefaultCaption(FastString("other"));
    EXPECT_EQ(combo->caption().toStdString(), "pick");
    EXPECT_TRUE(log.empty());
    // The padding adds a gap at index 4 first, so the returned index of the entry itself is 5.
    EXPECT_EQ(combo->addItem(FastString("D"), FastString(), FastString("H"), 10.0, 2), 5);
}

TEST_F(PluginComboBoxTest, HoverHighlightsEnabledEntriesOnce)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    combo->disableItem(0);
    click(*combo);
    log.clear();
    PluginComboBoxMenuItem& b = entry(*combo, 2);
    // The pointer enters B near its edge and then moves onto its text label. Going from an entry
    // to its own child must not highlight it again.
    viewport.mouseMove(b.mapToGlobal(GuiVec2(b.width() - 3, 2)));
    viewport.mouseMove(centreOf(*b.textLabel()));
    // Moving onto a disabled entry clears the highlight without a signal of its own.
    viewport.mouseMove(centreOf(entry(*combo, 0)));
    EXPECT_EQ(log, (std::vector<std::string>{"highlighted 2"}));
    EXPECT_EQ(combo->menu()->highlightedItem(), nullptr);
}

TEST_F(PluginComboBoxTest, PressesInsideKeepTheMenuOpenAndOthersCloseIt)
{
    auto combo = makeCombo(GuiVec2(50, 50));
    click(*combo);
    PluginComboBoxMenuItem& b = entry(*combo, 2);
    // A right click on an entry's text neither activates nor closes.
    click(centreOf(*b.textLabel()), gui::ButtonRight);
    EXPECT_TRUE(combo->isMenuOpen());
    // The group label does not count as part of the entry: the press alone closes the menu, before
    // any release, and nothing is selected.
    viewport.mouseDown(centreOf(*b.groupLabel()));
    EXPECT_FALSE(combo->isMenuOpen());
    viewport.mouseUp(centreOf(*b.groupLabel()));
    EXPECT_EQ(combo->selectedIndex(), -1);

    click(*combo);
    // A press on the window's frame does not arrive as a normal mouse press, so the menu has to
    // listen for it separately.
    viewport.nonClientPressed.emit();
    EXPECT_FALSE(combo->isMenuOpen());
}

TEST_F(PluginComboBoxTest, ShortenedMenuScrollsWithItsButtons)
{
    PluginComboBox combo(FastString("ZuComboBoxDark"), FastString("ComboBox"));
    // Eighty entries need more room than the window has below the button, which forces the menu to
    // be shortened.
    for (int i = 0; i < 80; ++i)
        combo.addItem(FastString(std::to_string(i)), FastString(), FastString(), 0.0, 2);
    place(combo, GuiVec2(50, 100), GuiVec2(120, 20));
    click(combo);
    PluginComboBoxMenu& menu = *combo.menu();
    EXPECT_DOUBLE_EQ(menu.position().y, 120.0);
    // The menu starts at the button's lower edge, 120, and stops 5 units above the bottom of the
    // 600-high window, leaving it 475 high.
    EXPECT_DOUBLE_EQ(menu.height(), 600.0 - 120.0 - 5.0);
    EXPECT_FALSE(menu.scrollUpButton()->targetState().visible);
    EXPECT_TRUE(menu.scrollDownButton()->targetState().visible);
    menu.scrollArea()->scrollBy(GuiVec2(0, 100));
    EXPECT_TRUE(menu.scrollUpButton()->targetState().visible);
    // Far more than the content is long, so the scroll stops at the end, where the down button has
    // no more use.
    menu.scrollArea()->scrollBy(GuiVec2(0, 100000));
    EXPECT_FALSE(menu.scrollDownButton()->targetState().visible);
}

TEST_F(PluginComboBoxTest, MenuLayoutOfEmptyMenusGapsAndRemovedEntries)
{
    PluginComboBoxMenu menu;
    viewport.popupLayer()->addChild(&menu);
    menu.popup(GuiVec2(10, 10));
    // An empty menu still opens, with no width and a height of 10.
    EXPECT_EQ(menu.size(), GuiVec2(0, 10));
    menu.close();

    menu.appendRadioItem(FastString("first, the widest"));
    menu.appendSeparator();
    menu.appendGap(0, 10.0);
    menu.appendRadioItem(FastString("x"));
    // This point would put the menu past the right edge and above the top, so that both
    // corrections are needed at once.
    menu.popup(GuiVec2(790, -40));
    // Gaps size themselves by their padding; the layout stretches them to the menu's width.
    EXPECT_EQ(menu.entryAt(1)->minimumSize(), GuiVec2(10, 5));
    EXPECT_EQ(menu.entryAt(2)->minimumSize(), GuiVec2(10, 10));
    EXPECT_DOUBLE_EQ(menu.entryAt(2)->height(), 10.0);
    // Moved inside the layer.
    EXPECT_DOUBLE_EQ(menu.position().x + menu.width(), 800.0);
    EXPECT_DOUBLE_EQ(menu.position().y, 0.0);
    const double widest = menu.width();

    // The two searches end differently: looking back from the first entry gives -1, while looking
    // forward from the last gives that entry again. Between them, both pass over the separator and
    // the gap at 1 and 2.
    EXPECT_EQ(menu.previousSelectable(0), -1);
    EXPECT_EQ(menu.previousSelectable(3), 0);
    EXPECT_EQ(menu.nextSelectable(0), 3);
    EXPECT_EQ(menu.nextSelectable(3), 3);

    // A removed entry leaves the layout; the columns keep their width.
    menu.removeItem(0);
    EXPECT_EQ(menu.count(), 3u);
    EXPECT_EQ(menu.clientLayout()->itemCount(), 3u);
    menu.popup(GuiVec2(10, 10));
    EXPECT_DOUBLE_EQ(menu.width(), widest);
    // Removing an index that does not exist is ignored, whereas taking one throws. Three entries
    // remain, so index 3 is the first one past the end.
    menu.removeItem(17);
    EXPECT_EQ(menu.count(), 3u);
    EXPECT_THROW(menu.takeItem(3), std::out_of_range);
}

TEST_F(PluginComboBoxTest, MissingIconIsReportedByName)
{
    // The only icon the style knows in this test; asking it for another name yields a null image.
    style.iconSizes["IconA"] = math::Vec2i(16, 12);
    PluginComboBoxMenu menu;
    viewport.popupLayer()->addChild(&menu);
    PluginComboBoxMenuItem* withIcon =
        new PluginComboBoxMenuItem(&menu, std::int32_t(ItemKind::Radio), FastString("a"), FastString("IconA"), FastString());
    menu.insertEntry(-1, withIcon);
    // The extent is 5 units wider than the 16 by 12 image and exactly as high.
    EXPECT_EQ(withIcon->iconExtent(), GuiVec2(21, 12));
    PluginComboBoxMenuItem* missing =
        new PluginComboBoxMenuItem(&menu, std::int32_t(ItemKind::Radio), FastString("b"), FastString("Nope"), FastString());
    menu.insertEntry(-1, missing);
    // Created only now, so that it counts what the missing icon causes and nothing from before.
    oru::test::AssertionRecorder asserts;
    EXPECT_EQ(missing->iconExtent(), GuiVec2(0, 0));
    EXPECT_EQ(asserts.count(), 1u);
}

} // namespace

namespace {

TEST_F(PluginComboBoxTest, SubMenuOpensAfterTheHoverDelayAndReportsItsEntries)
{
    PluginComboBoxMenu menu;
    viewport.popupLayer()->addChild(&menu);
    menu.appendItem(FastString("plain"));
    auto* wrapper = menu.appendSubMenu(FastString("more"));
    // appendSubMenu returns a wrapper item, and the menu that takes the entries has to be fetched
    // from inside it.
    auto* sub = dynamic_cast<PluginComboBoxMenu*>(dynamic_cast<gui::DefaultSubMenu*>(wrapper)->wrappedMenu());
    ASSERT_TRUE(sub);
    sub->appendItem(FastString("inner"));
    std::vector<gui::IMenuItem*> activated;
    // Connected to the parent alone: an entry chosen in the sub-menu has to be reported there.
    menu.activated.connect([&activated](gui::IMenuItem* const& e) { activated.push_back(e); });
    menu.popup(GuiVec2(10, 10));
    // The sub-menu's entry sits outside the layout; give it a place to be hovered.
    PluginComboBoxMenuItem& opener = *menu.entryAt(1);
    menu.resize(menu.width(), 80);
    opener.setTransform(gui::GuiTransform::makeTranslation(GuiVec2(0, 40)));
    opener.resize(80, 16);
    viewport.mouseMove(opener.mapToGlobal(GuiVec2(70, 8)));
    EXPECT_FALSE(sub->visible());
    // Hovering only starts the delay. The sub-menu appears once the viewport's clock has moved on,
    // here by 0.5.
    viewport.advanceTime(0.5);
    ASSERT_TRUE(sub->visible());
    // The sub-menu's top left corner meets the top right corner of the entry that opens it.
    EXPECT_EQ(sub->position(), opener.mapToGlobal(GuiVec2(opener.width(), 0)));
    // The parent stays open while the sub-menu pops up.
    EXPECT_TRUE(menu.visible());
    click(*sub->entryAt(0));
    // The parent reports the inner entry itself, once, and not the item that opened the sub-menu.
    // The choice then closes both menus.
    EXPECT_EQ(activated, (std::vector<gui::IMenuItem*>{sub->entryAt(0)}));
    EXPECT_FALSE(menu.visible());
    EXPECT_FALSE(sub->visible());
}

} // namespace
