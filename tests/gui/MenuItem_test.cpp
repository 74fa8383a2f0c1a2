/*
 * Exercises the menu model and its native X11 counterpart together: menus are filled through
 * addItem, found again by command identifier, and compared with the entries the platform layer
 * reports. The model tests need no native handle. The native tests mostly fill a menu, build it,
 * take its handle, then change the model and call menuEntries again, because the returned vector
 * is a copy that does not follow later changes. Identifiers and the shortcut table span menus, so
 * tests compare differences instead of absolute values.
 */
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "platform/x11/NativeMenus.h"
#include "text/Utf.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"

#include <algorithm>
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// Records what the model asks of a menu's popup.
class RecordingMenu : public MenuWin32
{
public:
    // Stands in for the native step of popup(), leaving just a mark of when it was reached.
    void doPopup(Widget*, GuiVec2) override { log.push_back("doPopup"); }
    // The OnUpdate handler in the test writes here too, so one vector holds the order of both
    // events.
    std::vector<std::string> log;
};

std::u16string u16(const char* s)
{
    return text::toWString(s);
}

} // namespace

// One counter serves every menu here: if "One" gets n, "Two" in the other menu gets n + 1.
// Deleting "Two" ends its lookup but does not free its number, so "Three" gets n + 2.
TEST(MenuModel, CommandIdentifiersAreConsecutiveAndNeverReused)
{
    MenuWin32 a, b;
    MenuItem* first = a.addItem("One", {});
    MenuItem* second = b.addItem("Two", {});
    EXPECT_EQ(second->commandId(), first->commandId() + 1);
    EXPECT_EQ(MenuItem::itemForCommand(first->commandId()), first);

    // Taken before the deletion, so that no later line needs the pointer.
    const std::uint32_t gone = second->commandId();
    EXPECT_TRUE(b.deleteItem(second));
    EXPECT_EQ(MenuItem::itemForCommand(gone), nullptr);
    EXPECT_EQ(a.addItem("Three", {})->commandId(), gone + 1);
}

TEST(MenuModel, LookupAndRemovalErrors)
{
    MenuWin32 menu, other;
    MenuItem* foreign = other.addItem("Elsewhere", {});
    menu.addItem("Mine", {});
    EXPECT_FALSE(menu.deleteItem(foreign));
    EXPECT_EQ(menu.count(), 1u);
    EXPECT_EQ(other.count(), 1u);

    // Must be alive before the failing call in order to record its assertion.
    test::AssertionRecorder asserts;
    const Menu& m = menu;
    // With one item, index 1 is the first one out of range. The call reports the assertion and
    // also throws.
    EXPECT_THROW(m.itemAt(std::size_t(1)), std::out_of_range);
    EXPECT_EQ(asserts.countOf("\"index < _items.size()\""), 1u);
}

// Both slash and backslash separate components. A path ending in a separator has an empty last
// component, and one without a separator is its own caption.
TEST(MenuModel, FileItemCaptionIsTheLastPathComponent)
{
    struct Case
    {
        const char* path;
        const char* caption;
    };
    MenuWin32 menu;
    for (const Case& c : {Case{"/photos/2026/sky.tif", "sky.tif"}, Case{"C:\\img\\a.jpg", "a.jpg"},
                          Case{"/photos/", ""}, Case{"plain.png", "plain.png"}}) {
        // The cast is unchecked and relies on MenuWin32 creating its items as MenuItemWin32.
        auto* item = static_cast<MenuItemWin32*>(menu.addFileItem(c.path, {}));
        EXPECT_EQ(item->text(), c.caption) << c.path;
    }
}

TEST(MenuModel, UpdateTakesStatesFromProviders)
{
    MenuWin32 menu;
    MenuItem* item = menu.addItem("Grid", {});
    item->setCheckProvider([] { return true; });
    item->setEnabledProvider([] { return false; });
    // The provider answers are read back after update(), with no native menu built.
    menu.update();
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(item->isEnabled());
}

TEST(MenuModel, PopupEmitsUpdateOnceAfterShowing)
{
    RecordingMenu menu;
    menu.OnUpdate.connect([&](const Event&) { menu.log.push_back("update"); });
    // The override replaces the native doPopup, so the single update seen here comes from popup()
    // itself. With the native step in place there are two for each popup.
    menu.popup(nullptr, GuiVec2(1, 2));
    EXPECT_EQ(menu.log, (std::vector<std::string>{"doPopup", "update"}));
}

// The ampersand goes before the letter equal to the key code, and case counts: 88 is X, so the
// small x in "Exit" gets none. Without modifiers the mnemonic stays but the shortcut text after
// the tab is dropped. Modifiers appear in the order Ctrl, Shift, Alt.
TEST(NativeMenu, CaptionsCarryMnemonicAndShortcut)
{
    struct Case
    {
        const char* caption;
        Shortcut shortcut;
        const char* shown;
    };
    for (const Case& c : {
             Case{"Quit", {8, 81}, "&Quit\tCtrl+Q"},
             Case{"Quit", {0, 81}, "&Quit"},
             Case{"Open Images...", {8, 79}, "&Open Images...\tCtrl+O"},
             Case{"Save", {8 | 16 | 32, 83}, "&Save\tCtrl+Shift+Alt+S"},
             // Only the key's own letter is a mnemonic; existing ampersands stay.
             Case{"Exit", {0, 88}, "Exit"},
             Case{"R&GB", {8, 66}, "R&G&B\tCtrl+B"},
             Case{"-", {}, "-"},
         })
        EXPECT_EQ(MenuItemWin32::composeCaption(c.caption, c.shortcut), c.shown) << c.caption;
}

TEST(NativeMenu, RealisedBarFollowsTheModel)
{
    MenuWin32 bar;
    bar.addItem("File", {});
    MenuItem* sep = bar.addItem("-", {});
    // A dash is a separator only without a shortcut; with keys it becomes an ordinary text entry.
    MenuItem* dashWithKeys = bar.addItem("-", {8, 81});
    MenuItem* quit = bar.addItem("Quit", {8, 81});
    (void)sep;
    (void)dashWithKeys;
    EXPECT_FALSE(bar.isCreated());
    bar.build();
    const pw::Hmenu h = bar.nativeHandle();
    ASSERT_TRUE(pw::isMenu(h));
    // MenuWin32 realises as a bar, whereas PopupMenuWin32 gives a popup menu.
    EXPECT_FALSE(pw::isPopupMenu(h));
    std::vector<pw::MenuEntry> entries = pw::menuEntries(h);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].type, pw::MFT_SEPARATOR);
    EXPECT_EQ(entries[2].type, pw::MFT_STRING);
    EXPECT_EQ(entries[3].text, u16("&Quit\tCtrl+Q"));
    EXPECT_EQ(entries[3].id, quit->commandId());

    // Removing the first entry renumbers the rest: the former fourth is now native entry 2.
    bar.removeAt(0);
    // Changed after the build, so this has to reach the native entry at the item's new position.
    // The old index 3 would lie past the three entries left.
    quit->setEnabled(false);
    entries = pw::menuEntries(h);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(quit->position(), 2u);
    EXPECT_EQ(entries[2].state & pw::MFS_GRAYED, pw::MFS_GRAYED);
    EXPECT_EQ(entries[0].state & pw::MFS_GRAYED, 0u);

    // A menu that lost an item is still found by its handle; a destroyed one is not.
    EXPECT_EQ(MenuWin32::menuForHandle(h), &bar);
}

TEST(NativeMenu, DestroyedMenuLeavesNoHandleBehind)
{
    // Compared as a difference, so menus that are alive outside this test do not matter.
    const std::size_t live = pw::liveMenuCount();
    // Declared outside the block because the handles are looked up after the menu is gone.
    pw::Hmenu h = 0, sub = 0;
    {
        PopupMenuWin32 menu;
        MenuItem* parent = menu.addItem("Recent", {});
        parent->addItem("a.jpg", {});
        // The sub-item was added before this call, so the parent is realised with a submenu and
        // has a handle for it.
        menu.build();
        h = menu.nativeHandle();
        sub = static_cast<MenuItemWin32*>(parent)->submenuHandle();
        EXPECT_TRUE(pw::isPopupMenu(h));
        EXPECT_EQ(MenuWin32::itemForSubmenu(sub), parent);
    }
    EXPECT_EQ(MenuWin32::menuForHandle(h), nullptr);
    EXPECT_EQ(MenuWin32::itemForSubmenu(sub), nullptr);
    EXPECT_EQ(pw::liveMenuCount(), live);
}

TEST(NativeMenu, LateChangesToRealisedItems)
{
    MenuWin32 bar;
    MenuItem* view = bar.addItem("View", {});
    MenuItem* grid = bar.addItem("Grid", {});
    grid->setCheckProvider([] { return true; });
    bar.build();
    const pw::Hmenu h = bar.nativeHandle();

    // The provider decides what is shown, whatever the stored state.
    grid->setChecked(false);
    EXPECT_EQ(pw::menuEntries(h)[1].state & pw::MFS_CHECKED, pw::MFS_CHECKED);

    // The first sub-item of an item realised as a leaf has no native menu to go into.
    view->addItem("Zoom", {});
    EXPECT_EQ(pw::menuEntries(h)[0].subMenu, 0u);

    grid->setCaption("Guides");
    EXPECT_EQ(pw::menuEntries(h)[1].text, u16("Guides"));
    // An item added after the build is appended to the native menu at once.
    bar.addItem("Help", {});
    EXPECT_EQ(pw::menuEntries(h).back().text, u16("Help"));

    auto pixels = imaging::ImageData<std::uint8_t, 4>::create(2, 3);
    // Two by three pixels of four bytes each make 24 bytes.
    std::fill(pixels->data(), pixels->data() + 24, std::uint8_t(255));
    grid->setImage(imaging::Image::fromImageData(pixels));
    // This shared pointer keeps the bitmap alive on its own; clearing the image later only empties
    // the entry's pointer.
    std::shared_ptr<const pw::MenuBitmap> shown = pw::menuEntries(h)[1].bitmap;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, 2);
    EXPECT_EQ(shown->bgra.size(), 24u);
    grid->setImage({});
    EXPECT_FALSE(pw::menuEntries(h)[1].bitmap);
}

TEST(NativeMenu, ShortcutTableListsItemsWithKeyAndModifiers)
{
    MenuWin32 bar;
    MenuItem* quit = bar.addItem("Quit", {8, 81});
    MenuItem* plain = bar.addItem("Zoom", {0, 90});
    // Returns 0 for an item that is not listed. No listed item in this test can be mistaken for
    // that, since its key fills the upper half.
    auto findIn = [](const std::vector<MenuShortcut>& t, std::uint32_t id) {
        for (const MenuShortcut& e : t)
            if (e.commandId == id)
                return e.shortcut;
        return std::uint64_t(0);
    };
    const std::vector<MenuShortcut> table = MenuWin32::shortcutTable();
    // The key sits in the upper 32 bits and the modifiers in the lower: 81 and 8 for Ctrl+Q.
    // "Zoom" has a key but no modifiers and is left out.
    EXPECT_EQ(findIn(table, quit->commandId()), (std::uint64_t(81) << 32) | 8);
    EXPECT_EQ(findIn(table, plain->commandId()), 0u);
    bar.removeItem(quit);
    EXPECT_EQ(MenuWin32::shortcutTable().size(), table.size() - 1);
}

TEST(NativeMenu, ChosenCommandActivatesOnlyLeaves)
{
    PopupMenuWin32 menu;
    MenuItem* parent = menu.addItem("Recent", {});
    parent->addItem("a.jpg", {});
    MenuItem* grid = menu.addItem("Grid", {});
    grid->setCheckProvider([] { return true; });
    std::vector<bool> activations;
    grid->OnActivated.connect([&](const MenuEvent& e) { activations.push_back(e.checked); });
    int parentActivations = 0;
    parent->OnActivated.connect([&](const MenuEvent&) { ++parentActivations; });
    int updates = 0;
    menu.OnUpdate.connect([&](const Event&) { ++updates; });

    std::uint32_t choice = grid->commandId();
    std::vector<pw::TrackRequest> requests;
    // The tracker plays the user's choice. It captures choice by reference, so changing the
    // variable makes the second popup answer with the parent's identifier.
    pw::setMenuTracker([&](const pw::TrackRequest& r) {
        requests.push_back(r);
        return choice;
    });
    menu.popup(nullptr, GuiVec2(10.4, 20.6));
    choice = parent->commandId();
    menu.popup(nullptr, GuiVec2(0, 0));
    // Removed before the locals that the tracker refers to go out of scope.
    pw::setMenuTracker(nullptr);

    // The event carries the provider's answer. Choosing the parent, which has a submenu, activates
    // nothing.
    EXPECT_EQ(activations, std::vector<bool>{true});
    EXPECT_EQ(parentActivations, 0);
    // Once before tracking, once after the popup.
    EXPECT_EQ(updates, 4);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].menu, menu.nativeHandle());
    // With these flags the choice comes back as the return value and no notification is sent, so
    // popup() has to activate the item itself.
    EXPECT_EQ(requests[0].flags, pw::TPM_RETURNCMD | pw::TPM_NONOTIFY);
    // Coordinates are rounded, not cut off: 10.4 becomes 10 and 20.6 becomes 21.
    EXPECT_EQ(requests[0].x, 10);
    EXPECT_EQ(requests[0].y, 21);
}
