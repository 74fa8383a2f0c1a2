/*
 * Exercises the help button through simulated clicks and menu events, and the helpers that build
 * and open web pages. A fake GUI application collects the addresses, so a test can read what would
 * have been opened. The fixture installs a controller with an empty widget registry, gives the
 * button a tour manager and places it near the foot of a styled viewport. A click then opens
 * either the web help or a menu, depending on setShowMenu. The menu lists the web help first and
 * the manager's tours after it.
 */
#include "plugin/common/gui/helpsystem/HelpMenuButton.h"

#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialogInterface.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "plugin/common/io/Configuration.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {

namespace help_menu_button_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;
using text::FastString;

// The controller's web help as the application opens it.
struct WebHelpController : test::HelpTestController
{
    // The qualified name is needed: inside this class openWebHelp means the member itself, which
    // takes no argument.
    void openWebHelp() override { plugin_common::openWebHelp(FastString("tvl2")); }
};

// Accepts each bubble and displays nothing, so the tour manager can be initialized without a real
// dialog.
struct NullDialog : HelpBubbleDialogInterface
{
    bool showBubble(const HelpTourBubble&, std::uint64_t, std::uint64_t) override { return true; }
    void hide() override {}
    void setWindowSize(std::int32_t, std::int32_t) override {}
    void setParentWidget(gui::Widget*) override {}
};

struct HelpMenuButtonTest : ::testing::Test
{
    HelpMenuButtonTest()
    {
        ApplicationController::setInstance(controller);
        // Tour entries are enabled by what is registered here, so each test starts from an empty
        // registry.
        oru::test::setAsController(controller->widgetRegistry,
                                   util::SharedPtr<WidgetRegistry>(new WidgetRegistry));
        viewport.setStyle(&style);
        button.initialize(&manager);
        // With automatic sizing off the button covers x 10 to 90 and y 560 to 590, which keeps the
        // point (20, 570) used by click inside it.
        button.setAutoSize(false);
        button.resize(GuiVec2(80, 30));
        button.setTransform(gui::GuiTransform::makeTranslation(GuiVec2(10, 560)));
        viewport.root()->addChild(&button);
        manager.initialize(&dialog);
    }
    ~HelpMenuButtonTest() override
    {
        viewport.root()->removeChild(&button);
        // Runs after each test, including those that never registered this id.
        controller->widgetRegistry->unregisterWidget(FastString("Registered"));
    }

    void click()
    {
        viewport.mouseDown(GuiVec2(20, 570));
        viewport.mouseUp(GuiVec2(20, 570));
    }
    // Returns the texts in menu order, so comparing the result checks the sorting as well as the
    // content.
    std::vector<std::string> entries()
    {
        std::vector<std::string> texts;
        for (std::uint64_t i = 0; i < button.menu()->count(); ++i)
            texts.push_back(button.menu()->entryAt(i)->text().toStdString());
        return texts;
    }

    gui::testkit::ScopedFakeGuiApplication app;
    util::SharedPtr<WebHelpController> controller{new WebHelpController};
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(800, 600)};
    NullDialog dialog;
    HelpTourManager manager;
    HelpMenuButton button{FastString("HelpButton"), controller};
};

TEST_F(HelpMenuButtonTest, WithoutTheMenuAClickOpensTheWebHelp)
{
    // The menu still exists in this mode; it just stays hidden.
    button.setShowMenu(false);
    click();
    ASSERT_EQ(app->openedUrls.size(), 1u);
    EXPECT_EQ(app->openedUrls[0].url, "https://help.ferrow.com/help/tvl2");
    EXPECT_FALSE(app->openedUrls[0].isFile);
    EXPECT_FALSE(button.menu()->visible());
}

TEST_F(HelpMenuButtonTest, TheMenuOpensAboveTheBottomBarWithWebHelpOnly)
{
    click();
    EXPECT_TRUE(app->openedUrls.empty());
    EXPECT_EQ(entries(), (std::vector<std::string>{"Web Help"}));
    EXPECT_TRUE(button.menu()->visible());
    EXPECT_EQ(button.menu()->parent(), viewport.popupLayer());
    const GuiVec2 p = button.menu()->position();
    EXPECT_EQ(p.x, 30.0);
    // The menu's lower edge lies at 600 - 22 = 578 whatever its height, so a longer menu grows
    // upwards.
    EXPECT_EQ(p.y, 600.0 - button.menu()->height() - 22.0);
    button.menu()->entryAt(0)->OnTriggered.emit(gui::MenuEvent());
    EXPECT_EQ(app->openedUrls.size(), 1u);
}

TEST_F(HelpMenuButtonTest, ToursAreListedByTitleAndEnabledWhenPossible)
{
    // The tours are added in the reverse of the expected order, so a list in order of insertion
    // would fail.
    manager.addTour(FastString("b-tour"), FastString("second tour"));
    manager.addTour(FastString("a-tour"), FastString("First Tour"));
    manager.addBubble(FastString("a-tour"), FastString("one"), new InfoTextContainer, new InfoTextContainer, 3);
    manager.connectBubble(FastString("a-tour"), FastString("one"), FastString("Registered"));
    // Initializing again with the same manager rebuilds the menu, now with the tours, and must not
    // add "Web Help" twice.
    button.initialize(&manager);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Web Help", "First Tour", "second tour"}));
    click();
    // tourEntries leaves out "Web Help", so index 0 is "First Tour". It is disabled because the
    // widget its bubble is connected to is not registered yet.
    EXPECT_FALSE(button.tourEntries()[0].entry->isEnabled());
    button.menu()->close();
    gui::Widget w(false, true);
    controller->widgetRegistry->registerWidget(&w, FastString("Registered"));
    // The menu is closed and opened again because opening it is what brings the enabled states up
    // to date.
    click();
    EXPECT_TRUE(button.tourEntries()[0].entry->isEnabled());
    // This tour has no bubbles at all, so registering a widget does not enable it.
    EXPECT_FALSE(button.tourEntries()[1].entry->isEnabled());
}

TEST_F(HelpMenuButtonTest, InstantHelpEntryFollowsThePanel)
{
    // The entry's text names what a click will do: an open panel gives "Close Instant Help".
    // Triggering it clears showHelpPanel, and the text is checked again once the menu has been
    // opened.
    controller->showHelpPanel = true;
    button.setShowInstantHelpEntry(true);
    ASSERT_NE(button.instantHelpEntry(), nullptr);
    EXPECT_EQ(button.instantHelpEntry()->text(), FastString("Close Instant Help"));
    button.instantHelpEntry()->OnTriggered.emit(gui::MenuEvent());
    EXPECT_FALSE(controller->showHelpPanel.get());
    click();
    EXPECT_EQ(button.instantHelpEntry()->text(), FastString("Open Instant Help"));
}

TEST_F(HelpMenuButtonTest, ANullManagerLeavesTheButtonUninitialised)
{
    test::TestLogWriter log;
    HelpMenuButton other{FastString("HelpButton"), controller};
    // The null manager is reported by the return value and by the log, and the button stays usable
    // enough to be asked for its state.
    EXPECT_FALSE(other.initialize(nullptr));
    EXPECT_FALSE(other.isInitialized());
    EXPECT_EQ(log.countContaining("Can not initialize HelpMenuButton: null reference to help tour manager given."), 1u);
}

struct LowerTranslator : i18n::ITranslator
{
    FastString translate(const FastString& key) const override
    {
        // Only the key "HELP" is translated; other keys come back unchanged, so the expected
        // caption also proves which key was looked up.
        return key == FastString("HELP") ? FastString("hilfe") : key;
    }
};

TEST(HelpMenuButtonCaptionTest, CaptionIsTheTranslationInCapitals)
{
    LowerTranslator translator;
    i18n::setTranslator(&translator);
    HelpMenuButton button{FastString("HelpButton"), util::SharedPtr<ApplicationController>()};
    // The global translator points at a local object and is cleared before that goes away. The
    // caption is read afterwards and still holds the translation, so it was fixed during
    // construction.
    i18n::setTranslator(nullptr);
    EXPECT_EQ(button.caption(), FastString("HILFE"));
}

TEST(HelpMenuButtonStyleTest, AnIconWithoutACaptionPartIsReported)
{
    test::TestLogWriter log;
    gui::testkit::FakeStyle style;
    // Only the icon part is set. The style is read when the button joins the viewport; the icon is
    // then dropped with a log entry and the image name stays empty.
    style.strings["HelpButton/IconPart"] = "HelpIcon";
    gui::testkit::FakeViewport viewport{GuiVec2(200, 200)};
    viewport.setStyle(&style);
    HelpMenuButton button{FastString("HelpButton"), util::SharedPtr<ApplicationController>()};
    viewport.root()->addChild(&button);
    // The doubled spaces belong to the logged text, so the match depends on them.
    EXPECT_EQ(log.countContaining("HelpMenuButton: no caption part given, can not add icon  'HelpIcon' to  button. If "
                                  "icon part is specified, a caption part must always be given, too!"),
              1u);
    EXPECT_TRUE(button.imageName().empty());
    viewport.root()->removeChild(&button);
}

TEST(WebHelpLinksTest, AddressesAndTheOncePerVersionPage)
{
    EXPECT_EQ(webHelpUrl(FastString("tvl2")), FastString("https://help.ferrow.com/help/tvl2"));
    EXPECT_EQ(usageStatisticsInfoUrl(FastString("en")), FastString("https://www.ferrow.com/en/ceip"));
    EXPECT_EQ(productFamilyUrl(), FastString("https://oru.ferrow.com/"));

    gui::testkit::ScopedFakeGuiApplication app;
    Configuration shared;
    // Both versions missing: both read "1.0.0.0", nothing opens.
    EXPECT_FALSE(openWebPageAfterUpdate(shared));
    shared.setString(FastString("Installer"), FastString("Version"), FastString("2.8.0.1"), true);
    EXPECT_TRUE(openWebPageAfterUpdate(shared));
    // Without an "Update" group the version is stored all the same, so the page opens once.
    EXPECT_FALSE(openWebPageAfterUpdate(shared));
    ASSERT_EQ(app->openedUrls.size(), 1u);
    EXPECT_EQ(app->openedUrls[0].url, "https://oru.ferrow.com/");
}

} // namespace
} // namespace help_menu_button_test

} // namespace oru::plugin_common
