/*
 * Builds the update screen in a fake window, presses its buttons with simulated mouse clicks and
 * checks the texts, the opened addresses and the modal result. The fixture's open() supplies the
 * style, the window and a link opener that just records, so no browser starts. Clicks go through
 * the window's viewport, and show() is called afterwards to read the result they left. A separate
 * table covers the address check on its own.
 */
#include "plugin/common/gui/splashscreen/CheckForUpdateScreen.h"

#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/FakeWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::plugin_common {
namespace {

using gui::GuiVec2;
using gui::testkit::FakeWindow;
using text::FastString;

struct CheckForUpdateScreenTest : ::testing::Test
{
    // May be called repeatedly in one test. create() runs before reset() drops the previous
    // screen, so window already points to the new window when the old screen goes away.
    void open(const std::string& version, const std::string& address)
    {
        style.metrics["CheckForUpdateScreen/TotalWidth"] = 520.9;
        style.metrics["CheckForUpdateScreen/TotalHeigth"] = 300;
        screen.reset(CheckForUpdateScreen::create(
            ModalScreen::WindowCreator([this](unsigned flags) -> gui::Window* {
                window = new FakeWindow(false, static_cast<int>(flags));
                window->viewport();
                window->fakeViewport()->setStyle(&style);
                return window;
            }),
            FastString("CheckForUpdateScreen"), version, address,
            CheckForUpdateScreen::LinkOpener([this](const FastString& url) {
                opened.push_back(url.toStdString());
                return true;
            })));
    }

    // Presses and releases at the middle of the widget in global coordinates, so the event takes
    // the normal route through the viewport.
    void click(gui::Widget* w)
    {
        const GuiVec2 p = w->mapToGlobal(GuiVec2(w->width() / 2, w->height() / 2));
        window->fakeViewport()->mouseDown(p);
        window->fakeViewport()->mouseUp(p);
    }

    gui::testkit::ScopedFakeGuiApplication app;
    gui::testkit::FakeStyle style;
    FakeWindow* window = nullptr;
    std::vector<std::string> opened;
    // Declared last and so destroyed first, while the style and the list used by its callbacks
    // still exist.
    std::unique_ptr<CheckForUpdateScreen> screen;
};

TEST_F(CheckForUpdateScreenTest, InstallNowOpensTheAddressAndCloses)
{
    open("2.9.1.40", "https://downloads.ferrow.test/tonvale-2.9.1.tar.gz");
    // The fractional width 520.9 from the style is cut to 520, not rounded up.
    EXPECT_EQ(window->sizes.back(), math::Vec2i(520, 300));
    EXPECT_EQ(screen->headline()->caption(), FastString("Oru Collection - Update available"));
    EXPECT_EQ(screen->paragraph(0)->caption(), FastString("New version available (Build 2.9.1.40)"));
    EXPECT_EQ(screen->paragraph(1)->caption(), FastString("Would you like to download this new version now?"));
    click(screen->installButton());
    EXPECT_EQ(opened, std::vector<std::string>{"https://downloads.ferrow.test/tonvale-2.9.1.tar.gz"});
    EXPECT_EQ(screen->show(), 1);
}

TEST_F(CheckForUpdateScreenTest, LaterOnlyCloses)
{
    open("2.9", "https://downloads.ferrow.test/x");
    click(screen->laterButton());
    EXPECT_TRUE(opened.empty());
    // The result is the same 1 as after installing, so it does not tell a caller which button was
    // pressed.
    EXPECT_EQ(screen->show(), 1);
}

TEST_F(CheckForUpdateScreenTest, VersionTextIsTakenAsItIs)
{
    // The percent sign, asterisk and parentheses would show up any treatment of the version as a
    // pattern or format string.
    open("9%* (beta)", "https://d.test/x");
    EXPECT_EQ(screen->paragraph(0)->caption(), FastString("New version available (Build 9%* (beta))"));
}

TEST_F(CheckForUpdateScreenTest, AddressThatIsNotHttpsIsNeverOpened)
{
    for (const char* address : {"http://d.test/x", "file:///usr/bin/xterm", "/usr/bin/xterm", "javascript:x"}) {
        opened.clear();
        open("2.9", address);
        click(screen->installButton());
        // A refused address opens nothing, yet the button still closes the screen with 1.
        EXPECT_TRUE(opened.empty()) << address;
        EXPECT_EQ(screen->show(), 1) << address;
    }
}

TEST_F(CheckForUpdateScreenTest, StyleReloadRebuildsButtonsWithTheSameTexts)
{
    open("2.9", "https://d.test/x");
    gui::Pusher* before = screen->installButton();
    screen->rebuildContent();
    // Rebuilding replaces the buttons, so a pointer fetched earlier must not be used again; here
    // it is just compared, and the click below asks for the button anew.
    EXPECT_NE(screen->installButton(), before);
    EXPECT_EQ(screen->paragraph(0)->caption(), FastString("New version available (Build 2.9)"));
    click(screen->installButton());
    EXPECT_EQ(opened, std::vector<std::string>{"https://d.test/x"});
}

TEST(CheckForUpdateScreenAddress, OnlyAbsoluteHttpsAddressesAreSafe)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://d.test/x", true}, {"HTTPS://d.test/x?a=1#b", true}, {"http://d.test/x", false},
        {"https://", false},        {"https:///etc/passwd", false},  {"https://d.test/a b", false},
        {"https://d.test/\n", false}, {"file:///x", false},          {"", false},
        {" https://d.test/", false}};
    for (const auto& [address, safe] : cases)
        EXPECT_EQ(CheckForUpdateScreen::isSafeDownloadAddress(address), safe) << address;
}

} // namespace
} // namespace oru::plugin_common
