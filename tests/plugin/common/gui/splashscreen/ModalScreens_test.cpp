/*
 * Checks the modal screens from their common base up to the instrumentation question, all in fake
 * windows. A window creator hands each screen a window that already has a style; the screen then
 * builds its content and places itself on the monitor. Results are read from the fake windows,
 * from the shared configuration and from the recorded links. Modal results are set before show()
 * is called, so that show() can return without a user.
 */
#include "plugin/common/gui/splashscreen/ModalScreen.h"

#include "gui/Checkbox.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/FakeWindow.h"
#include "plugin/common/gui/StyleWidget.h"
#include "plugin/common/gui/splashscreen/ClickableLayout.h"
#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"
#include "plugin/common/io/Configuration.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::plugin_common {
namespace {

using gui::GuiVec2;
using gui::testkit::FakeWindow;
using text::FastString;

// Windows made for the screens, each with the test's style sheet.
struct ScreenWindows
{
    // The creator captures this object and the windows point to its style, so it has to outlive
    // the screens made with it. Windows are listed in the order they were made.
    ModalScreen::WindowCreator creator()
    {
        return ModalScreen::WindowCreator([this](unsigned flags) -> gui::Window* {
            auto* window = new FakeWindow(false, static_cast<int>(flags));
            window->viewport();
            window->fakeViewport()->setStyle(&style);
            windows.push_back(window);
            return window;
        });
    }
    gui::testkit::FakeStyle style;
    std::vector<FakeWindow*> windows;
};

// A screen of a fixed window size on a 1920 x 1080 monitor.
struct SizedScreen : ModalScreen
{
    SizedScreen(const WindowCreator& creator, math::Vec2i size)
        : ModalScreen(creator, FastString("Title"), FastString("Sized")), windowSize(size)
    {
    }
    // Reads windowSize at the time of the call, so a test can change the size and have it take
    // effect at the next style reload.
    void configureWindow(gui::Window& window) override { window.setSize(windowSize, true); }
    math::Recti monitorRect() const override { return math::Recti(0, 0, 1920, 1080); }
    math::Vec2i windowSize;
};

TEST(ModalScreenTest, PlacedInTheMiddleOfItsMonitor)
{
    ScreenWindows windows;
    SizedScreen screen(windows.creator(), math::Vec2i(601, 401));
    screen.initialize();
    ASSERT_TRUE(screen.isGuiInitializedByStyle());
    // Half the size is rounded down before it is taken from the middle: 960 - 300 = 660 and 540 -
    // 200 = 340.
    EXPECT_EQ(screen.window()->position(), math::Vec2i(660, 340));
    EXPECT_EQ(windows.windows[0]->titles.back(), "Title");
    EXPECT_NE(windows.windows[0]->iconPath.find("Plugin.ico"), std::string::npos);
}

TEST(ModalScreenTest, AWindowLargerThanTheMonitorKeepsItsTopLeftOnIt)
{
    // The rectangle is position and size. A width of 2000 would give 100 + (1280 - 2000) / 2 =
    // -260, so the left edge is held at 100; a window of 400 x 200 fits and lands at 100 + 440 =
    // 540 and 50 + 412 = 462.
    const math::Recti monitor(100, 50, 1280, 1024);
    EXPECT_EQ(ModalScreen::centredOnMonitor(monitor, math::Vec2i(2000, 400)).x, 100);
    EXPECT_EQ(ModalScreen::centredOnMonitor(monitor, math::Vec2i(400, 2000)).y, 50);
    EXPECT_EQ(ModalScreen::centredOnMonitor(monitor, math::Vec2i(400, 200)), math::Vec2i(540, 462));
}

TEST(ModalScreenTest, ShowingWithoutStyleIsReportedAndRunsAnyway)
{
    test::AssertionRecorder asserts;
    auto* window = new FakeWindow;
    ModalScreen screen(ModalScreen::WindowCreator([window](unsigned) -> gui::Window* { return window; }),
                       FastString(), FastString("Plain"));
    screen.initialize();
    EXPECT_FALSE(screen.isGuiInitializedByStyle());
    // Ends the modal state in advance, so show() returns this result at once.
    window->endModal(1);
    EXPECT_EQ(screen.show(), 1);
    // One assertion covers both initialize() and show().
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(ModalScreenTest, AStyleReloadRebuildsAndPlacesAgain)
{
    ScreenWindows windows;
    SizedScreen screen(windows.creator(), math::Vec2i(601, 401));
    screen.initialize();
    gui::Widget* first = screen.content();
    screen.windowSize = math::Vec2i(201, 101);
    gui::testkit::FakeStyle reloaded;
    // Setting another style on the viewport is what triggers the rebuild; the test makes no call
    // on the screen itself.
    windows.windows[0]->fakeViewport()->setStyle(&reloaded);
    EXPECT_NE(screen.content(), first);
    // Placed with the new size of 201 x 101: 960 - 100 = 860 and 540 - 50 = 490.
    EXPECT_EQ(screen.window()->position(), math::Vec2i(860, 490));
    // The local style is destroyed before the screen and its window, so the viewport must be given
    // back the style that lives longer.
    windows.windows[0]->fakeViewport()->setStyle(&windows.style);
}

TEST(ClickableLayoutTest, ClicksAnywhereReachThePusherOnce)
{
    gui::testkit::FakeViewport viewport{GuiVec2(300, 300)};
    ClickableLayout row;
    row.resize(GuiVec2(200, 30));
    viewport.root()->addChild(&row);
    auto* radio = new gui::RadioButton(FastString(), FastString("Radio"));
    // A fixed size keeps the radio button 18 wide, so the click at x = 5 falls within its width
    // and the one at x = 100 beside it.
    radio->setAutoSize(false);
    radio->resize(GuiVec2(18, 17));
    row.addOwned(radio, gui::FrameLayout::Left);
    auto* text = new gui::Label;
    text->setCaption(FastString("An answer"));
    row.addOwned(text, gui::FrameLayout::Fill);
    // Children added after the pusher still lie below it.
    EXPECT_EQ(row.lastChild(), row.pusher());
    int clicks = 0;
    util::Connection c = row.connectClicked([&](const int&) { ++clicks; });
    viewport.mouseDown(GuiVec2(100, 10));
    viewport.mouseUp(GuiVec2(100, 10));
    viewport.mouseDown(GuiVec2(5, 5));
    viewport.mouseUp(GuiVec2(5, 5));
    EXPECT_EQ(clicks, 2);
    // The pusher lies on top and takes the press, so the radio button does not check itself.
    // Selecting an answer is left to whoever listens to the click.
    EXPECT_FALSE(radio->isChecked());
    c.disconnect();
    // The row is a local object and is taken out of the tree before it is destroyed.
    viewport.root()->removeChild(&row);
}

struct InstrumentationScreenTest : ::testing::Test
{
    // The metrics have to be in the style before create(), which sizes the window from them; 640.7
    // becomes 640.
    InstrumentationScreenTest()
    {
        windows.style.metrics["InstrumentationScreen/TotalWidth"] = 640.7;
        windows.style.metrics["InstrumentationScreen/TotalHeigth"] = 480;
        screen.reset(InstrumentationScreen::create(
            windows.creator(), FastString("InstrumentationScreen"),
            InstrumentationScreen::SharedConfigurationOpener([this] { return shared; }), FastString("2.8"),
            FastString("https://www.ferrow.com/en/ceip")));
    }

    void click(gui::Widget* w)
    {
        gui::testkit::FakeViewport* vp = windows.windows[0]->fakeViewport();
        const GuiVec2 p = w->mapToGlobal(GuiVec2(w->width() / 2, w->height() / 2));
        vp->mouseDown(p);
        vp->mouseUp(p);
    }

    gui::testkit::ScopedFakeGuiApplication app;
    ScreenWindows windows;
    util::SharedPtr<Configuration> shared{new Configuration};
    std::unique_ptr<InstrumentationScreen> screen;
};

TEST_F(InstrumentationScreenTest, ProceedWaitsForAnAnswerAndStoresIt)
{
    EXPECT_EQ(windows.windows[0]->sizes.back(), math::Vec2i(640, 480));
    EXPECT_FALSE(screen->proceedButton()->isEnabled());
    // Calling proceed() directly goes past the disabled button. Without an answer it still writes
    // nothing, not even the group, and leaves the window open.
    screen->proceed();
    EXPECT_EQ(shared->groupIndex(FastString("Instrumentation")), -1);
    EXPECT_TRUE(windows.windows[0]->modalResults.empty());

    screen->chooseAnswer(0);
    EXPECT_TRUE(screen->radioButton(0)->isChecked());
    // A click on the text of the second answer selects it.
    click(screen->answerRow(1));
    EXPECT_FALSE(screen->radioButton(0)->isChecked());
    EXPECT_TRUE(screen->radioButton(1)->isChecked());
    EXPECT_TRUE(screen->proceedButton()->isEnabled());

    click(screen->proceedButton());
    // The fallback passed here is the opposite of the expected value, so a key that was never
    // written would fail the test. Answer 1 stores false, and answer 0 stores true in the next
    // test.
    EXPECT_FALSE(shared->getBool(FastString("Instrumentation"), FastString("AllowSending"), true));
    EXPECT_FALSE(shared->getBool(FastString("Instrumentation"), FastString("ShowInstrumentationScreen"), true));
    EXPECT_EQ(screen->show(), 1);
}

TEST_F(InstrumentationScreenTest, YesIsStoredAsAllowed)
{
    screen->chooseAnswer(0);
    screen->proceed();
    EXPECT_TRUE(shared->getBool(FastString("Instrumentation"), FastString("AllowSending"), false));
}

TEST_F(InstrumentationScreenTest, TextsAndTheLink)
{
    EXPECT_EQ(screen->paragraph(0)->caption(), FastString("Welcome to version 2.8."));
    EXPECT_EQ(screen->paragraph(2)->caption(),
              FastString("Not sure? You can always change your decision under Settings > Improve the Oru Collection."));
    click(screen->learnMoreButton());
    // Stops the test here if no link was opened, because the next line reads the first entry.
    ASSERT_EQ(app->openedUrls.size(), 1u);
    EXPECT_EQ(app->openedUrls[0].url, "https://www.ferrow.com/en/ceip");
}

} // namespace
} // namespace oru::plugin_common
