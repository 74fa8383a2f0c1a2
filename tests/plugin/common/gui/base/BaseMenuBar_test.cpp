/*
 * Builds BaseMenuBar on a fake window and checks the File menu's items, shortcuts, translation and
 * the controller calls they trigger. The fixture gives each test a fresh configuration backed by a
 * file in a temporary folder. A test sets its developer option and translator first and constructs
 * the bar afterwards, then reads the finished menu through label() and items(). Activating an item
 * ends in MenuController, which logs a short word per operation.
 */
#include "plugin/common/gui/base/BaseMenuBar.h"

#include "gui/MenuItem.h"
#include "gui/testkit/FakeWindow.h"
#include "gui/x11/MenuWin32.h"
#include "i18n/Translate.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace oru::plugin_common {

namespace base_menu_bar_test {
namespace test = oru::test;
namespace {

// A window whose menu bar is the platform's menu model, as the real window hands it out.
struct MenuWindow : gui::testkit::FakeWindow
{
    // The window keeps ownership of the menu model and hands out its address, so the window has to
    // outlive a BaseMenuBar built on it. In the tests the bar is a local and goes before the
    // fixture's members.
    gui::IMenu* menu() override { return &bar; }
    bool hasMenu() const override { return true; }
    gui::MenuWin32 bar;
};

struct MenuController : test::NullController
{
    void openImages() override { calls.push_back("open"); }
    void saveImageAs() override { calls.push_back("save"); }
    void saveFilterStateAsPreset() override { calls.push_back("state"); }
    void acceptAndQuit() override { calls.push_back("quit"); }
    std::vector<std::string> calls;
};

// German for everything but what a developer item must keep.
struct German : i18n::ITranslator
{
    // Known captions get a real German text and any other key gets " (de)" appended. A caption
    // that passed through here is therefore recognisable, and one that stays plain English was not
    // translated.
    text::FastString translate(const text::FastString& key) const override
    {
        const std::string k = key.toStdString();
        if (k == "File")
            return "Datei";
        if (k == "Open Images...")
            return "Bilder öffnen...";
        if (k == "Save Image as...")
            return "Bild speichern unter...";
        if (k == "Quit")
            return "Beenden";
        return key + " (de)";
    }
};

struct MenuBarTest : ::testing::Test
{
    MenuBarTest()
    {
        // The process id keeps test processes that run side by side from sharing, and later
        // deleting, the same folder.
        folder = std::filesystem::temp_directory_path() / ("oru_menubar_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        configuration = util::SharedPtr<GlobalConfiguration>(
            new GlobalConfiguration(text::FastString((folder / "test.cfg").string())));
        // Makes this configuration the global one before any bar is created.
        GlobalConfiguration::Instance(configuration);
    }
    ~MenuBarTest() override
    {
        // A translator installed by a test is a local object of that test and no longer exists
        // here, so the global pointer is cleared before another test can translate through it.
        i18n::setTranslator(nullptr);
        configuration.reset();
        std::filesystem::remove_all(folder);
    }

    struct Item
    {
        std::string caption;
        gui::Shortcut shortcut;
    };
    // The text a person reads: the native caption without its mnemonic mark and shortcut column.
    static std::string label(gui::MenuItem* item)
    {
        // A caption such as "&Quit\tCtrl+Q" becomes "Quit". Without a tab, find() returns npos and
        // substr() keeps the whole text. The mark is removed just at the front, so an ampersand
        // further in would stay.
        std::string c = item->caption().toStdString();
        c = c.substr(0, c.find('\t'));
        if (!c.empty() && c[0] == '&')
            c.erase(0, 1);
        return c;
    }
    static std::vector<Item> items(gui::MenuItem* file)
    {
        std::vector<Item> out;
        for (std::size_t i = 0; i < file->count(); ++i)
            out.push_back({label(file->itemAt(i)), file->itemAt(i)->shortcut()});
        return out;
    }

    util::SharedPtr<MenuController> controller{new MenuController};
    MenuWindow window;
    std::filesystem::path folder;
    util::SharedPtr<GlobalConfiguration> configuration;
};

TEST_F(MenuBarTest, FileMenuHasThreeItemsWithoutDeveloperOptions)
{
    BaseMenuBar bar(&window, controller);
    ASSERT_EQ(window.bar.Menu::count(), 1u);
    EXPECT_EQ(label(bar.fileMenu()), "File");
    const auto list = items(bar.fileMenu());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].caption, "Open Images...");
    EXPECT_EQ(list[0].shortcut, (gui::Shortcut{8, 'O'}));
    EXPECT_EQ(list[1].caption, "Save Image as...");
    EXPECT_EQ(list[1].shortcut, (gui::Shortcut{8, 'S'}));
    EXPECT_EQ(list[2].caption, "Quit");
    EXPECT_EQ(list[2].shortcut, (gui::Shortcut{8, 'Q'}));
    // Without developer options the accessor returns null, so its result must be checked before
    // use.
    EXPECT_EQ(bar.saveStateItem(), nullptr);
}

TEST_F(MenuBarTest, DeveloperOptionsAddTheUntranslatedStateItem)
{
    // The option is set before the bar is constructed, because the extra item is expected right
    // after construction.
    configuration->setBool("INTERN", "showDeveloperOptions", true, true);
    German german;
    i18n::setTranslator(&german);
    BaseMenuBar bar(&window, controller);
    const auto list = items(bar.fileMenu());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(label(bar.fileMenu()), "Datei");
    EXPECT_EQ(list[0].caption, "Bilder öffnen...");
    // The state item sits at index 2, between saving and quitting, and moves Quit to index 3. Its
    // English caption under the German translator proves that it bypasses translation.
    EXPECT_EQ(list[2].caption, "Save Filter State as XML (preset)");
    EXPECT_EQ(list[2].shortcut, (gui::Shortcut{24, 'S'}));
    EXPECT_EQ(list[3].caption, "Beenden");
}

TEST_F(MenuBarTest, ItemsCallTheControllerOperations)
{
    configuration->setBool("INTERN", "showDeveloperOptions", true, true);
    BaseMenuBar bar(&window, controller);
    // The developer option set above is what makes saveStateItem() non-null here. The log must
    // then show the four operations in the order of activation.
    for (gui::MenuItem* item : {bar.openItem(), bar.saveItem(), bar.saveStateItem(), bar.quitItem()})
        item->activate();
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"open", "save", "state", "quit"}));
}

TEST_F(MenuBarTest, WithoutControllerItIsReportedAndItemsDoNothing)
{
    controller.reset();
    // The recorder has to exist before the bar is built, since the missing controller is reported
    // during construction, and exactly once.
    test::AssertionRecorder assertions;
    BaseMenuBar bar(&window, controller);
    EXPECT_EQ(assertions.countOf("\"appctrl\""), 1u);
    // Activating an item without a controller must simply return. The menu still has its three
    // regular items.
    bar.quitItem()->activate();
    EXPECT_EQ(items(bar.fileMenu()).size(), 3u);
}

} // namespace
} // namespace base_menu_bar_test

} // namespace oru::plugin_common
