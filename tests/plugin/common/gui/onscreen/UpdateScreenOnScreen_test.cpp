// The update notice in a real window with the product's style sheet, answered with a real click on
// "Later". With ORU_SCREENSHOT_DIR set its picture is written there.

#include "OnScreenFixture.h"
#include "gui/Pusher.h"
#include "plugin/common/gui/splashscreen/CheckForUpdateScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace oru::plugin_common {
namespace {

using testing::Capture;

class UpdateScreenOnScreen : public testing::OnScreenTest
{
};

void clickAt(gui::WindowWin32* window, gui::Widget* widget)
{
    Display* d = platform::x11::display();
    const gui::GuiVec2 p = widget->mapToGlobal(gui::GuiVec2(widget->width() / 2, widget->height() / 2));
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, window->viewportWin32()->childWindow(), DefaultRootWindow(d), int(p.x), int(p.y), &rx,
                          &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

TEST_F(UpdateScreenOnScreen, NoticeIsDrawnAndLaterClosesItWithoutOpeningAnything)
{
    gui::WindowWin32* window = nullptr;
    std::vector<std::string> opened;
    std::unique_ptr<CheckForUpdateScreen> screen(CheckForUpdateScreen::create(
        ModalScreen::WindowCreator([this, &window](unsigned flags) -> gui::Window* {
            window = static_cast<gui::WindowWin32*>(app()->createWindow(int(flags), nullptr));
            return window;
        }),
        text::FastString("CheckForUpdateScreen"), "2.9.1.40", "https://downloads.ferrow.test/tonvale-2.9.1.tar.gz",
        CheckForUpdateScreen::LinkOpener([&opened](const text::FastString& url) {
            opened.push_back(url.toStdString());
            return true;
        })));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->clientSize().x, 520);

    Capture picture;
    bool clicked = false;
    const auto start = std::chrono::steady_clock::now();
    whileModal(window, [&] {
        if (!isMapped(window) || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
            return false;
        if (!clicked) {
            picture = testing::captureWindow(window->viewportWin32()->childWindow());
            clickAt(window, screen->laterButton());
            clicked = true;
        }
        // Keep the timer going until the click closed the run.
        return false;
    });
    EXPECT_EQ(screen->show(), 1);
    EXPECT_TRUE(opened.empty());
    ASSERT_FALSE(picture.empty());
    testing::saveScreenshot(picture, "update_screen");

    // A neutral grey body, the accent bar of the logo near the top, and text and buttons drawn on it.
    const std::uint32_t body = picture.at(8, picture.height / 2);
    EXPECT_EQ(body >> 16, body & 255);
    EXPECT_EQ((body >> 8) & 255, body & 255);
    const int logoX = picture.width / 2;
    bool accent = false;
    for (int y = 0; y < 60 && !accent; ++y) {
        const std::uint32_t c = picture.at(logoX, y);
        accent = (c >> 16) != (c & 255) || ((c >> 8) & 255) != (c & 255);
    }
    EXPECT_TRUE(accent) << "the logo bar in the accent colour";
    EXPECT_GT(picture.countOtherThan(40, 60, picture.width - 40, picture.height - 60, body, 60), 200);
}

} // namespace
} // namespace oru::plugin_common

