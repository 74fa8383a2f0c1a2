/*
 * Drives a combo box with synthetic mouse and key input and checks its selection, its signals and
 * its drop-down list. Most tests use the generic menu, which opens as a widget in the viewport;
 * one uses a recording platform menu instead. The fixture writes the combo box's signals into a
 * single log, so a test can check their order as well as their values. A typical test fills the
 * combo box, opens the list with a click, clears the log and then acts on the list.
 */
#include "gui/ComboBox.h"

#include "CaptionTestStyle.h"
#include "gui/Font.h"
#include "gui/GenericMenu.h"
#include "gui/Label.h"
#include "gui/MenuItem.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

struct ComboBoxTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(400, 300)};
    ComboBox combo{false, "ComboBox"};
    std::vector<std::string> log;

    ComboBoxTest()
    {
        viewport.setStyle(&style);
        // The most recently opened menu is static state that outlives a test, so it is reset here
        // and again in the destructor to keep one test's list from affecting the next.
        GenericMenu::resetMostRecentlyOpened();
        // The fake's plain root does not stretch the pop-up layer over itself as a window's root does.
        viewport.popupLayer()->resize(viewport.root()->size());
        viewport.root()->addChild(&combo);
        combo.resize(100, 20);
        // The button now covers x 50 to 150 and y 40 to 60 of the root; the list positions
        // expected below follow from this.
        combo.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 40)));
        combo.indexSet.connect([this](const int& i) { log.push_back("set " + std::to_string(i)); });
        combo.indexChanged.connect([this](const int& i) { log.push_back("changed " + std::to_string(i)); });
        combo.userSelected.connect([this](const int& i) { log.push_back("user " + std::to_string(i)); });
        combo.aboutToShowList.connect([this] { log.push_back("about to show"); });
    }
    ~ComboBoxTest() override
    {
        // Runs before any member is destroyed, so the combo box leaves the tree while both it and
        // the viewport are still alive.
        viewport.root()->removeChild(&combo);
        GenericMenu::resetMostRecentlyOpened();
    }

    // Clicks the middle of a widget. The point is mapped to global coordinates first, so it works
    // for the button and for list items alike, and the move comes before the press so that the
    // widget is under the pointer when pressed.
    void click(Widget* w)
    {
        const GuiVec2 p = w->mapToGlobal(GuiVec2(w->width() / 2.0, w->height() / 2.0));
        viewport.mouseMove(p);
        viewport.mouseDown(p);
        viewport.mouseUp(p);
    }
    // The index counts separators too, so it differs from the entry index after the first
    // separator: with one after entry 0, entry 1 is item 2.
    GenericMenuItem* listItem(std::uint32_t i) { return combo.genericMenu()->genericItem(i); }
};

TEST_F(ComboBoxTest, FirstEntryIsSelectedAtOnce)
{
    EXPECT_EQ(combo.currentIndex(), -1);
    combo.setNoSelectionText("none");
    EXPECT_EQ(combo.currentText(), "none");
    EXPECT_EQ(combo.addEntry("one"), 0);
    EXPECT_EQ(combo.addEntry("two"), 1);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.currentText(), "one");
    // With an entry selected the no-selection text has no effect and sends no signal.
    combo.setNoSelectionText("ignored");
    combo.setCurrentIndex(0);
    combo.setCurrentEntry("two");
    // Adding the first entry gives "set 0" and "changed 0", and adding the second gives nothing.
    // Setting index 0 again reports "set 0" without a change, and choosing "two" reports both
    // signals for 1.
    EXPECT_EQ(log, (std::vector<std::string>{"set 0", "changed 0", "set 0", "set 1", "changed 1"}));
}

TEST_F(ComboBoxTest, PickingFromTheListSelectsByEntryText)
{
    combo.addEntry("same");
    combo.addEntry("other", "Alias");
    combo.addEntry("same");
    // Starts from the middle entry, so that the later pick of a "same" entry is a real change of
    // index.
    combo.setCurrentIndex(1);
    log.clear();

    click(&combo);
    GenericMenu* list = combo.genericMenu();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->visible());
    EXPECT_EQ(log, (std::vector<std::string>{"about to show"}));
    // Below the button, at least as wide as it.
    EXPECT_EQ(list->position(), GuiVec2(50, 60));
    EXPECT_GE(list->width(), 100);
    EXPECT_EQ(list->count(), 3u);
    EXPECT_EQ(listItem(1)->text(), "Alias");
    EXPECT_TRUE(listItem(1)->isChecked());
    // The alias is only what the list shows; the current text remains the entry's own text.
    EXPECT_EQ(combo.currentText(), "other");

    log.clear();
    // Item 2 reads "same", and the first entry with that text is 0, so all three signals carry 0
    // and not 2. The user signal comes last, after the selection has been updated.
    click(listItem(2));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"set 0", "changed 0", "user 0"}));
    EXPECT_FALSE(list->visible());
}

TEST_F(ComboBoxTest, DisabledEntriesAreGreyAndCannotBePicked)
{
    combo.addEntry("a");
    combo.addEntry("b");
    combo.addEntry("c");
    combo.setEntryEnabled(1, false);
    // Makes the list a, separator, b, c: four items, with the disabled entry 1 at item 2.
    combo.addSeparatorAfter(0);
    click(&combo);
    GenericMenu* list = combo.genericMenu();
    ASSERT_EQ(list->count(), 4u);
    EXPECT_TRUE(listItem(1)->isSeparator());
    GenericMenuItem* b = listItem(2);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->textColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(b->label()->textColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // A click on a disabled item neither selects it nor closes the list.
    click(b);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(list->visible());

    // Enabled again on the next opening; the list is rebuilt each time.
    combo.setEntryEnabled(1, true);
    click(&combo);
    // The menu object is kept between openings while its items are rebuilt, so the item is fetched
    // again through listItem rather than reused from b.
    EXPECT_EQ(combo.genericMenu(), list);
    EXPECT_TRUE(listItem(2)->isEnabled());
}

// An open list has the keyboard as a desktop's drop-down does: it opens on the selected entry, Up
// and Down pass separators and disabled entries and stop at the ends, Return picks the highlighted
// entry, Escape picks none. No key, its release or its text reaches the focused field or the window.
TEST_F(ComboBoxTest, AnOpenListOwnsTheKeys)
{
    constexpr int Return = 13, Escape = 27, Up = 38, Down = 40, Tab = 9, A = 0x41;
    // One key sequence and its outcome. The sequences share one combo box, so the loop puts the
    // selection and the list back to a known state around each of them.
    struct Case
    {
        const char* name;
        std::vector<int> keys;
        int selected; // after the keys; -1: the list is still open
        bool picked;
    };
    // Every case opens on entry 2, "c". Down moves to 3, the last entry. Up has to skip entry 1,
    // which is disabled, and the separator after entry 0, and so lands on 0.
    const Case cases[] = {
        {"Return picks the entry it opened on", {Return}, 2, true},
        {"Down then Return", {Down, Return}, 3, true},
        {"Down stops at the last", {Down, Down, Down, Return}, 3, true},
        {"Up passes a disabled entry and a separator", {Up, Return}, 0, true},
        {"Up stops at the first", {Up, Up, Up, Return}, 0, true},
        {"Escape picks none", {Down, Escape}, 2, false},
        {"other keys are the list's too", {Tab, A, Down}, -1, false},
    };
    combo.addEntry("a");
    combo.addEntry("b");
    combo.addEntry("c");
    combo.addEntry("d");
    combo.addSeparatorAfter(0);
    combo.setEntryEnabled(1, false);
    testkit::ProbeWidget field("field", &log, true);
    field.resize(100, 20);
    field.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 200)));
    viewport.root()->addChild(&field);
    int toWindow = 0;
    viewport.keyPressed.connect([&](const KeyEvent&) { ++toWindow; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the selection left by the previous case, since the list opens on the selected
        // entry.
        combo.setCurrentIndex(2);
        click(&combo);
        GenericMenu* list = combo.genericMenu();
        ASSERT_TRUE(list->visible());
        // Focus goes to the field after the list has opened, so the field would receive the keys
        // if the list did not take them first.
        viewport.setFocusWidget(&field);
        log.clear();
        for (int k : c.keys) {
            // Text input is sent along with each key, because a character arrives separately from
            // the key press and must be kept from the field as well.
            viewport.charInput('x');
            viewport.keyDown(k);
            viewport.keyUp(k);
        }
        EXPECT_EQ(list->visible(), c.selected < 0);
        if (c.selected >= 0)
            EXPECT_EQ(combo.currentIndex(), c.selected);
        // Counts user picks of the expected entry. For Escape this matters: the index is 2 either
        // way, and only the missing "user 2" shows that nothing was picked.
        EXPECT_EQ(std::count(log.begin(), log.end(), "user " + std::to_string(c.selected)), c.picked ? 1 : 0);
        // The field writes to the same log with the prefix "field."; rfind with position 0 tests
        // for that prefix.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.rfind("field.", 0) == 0; }),
                  0);
        EXPECT_EQ(toWindow, 0);
        EXPECT_TRUE(viewport.unhandledKeys.empty());
        // The last case leaves its list open, so the list is closed here whatever the outcome.
        list->close();
    }
    // The field is a local variable, so it is taken out of the tree before it goes out of scope.
    viewport.root()->removeChild(&field);
}

// A key held since before the list opened (P holds the comparison in the editor) is released to
// the widget that had its press, list or no list.
TEST_F(ComboBoxTest, AKeyHeldBeforeTheListOpenedIsReleasedBeneathIt)
{
    combo.addEntry("a");
    testkit::ProbeWidget field("field", &log, true);
    viewport.root()->addChild(&field);
    viewport.setFocusWidget(&field);
    // The press happens while no list is open, so it belongs to the field; only its release comes
    // after the opening.
    viewport.keyDown(0x50);
    click(&combo);
    ASSERT_TRUE(combo.genericMenu()->visible());
    viewport.setFocusWidget(&field);
    log.clear();
    viewport.keyUp(0x50);
    // 0x50 is 80 in decimal. The log was cleared just before, so the release is the only event the
    // field may have received.
    EXPECT_EQ(log, std::vector<std::string>{"field.keyUp 80"});
    EXPECT_TRUE(combo.genericMenu()->visible());
    viewport.root()->removeChild(&field);
}

// With the pointer gone from the entry it highlighted there is none: Return closes the list alone,
// and Down starts at the first entry.
TEST_F(ComboBoxTest, ReturnWithNoHighlightClosesTheListAlone)
{
    combo.addEntry("a");
    combo.addEntry("b");
    combo.setCurrentIndex(1);
    // The order of the passes matters. The first picks nothing, so index 1 stays selected and the
    // second opens on item 1 again; the second pass then moves the selection to 0.
    for (const bool down : {false, true}) {
        click(&combo);
        GenericMenu* list = combo.genericMenu();
        EXPECT_EQ(list->currentItem(), listItem(1));
        const GuiVec2 p = listItem(0)->mapToGlobal(GuiVec2(5, 5));
        viewport.mouseMove(p);
        EXPECT_EQ(list->currentItem(), listItem(0));
        // This point lies near the viewport's far corner, off the list, so the highlight is
        // dropped rather than moved to another item.
        viewport.mouseMove(GuiVec2(390, 290));
        ASSERT_EQ(list->currentItem(), nullptr);
        log.clear();
        if (down)
            viewport.keyDown(40);
        viewport.keyDown(13);
        EXPECT_FALSE(list->visible());
        const std::vector<std::string> picked{"set 0", "changed 0", "user 0"};
        EXPECT_EQ(log, down ? picked : std::vector<std::string>());
    }
}

TEST_F(ComboBoxTest, OpensAboveWhenThereIsNoRoomBelow)
{
    for (const char* e : {"1", "2", "3", "4", "5", "6", "7", "8"})
        combo.addEntry(e);
    // The button now covers y 250 to 270 in a viewport 300 high, which leaves 30 below it.
    combo.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 250)));
    click(&combo);
    GenericMenu* list = combo.genericMenu();
    // Makes sure the list really is too tall for those 30, or the test would prove nothing. Its
    // bottom edge must then meet the button's top at 250.
    ASSERT_GT(list->height(), 30);
    EXPECT_EQ(list->position().y + list->height(), 250);
    EXPECT_EQ(list->position().x, 50);
}

TEST_F(ComboBoxTest, RemovingTheSelectedLastEntryKeepsItsCaption)
{
    // With no entries there is nothing to remove, which is reported as false.
    EXPECT_FALSE(combo.removeLastEntry());
    combo.addEntry("a");
    combo.addEntry("b");
    combo.setCurrentIndex(1);
    EXPECT_TRUE(combo.removeLastEntry());
    EXPECT_EQ(combo.currentIndex(), -1);
    // The index says that nothing is selected, yet the removed entry's text is still shown.
    EXPECT_EQ(combo.currentText(), "b");

    test::AssertionRecorder asserts;
    combo.addEntry("c");
    // The entries are "a" and "c", so 9 is out of range. This call and the unknown name below
    // record one assertion each, and the index reads 1 after both.
    combo.setCurrentIndex(9);
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setCurrentEntry("missing");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(asserts.count(), 2u);
    combo.clear();
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.count(), 0u);
}

// A platform menu that records what the combo box puts in it and where it shows it.
struct RecordedItem : MenuItem
{
    explicit RecordedItem(const FastString& c) : caption_(c) {}
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool e) override { enabled = e; }
    bool isChecked() const override { return checked; }
    void setChecked(bool c) override { checked = c; }
    FastString caption() const override { return caption_; }
    void setCaption(const FastString& c) override { caption_ = c; }
    std::uint32_t position() const override { return 0; }
    void setImage(const util::SharedPtr<imaging::Image>&) override {}
    MenuItem* addItem(const FastString&, const Shortcut&) override { return nullptr; }
    void addSeparator() override {}
    void removeItem(MenuItem*) override {}
    void removeAt(std::size_t) override {}
    FastString caption_;
    bool enabled = true;
    bool checked = false;
};

// Keeps its items in the _items list that it takes from Menu, which lets the test reach them later
// through itemAt.
struct RecordedMenu : Menu
{
    explicit RecordedMenu(std::vector<std::string>* log) : _log(log) {}
    MenuItem* addItem(const FastString& caption, const Shortcut&) override
    {
        _items.push_back(new RecordedItem(caption));
        return _items.back();
    }
    // Logged when it is added, whereas items are logged only at pop-up. That is why "separator"
    // stands first in the expected log although it was added after the first entry.
    void addSeparator() override { _log->push_back("separator"); }
    void removeItem(MenuItem*) override {}
    void removeAt(std::size_t) override {}
    // Writes out the items at this point, not in addItem, because an item's checked and enabled
    // flags can be set after it has been added.
    void doPopup(Widget*, GuiVec2 p) override
    {
        for (MenuItem* i : _items)
            _log->push_back(i->caption().toStdString() + (i->isChecked() ? " checked" : "") +
                            (i->isEnabled() ? "" : " disabled"));
        _log->push_back("popup " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    std::vector<std::string>* _log;
};

struct NativeMenuViewport : FakeViewport
{
    using FakeViewport::FakeViewport;
    // Remembers the latest menu, so that the test can activate one of its items as the platform
    // would.
    Menu* createPopupMenu() override
    {
        last = new RecordedMenu(&log);
        return last;
    }
    std::vector<std::string> log;
    RecordedMenu* last = nullptr;
};

TEST(ComboBoxNative, FillsAndShowsThePlatformMenu)
{
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    NativeMenuViewport viewport(GuiVec2(400, 300));
    viewport.setStyle(&style);
    ComboBox combo(true, "ComboBox");
    viewport.root()->addChild(&combo);
    combo.resize(100, 20);
    combo.addEntry("first", "First alias");
    combo.addEntry("second");
    combo.addEntry("second");
    combo.setEntryEnabled(2, false);
    combo.addSeparatorAfter(0);
    std::vector<int> picked;
    combo.userSelected.connect([&](const int& i) { picked.push_back(i); });

    // The combo box sits at the origin and is 100 by 20, so this hits the button, and the menu is
    // expected at its lower left corner, 0,20.
    viewport.mouseDown(GuiVec2(10, 10));
    viewport.mouseUp(GuiVec2(10, 10));
    EXPECT_FALSE(combo.usesGenericMenu());
    EXPECT_EQ(combo.genericMenu(), nullptr);
    EXPECT_EQ(viewport.log, (std::vector<std::string>{"separator", "First alias checked", "second", "second disabled",
                                                      "popup 0,20"}));
    // The third entry's text is the second's: picking it selects the first of that text.
    static_cast<MenuItem*>(viewport.last->itemAt(std::size_t(2)))->activate();
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(picked, (std::vector<int>{1}));
    viewport.root()->removeChild(&combo);
}

TEST_F(ComboBoxTest, HintFitsTheWidestEntry)
{
    // The side margins add up to 20 and those at top and bottom to 4, the two amounts added to the
    // text size below.
    style.metrics = {{"ComboBox/LeftMargin", 4}, {"ComboBox/RightMargin", 16}, {"ComboBox/TopMargin", 2},
                     {"ComboBox/BottomMargin", 2}};
    combo.setMetricsName("ComboBox");
    combo.addEntry("ab");
    combo.addEntry("abcdef");
    const GuiRect wide = combo.font()->boundingBox(FastString("abcdef"));
    // The widest text sets the width, and the text height counts as at least 5 before the margins
    // are added.
    EXPECT_EQ(combo.sizeHint(), GuiVec2(wide.width() + 20, std::max(5.0, wide.height()) + 4));
}

} // namespace
