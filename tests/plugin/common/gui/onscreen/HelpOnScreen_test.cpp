// The help system and the start-up screens in real windows with the product's style sheet: the
// INSTANT HELP panel with a text, a tour bubble beside its widget, the HELP menu, the usage-statistics
// question and the licence agreement. With ORU_SCREENSHOT_DIR set the pictures are written there.

// Before the X headers, whose macros clash with the configuration's names.
#include "plugin/common/io/Configuration.h"

#include "OnScreenFixture.h"
#include "gui/FrameLayout.h"
#include "gui/Pusher.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialog.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/HelpMenuButton.h"
#include "plugin/common/gui/helpsystem/HelpPanel.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "plugin/common/gui/licencedialog/LicenceDialog.h"
#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace oru::plugin_common {

namespace help_on_screen_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;
using testing::Capture;
using text::FastString;

// Builds the help widgets and the two start-up dialogs, drives them through their own methods and
// checks both the pixels read back and the state left behind. The first test assembles its window
// by hand from widgets on the stack. The dialog tests block in show(), so they work in two halves:
// pictureThen() arms a callback beforehand that captures the window and answers, and the
// expectations follow once show() returns. The fixture's window pointer joins the halves:
// creator() fills it when the dialog asks for its window, which must happen before pictureThen()
// is called.
struct ClickableHelpButton : HelpMenuButton
{
    using HelpMenuButton::HelpMenuButton;
    // Emits the signal directly, so opening the menu needs no pointer or key event.
    void click() { emitClicked(1); }
};

// Neighbouring channels may differ by two levels, so red and blue may end up four apart: 0x404244
// (64, 66, 68) passes, 0x404340 (64, 67, 64) does not.
bool neutral(std::uint32_t rgb)
{
    const int r = int(rgb >> 16) & 255, g = int(rgb >> 8) & 255, b = int(rgb) & 255;
    return std::abs(r - g) <= 2 && std::abs(g - b) <= 2;
}

class HelpOnScreen : public testing::OnScreenTest
{
protected:
    // Top-level windows made the way the application makes its dialogs.
    util::Function1<gui::Window*, unsigned> creator()
    {
        // Remembers the window for pictureThen() before handing it to the dialog. A second window
        // made through the same creator would replace the first here. The fixture never deletes
        // it.
        return util::Function1<gui::Window*, unsigned>([this](unsigned flags) -> gui::Window* {
            window = static_cast<gui::WindowWin32*>(app()->createWindow(int(flags), nullptr));
            return window;
        });
    }
    // Takes the picture once the window has been shown a while, then runs the answer.
    void pictureThen(Capture& picture, std::function<void()> answer)
    {
        // The 700 ms count from this call, before the modal loop starts, and not from the moment
        // the window is mapped. That is why the callback tests isMapped() as well.
        const auto start = std::chrono::steady_clock::now();
        // The callback runs after this method has returned, so start and answer are copied into
        // it. The picture is held by reference and must outlive the dialog's show(). Returning
        // false asks to be called again, true ends the polling.
        whileModal(window, [this, start, &picture, answer] {
            if (!isMapped(window) || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(700))
                return false;
            // The picture has to come first, because the answer may close the window it is read
            // from.
            picture = testing::captureWindow(window->viewportWin32()->childWindow());
            answer();
            return true;
        });
    }

    // Null until creator() has been called.
    gui::WindowWin32* window = nullptr;
};

TEST_F(HelpOnScreen, PanelBubbleAndMenuInTheEditorsCorner)
{
    test::HelpControllerScope controller;
    std::unique_ptr<gui::WindowWin32> w(createWindow());
    w->setClientSize(math::Vec2i(900, 600), true);
    gui::Widget* root = w->viewport()->rootWidget();

    // A left column with the help panel at its foot, a bottom bar with HELP, a control to explain.
    gui::FrameLayout frame;
    frame.setStyleName(FastString("WindowBackground"));
    gui::FrameLayout column;
    column.setStyleName(FastString("WindowBackground"));
    column.setAutoSize(false);
    // The column's height is the window's 600 less the 40 of the bottom bar. Automatic sizing is
    // off so that these numbers hold.
    column.resize(GuiVec2(270, 560));
    HelpPanel panel{FastString("HelpPanel"), controller.controller};
    gui::FrameLayout bottom;
    bottom.setStyleName(FastString("BottomBarBGNoSizeBtn"));
    bottom.setAutoSize(false);
    bottom.resize(GuiVec2(900, 40));
    ClickableHelpButton help{FastString("HelpButton"), controller.controller};
    gui::Pusher control(FastString("Structure"), FastString("Button"), FastString("Button"), false);
    control.setAutoSize(true);
    frame.add(&bottom, gui::FrameLayout::Bottom);
    frame.add(&column, gui::FrameLayout::Left);
    column.add(&panel, gui::FrameLayout::Bottom, 0, 0, 0, 0, 8);
    bottom.add(&help, gui::FrameLayout::Left, 10, 2, 6, 7, 12);
    frame.add(&control, gui::FrameLayout::Fill, 220, 300, 220, 300, 15);
    root->addChild(&frame);
    frame.resize(GuiVec2(900, 600));
    w->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(w.get()); }));

    UserInfoProvider provider;
    addCommonHelpContent(&provider, FastString("Tonvale 2"));
    panel.setCollapsed(false, false);
    const UserInfoProvider::Content* loupe = provider.info(FastString(helpids::CommonLoupeArea));
    // The content is dereferenced without a check, so the id must be one that
    // addCommonHelpContent() has put into the provider.
    controller->OnShowUserInfo.emit(*loupe);

    HelpBubbleDialog bubble{FastString("HelpBubble"), controller.controller};
    // The root stretches its children over the window: pop-ups live in its pop-up layer.
    bubble.setParentWidget(w->viewport()->popupLayer());
    // Repeats the client size given to the window above; the two have to change together.
    bubble.setWindowSize(900, 600);
    HelpTourManager manager;
    manager.initialize(&bubble);
    // The tour finds its widget by this name, which both connectBubble() calls repeat. The
    // registry is given the address of a stack object, so the entry is taken out again before the
    // test ends.
    controller->widgetRegistry->registerWidget(&control, FastString("Control"));
    manager.addTour(FastString("tour"), FastString("Getting started"));
    manager.addBubble(FastString("tour"), FastString("1"), new InfoTextContainer(FastString("STRUCTURE")),
                      new InfoTextContainer(FastString("Brings out fine detail and texture. Drag to the right for "
                                                       "more bite, to the left for a softer print.")),
                      1);
    manager.addBubble(FastString("tour"), FastString("2"), new InfoTextContainer(FastString("HELP")),
                      new InfoTextContainer(FastString("Opens the online help.")), 2);
    manager.connectBubble(FastString("tour"), FastString("1"), FastString("Control"));
    manager.connectBubble(FastString("tour"), FastString("2"), FastString("Control"));
    ASSERT_TRUE(manager.startTour(FastString("tour")));

    help.initialize(&manager);
    help.click();
    ASSERT_TRUE(help.menu()->visible());
    // The bubble fades in; a loaded machine takes longer than the fade's own time.
    ASSERT_TRUE(pumpUntil([&] { return bubble.visible() && !bubble.isAnimating(); }));
    // One more second of event handling lets the last state of the bubble and the menu reach the
    // window before it is read.
    gui::testkit::pumpEvents(*app(), 1.0);

    Capture picture = testing::captureWindow(w->viewportWin32()->childWindow());
    ASSERT_FALSE(picture.empty());
    testing::saveScreenshot(picture, "help_panel_bubble_menu");
    // The panel's plate is a neutral grey; its text differs from it.
    const GuiVec2 p = panel.mapToGlobal(GuiVec2(panel.width() - 4, panel.height() - 4));
    // Widget coordinates index the picture directly, which holds while one window unit is one
    // pixel. The sample lies four units inside the panel's lower right corner, away from the text,
    // and serves as the reference colour below.
    const std::uint32_t plate = picture.at(int(p.x), int(p.y));
    EXPECT_TRUE(neutral(plate));
    const GuiVec2 tl = panel.mapToGlobal(GuiVec2(0, 30));
    EXPECT_GT(picture.countOtherThan(int(tl.x), int(tl.y), int(tl.x + panel.width()), int(tl.y + 100), plate, 60), 50);
    // The bubble's lit counter dot and its Next button carry the accent.
    const GuiVec2 b0 = bubble.mapToGlobal(GuiVec2(0, 0));
    int accent = 0;
    for (int y = int(b0.y); y < int(b0.y + bubble.height()) && y < picture.height; ++y)
        for (int x = std::max(0, int(b0.x)); x < int(b0.x + bubble.width()) && x < picture.width; ++x) {
            const std::uint32_t c = picture.at(x, y);
            // Strong red, fair green and little blue: 0xF0B040 (240, 176, 64) counts, while white
            // and the grey plate fail on blue or on red.
            if (((c >> 16) & 255) > 180 && ((c >> 8) & 255) > 120 && (c & 255) < 110)
                ++accent;
        }
    EXPECT_GT(accent, 40);

    // The widgets live on the stack, so they are unlinked here while they still exist. The bubble
    // hangs in the pop-up layer and not under the frame, hence its own removal.
    manager.stopAllTours();
    help.menu()->close();
    controller->widgetRegistry->unregisterWidget(FastString("Control"));
    w->viewport()->popupLayer()->removeChild(&bubble);
    root->removeChild(&frame);
}

TEST_F(HelpOnScreen, UsageStatisticsQuestion)
{
    // The opener returns this same object each time, so whatever the screen stores can be read
    // here after it has closed.
    util::SharedPtr<Configuration> shared(new Configuration);
    std::unique_ptr<InstrumentationScreen> screen(InstrumentationScreen::create(
        creator(), FastString("InstrumentationScreen"),
        InstrumentationScreen::SharedConfigurationOpener([shared] { return shared; }), FastString("2.8.0.1"),
        FastString("https://www.ferrow.com/en/ceip")));
    Capture asked, answered;
    InstrumentationScreen* s = screen.get();
    pictureThen(asked, [this, s, &answered] {
        s->chooseAnswer(0);
        // Lets the chosen answer be drawn, so that the second picture differs from the first.
        gui::testkit::pumpEvents(*app(), 1.0);
        answered = testing::captureWindow(window->viewportWin32()->childWindow());
        s->proceed();
    });
    // Blocks until the callback armed above calls proceed().
    EXPECT_EQ(screen->show(), 1);
    ASSERT_FALSE(asked.empty());
    testing::saveScreenshot(asked, "usage_statistics_screen");
    testing::saveScreenshot(answered, "usage_statistics_screen_answered");
    // The fallback is false, so a missing entry fails this check just as a refusal would.
    EXPECT_TRUE(shared->getBool(FastString("Instrumentation"), FastString("AllowSending"), false));
    EXPECT_EQ(asked.width, 560);
    EXPECT_TRUE(neutral(asked.at(5, 5)));
    // Text on the plate.
    EXPECT_GT(asked.countOtherThan(20, 60, asked.width - 20, asked.height - 60, asked.at(5, 5), 80), 200);
}

TEST_F(HelpOnScreen, LicenceAgreement)
{
    // The process id keeps test runs that share the temporary directory from using each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("oru_licence_onscreen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "License.html")
        << "<html><body><h1>End User License Agreement</h1><p>This agreement is between you and the maker of this "
           "software. Read it before you use the software.</p><p>1. You may install the software on the computers "
           "you use.</p><p>2. The software is provided as it is.</p></body></html>";
    util::SharedPtr<Configuration> shared(new Configuration);
    shared->setString(FastString("Installer"), FastString("LicensePath"), FastString(folder.string().c_str()), true);
    // Accepting has to copy this value to the Accepted entry. The test never writes that entry
    // itself, so the 3 found there at the end comes from the dialog.
    shared->setString(FastString("EULA"), FastString("Installed"), FastString("3"), true);
    LicenceDialog dialog(creator(), LicenceDialogFrame::SharedConfigurationOpener([shared](int) { return shared; }));
    Capture picture;
    LicenceDialogFrame* frame = dialog.frame();
    pictureThen(picture, [frame] { frame->accept(); });
    EXPECT_EQ(dialog.show(), 1);
    ASSERT_FALSE(picture.empty());
    testing::saveScreenshot(picture, "licence_dialog");
    EXPECT_EQ(shared->getString(FastString("EULA"), FastString("Accepted"), FastString()), FastString("3"));
    // The light body of the agreement above a dark button strip.
    EXPECT_TRUE(neutral(picture.at(2, 2)));
    // Three rows above the lower edge, inside the button strip.
    EXPECT_TRUE(neutral(picture.at(2, picture.height - 3)));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace help_on_screen_test

} // namespace oru::plugin_common
