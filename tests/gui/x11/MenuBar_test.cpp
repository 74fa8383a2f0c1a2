// A window's menu bar on the test's X server: drawn above the viewport, opened by a real click on a
// title and by F10, Alt and the arrow keys sent through XTest. The pop-up menu itself is scripted
// (the tracker answers a command) except for the picture, which shows the drawn one. With
// ORU_SCREENSHOT_DIR set the bar is written there as pictures.

#include "gui/x11/WindowSystemFixture.h"

#include "BuildPaths.h"
#include "gui/GenericMenu.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/PopupMenuX11.h"
#include "platform/x11/NativeMenus.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace menu_bar_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using text::FastString;

namespace {

class MenuBarTest : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        window = createWindow();
        window->setPosition(math::Vec2i(100, 100));
        window->setSize(math::Vec2i(480, 260), true);
        menu = dynamic_cast<MenuWin32*>(window->menu());
        ASSERT_TRUE(menu);
        file = menu->addItem("File", Shortcut{});
        open = file->addItem("Open Images...", Shortcut{8, 'O'});
        quit = file->addItem("Quit", Shortcut{8, 'Q'});
        view = menu->addItem("View", Shortcut{});
        zoom = view->addItem("Zoom In", Shortcut{});
        open->OnActivated.connect([this](const MenuEvent&) { ++opened; });
        zoom->OnActivated.connect([this](const MenuEvent&) { ++zoomed; });
        window->show();
        pw::Display* d = pw::display();
        ASSERT_TRUE(pumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, window->viewportWin32()->childWindow(), &a) && a.map_state == IsViewable;
        }));
        pw::setMenuTracker([this](const pw::TrackRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    void TearDown() override
    {
        pw::setMenuTracker({});
        delete window;
        testkit::WindowSystemTest::TearDown();
    }

    math::Vec2i barToScreen(int x, int y) const
    {
        pw::Display* d = pw::display();
        int sx = 0, sy = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window->menuBar()->handle(), DefaultRootWindow(d), x, y, &sx, &sy, &child);
        return {sx, sy};
    }
    void click(math::Vec2i p)
    {
        pw::Display* d = pw::display();
        XTestFakeMotionEvent(d, -1, p.x, p.y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    void key(KeySym s)
    {
        pw::Display* d = pw::display();
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), False, CurrentTime);
        XSync(d, False);
    }
    void focusViewport()
    {
        pw::Display* d = pw::display();
        XSetInputFocus(d, window->viewportWin32()->childWindow(), RevertToParent, CurrentTime);
        XSync(d, False);
    }
    std::uint32_t submenuOf(MenuItem* item) const
    {
        return static_cast<MenuItemWin32*>(item)->submenuHandle();
    }
    void shoot(const std::string& name)
    {
        if (!std::getenv("ORU_SCREENSHOT_DIR"))
            return;
        pumpUntil([] { return true; });
        testkit::saveScreenshot(testkit::captureWindow(window->handle()), name);
    }

    WindowWin32* window = nullptr;
    MenuWin32* menu = nullptr;
    MenuItem* file = nullptr;
    MenuItem* open = nullptr;
    MenuItem* quit = nullptr;
    MenuItem* view = nullptr;
    MenuItem* zoom = nullptr;
    int opened = 0;
    int zoomed = 0;
    std::vector<pw::TrackRequest> requests;
    std::uint32_t answer = 0;
};

} // namespace

TEST_F(MenuBarTest, TheWindowsMenuIsDrawnAboveTheViewport)
{
    MenuBarX11* bar = window->menuBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titles(), std::vector<FastString>({"File", "View"}));
    pw::Display* d = pw::display();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, window->viewportWin32()->childWindow(), &a));
    EXPECT_EQ(a.y, MenuBarX11::Height);
    EXPECT_EQ(a.height, window->clientSize().y - MenuBarX11::Height);

    // The strip is the panel grey with a lighter title on it.
    ASSERT_TRUE(pumpUntil([&] {
        const math::Vec2i p = barToScreen(window->clientSize().x - 4, 10);
        return screenPixel(p.x, p.y) == 0x333333u;
    }));
    const testkit::Capture strip = testkit::captureWindow(bar->handle());
    ASSERT_FALSE(strip.empty());
    const GuiRect title = bar->titleRects()[0];
    EXPECT_GT(strip.countOtherThan(int(title.mins.x), 2, int(title.maxs.x), MenuBarX11::Height - 2, 0x333333u, 40), 10);
    shoot("menu_bar");

    // Full screen shows no bar; back from it, the bar returns.
    window->setWindowState(WindowFullScreen, 0);
    EXPECT_EQ(window->menuBar(), nullptr);
    window->setWindowState(WindowNormal, 0);
    EXPECT_NE(window->menuBar(), nullptr);
}

TEST_F(MenuBarTest, AClickOnATitleOpensItsMenuUnderIt)
{
    MenuBarX11* bar = window->menuBar();
    ASSERT_TRUE(bar);
    answer = open->commandId();
    const GuiRect fileTitle = bar->titleRects()[0];
    click(barToScreen(int(fileTitle.mins.x) + 6, 12));
    ASSERT_TRUE(pumpUntil([&] { return opened == 1; }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].menu, submenuOf(file));
    const math::Vec2i under = barToScreen(int(fileTitle.mins.x), MenuBarX11::Height);
    EXPECT_EQ(requests[0].x, under.x);
    EXPECT_EQ(requests[0].y, under.y);
    EXPECT_EQ(requests[0].owner, window->handle());
    // A mouse choice leaves nothing highlighted.
    EXPECT_EQ(bar->highlighted(), -1);

    // Nothing chosen: nothing activated.
    answer = 0;
    const GuiRect viewTitle = bar->titleRects()[1];
    click(barToScreen(int(viewTitle.mins.x) + 6, 12));
    ASSERT_TRUE(pumpUntil([&] { return requests.size() == 2u; }));
    EXPECT_EQ(requests[1].menu, submenuOf(view));
    EXPECT_EQ(zoomed, 0);
    EXPECT_EQ(opened, 1);
}

TEST_F(MenuBarTest, F10AltAndTheArrowsOpenMenusFromTheKeyboard)
{
    MenuBarX11* bar = window->menuBar();
    ASSERT_TRUE(bar);
    focusViewport();
    key(XK_F10);
    ASSERT_TRUE(pumpUntil([&] { return bar->isKeyboardActive() && bar->highlighted() == 0; }));
    key(XK_Right);
    ASSERT_TRUE(pumpUntil([&] { return bar->highlighted() == 1; }));
    shoot("menu_bar_keyboard");
    // Right wraps round to the first title, Left back to the last.
    key(XK_Right);
    ASSERT_TRUE(pumpUntil([&] { return bar->highlighted() == 0; }));
    key(XK_Left);
    ASSERT_TRUE(pumpUntil([&] { return bar->highlighted() == 1; }));
    answer = zoom->commandId();
    key(XK_Down);
    ASSERT_TRUE(pumpUntil([&] { return zoomed == 1; }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].menu, submenuOf(view));
    key(XK_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !bar->isKeyboardActive() && bar->highlighted() == -1; }));

    // Alt pressed and let go alone takes the bar; again gives it back. Alt with another key does not.
    key(XK_Alt_L);
    ASSERT_TRUE(pumpUntil([&] { return bar->isKeyboardActive() && bar->highlighted() == 0; }));
    answer = open->commandId();
    key(XK_Return);
    ASSERT_TRUE(pumpUntil([&] { return opened == 1; }));
    EXPECT_EQ(requests.back().menu, submenuOf(file));
    key(XK_Alt_L);
    ASSERT_TRUE(pumpUntil([&] { return !bar->isKeyboardActive(); }));
    pw::Display* d = pw::display();
    // Alt and a title's first letter open that menu at once.
    answer = zoom->commandId();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), True, CurrentTime);
    key(XK_v);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(pumpUntil([&] { return zoomed == 2; }));
    EXPECT_EQ(requests.back().menu, submenuOf(view));
    key(XK_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !bar->isKeyboardActive(); }));
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), True, CurrentTime);
    key(XK_x);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Alt_L), False, CurrentTime);
    XSync(d, False);
    pumpUntil([] { return true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pumpUntil([] { return true; });
    EXPECT_FALSE(bar->isKeyboardActive());
}

// A list the toolkit draws inside the window, open, has the keyboard: neither F10, Alt and a title's
// letter nor a shortcut reach the bar or its commands, and no key or its text the focused widget.
// Once the list is closed they do again.
TEST_F(MenuBarTest, AnOpenDrawnListKeepsTheKeysFromTheBarAndTheShortcuts)
{
    MenuBarX11* bar = window->menuBar();
    ASSERT_TRUE(bar);
    app()->rebuildAcceleratorTable();
    struct KeyWidget : Widget
    {
        KeyWidget() : Widget(true, true) {}
        bool keyDown(KeyEvent& e) override
        {
            keys.push_back(e.key);
            return false;
        }
        bool charInput(std::uint32_t code) override
        {
            chars.push_back(code);
            return true;
        }
        std::vector<std::int32_t> keys;
        std::vector<std::uint32_t> chars;
    } widget;
    window->viewportWin32()->rootWidget()->addChild(&widget);
    ASSERT_TRUE(window->viewportWin32()->setFocusWidget(&widget));
    GenericMenu list(window->viewportWin32(), 1.0, GuiVec2(20.0, 6.0));
    int picked = 0;
    list.addItem("50 %")->OnTriggered.connect([&](const MenuEvent&) { ++picked; });
    list.popup(GuiVec2(20.0, 20.0));
    focusViewport();
    // Should the bar open a menu after all, the tracker answers Open.
    answer = open->commandId();
    pw::Display* d = pw::display();
    const auto chord = [&](KeySym modifier, KeySym k) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, modifier), True, CurrentTime);
        key(k);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, modifier), False, CurrentTime);
        XSync(d, False);
    };
    key(XK_F10);
    chord(XK_Control_L, XK_o);
    chord(XK_Alt_L, XK_f);
    key(XK_a);
    // Down onto the entry, Return picks it; the keys before were served first.
    key(XK_Down);
    key(XK_Return);
    ASSERT_TRUE(pumpUntil([&] { return !list.visible(); }));
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(bar->isKeyboardActive());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(widget.keys.empty());
    EXPECT_TRUE(widget.chars.empty()) << "the text of a key the list took reached the widget";

    chord(XK_Control_L, XK_o);
    key(XK_a);
    EXPECT_TRUE(pumpUntil([&] { return opened == 1 && !widget.chars.empty() && widget.chars.back() == 'a'; }))
        << "opened " << opened << ", characters " << widget.chars.size();
    window->viewportWin32()->rootWidget()->removeChild(&widget);
}

// Waits until the drawn menu is up, then a little longer for it to take the keyboard.
void waitForDrawnMenu()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!openDrawnMenuWindow() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Escape on a loaded server can reach the menu before its grab does: press it again while the menu
// stays open, so that a lost key fails the test instead of hanging it.
void escapeUntilClosed(::Display* d)
{
    for (int attempt = 0; attempt < 6 && openDrawnMenuWindow(); ++attempt) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
        XSync(d, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (openDrawnMenuWindow() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(MenuBarTest, TheDrawnMenuOpensUnderItsTitle)
{
    // The real drawn pop-up: a second connection reads the screen while it is open, then Escape
    // closes it.
    pw::setMenuTracker({});
    MenuBarX11* bar = window->menuBar();
    ASSERT_TRUE(bar);
    const math::Vec2i origin = window->position();
    const std::string dir = std::getenv("ORU_SCREENSHOT_DIR") ? std::getenv("ORU_SCREENSHOT_DIR") : "";
    std::thread driver([origin, dir] {
        ::Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        waitForDrawnMenu();
        if (!dir.empty()) {
            testkit::Capture c = testkit::captureWindow(DefaultRootWindow(d), origin.x + 320, origin.y + 220);
            // Only the window's corner of the screen is kept.
            testkit::Capture part;
            part.width = 320;
            part.height = 200;
            for (int y = 0; y < part.height && !c.empty(); ++y)
                for (int x = 0; x < part.width; ++x)
                    part.pixels.push_back(c.at(origin.x + x, origin.y + y));
            if (!c.empty())
                testkit::writePng(dir + "/menu_bar_open.png", part);
        }
        escapeUntilClosed(d);
        XCloseDisplay(d);
    });
    bar->openMenu(0);
    driver.join();
    EXPECT_EQ(opened, 0);
    // Escape closes the menu and leaves its title highlighted for the keyboard.
    EXPECT_EQ(bar->highlighted(), 0);
    EXPECT_TRUE(bar->isKeyboardActive());
}

TEST_F(MenuBarTest, LeftAndRightInAnOpenMenuMoveToTheNeighbouringMenu)
{
    // The drawn pop-up, driven from a second connection: each menu window that opens is noted with
    // where it lies, then an arrow key moves on; Escape ends it.
    pw::setMenuTracker({});
    MenuBarX11* bar = window->menuBar();
    ASSERT_TRUE(bar);
    const std::string dir = std::getenv("ORU_SCREENSHOT_DIR") ? std::getenv("ORU_SCREENSHOT_DIR") : "";
    const math::Vec2i origin = window->position();
    std::vector<int> shownAt;
    // Where File's menu lay and View's does not, while View's is open: File's pixels, and what the
    // screen shows there then.
    std::uint32_t fileMenuPixel = 0, afterMovingPixel = 0;
    bool sampled = false;
    std::thread driver([&shownAt, &fileMenuPixel, &afterMovingPixel, &sampled, dir, origin] {
        ::Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        unsigned long last = 0;
        std::vector<math::Recti> shownRects;
        const auto nextMenu = [&]() -> bool {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                const unsigned long w = openDrawnMenuWindow();
                XWindowAttributes a{};
                if (w && w != last && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
                    last = w;
                    int x = 0, y = 0;
                    ::Window child = 0;
                    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                    shownAt.push_back(x - a.border_width);
                    shownRects.emplace_back(math::Vec2i(x, y), math::Vec2i(x + a.width, y + a.height));
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        };
        const auto press = [d](KeySym s) {
            // The menu's window is said once the menu holds the keyboard (nextMenu waited for it).
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), False, CurrentTime);
            XSync(d, False);
        };
        // File, Right to View, Right round to File, Left round to View.
        const KeySym moves[] = {XK_Right, XK_Right, XK_Left};
        // Left of View's menu, in File's lowest row.
        const auto capture = [&] {
            return testkit::captureWindow(DefaultRootWindow(d), shownRects[0].xmax(), shownRects[0].ymax());
        };
        const auto sample = [&](const testkit::Capture& c) {
            const int px = (shownRects[0].xmin() + shownRects[1].xmin()) / 2, py = shownRects[0].ymax() - 4;
            return c.empty() ? 0u : c.at(px, py);
        };
        testkit::Capture withFileMenu;
        bool ok = nextMenu();
        for (KeySym s : moves) {
            if (!ok)
                break;
            if (shownRects.size() == 1)
                withFileMenu = capture();
            press(s);
            ok = nextMenu();
            if (ok && shownRects.size() == 2 && shownRects[1].xmin() > shownRects[0].xmin() + 4 &&
                shownRects[1].ymax() < shownRects[0].ymax()) {
                afterMovingPixel = sample(capture());
                fileMenuPixel = sample(withFileMenu);
                sampled = true;
            }
        }
        if (ok && !dir.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            testkit::Capture c = testkit::captureWindow(DefaultRootWindow(d), origin.x + 320, origin.y + 220);
            testkit::Capture part;
            part.width = 320;
            part.height = 200;
            for (int y = 0; y < part.height && !c.empty(); ++y)
                for (int x = 0; x < part.width; ++x)
                    part.pixels.push_back(c.at(origin.x + x, origin.y + y));
            if (!c.empty())
                testkit::writePng(dir + "/menu_bar_moved_to_view.png", part);
        }
        escapeUntilClosed(d);
        XCloseDisplay(d);
    });
    bar->openMenu(0);
    driver.join();
    const std::vector<GuiRect> titles = bar->titleRects();
    const int fileX = barToScreen(int(titles[0].mins.x), 0).x;
    const int viewX = barToScreen(int(titles[1].mins.x), 0).x;
    EXPECT_EQ(shownAt, std::vector<int>({fileX, viewX, fileX, viewX}));
    // The window shows again what File's menu covered before View's opens: without a compositor
    // nothing else draws it while a menu is open.
    ASSERT_TRUE(sampled) << "View's menu lies over all of File's";
    EXPECT_NE(afterMovingPixel, fileMenuPixel) << std::hex << fileMenuPixel;
    EXPECT_EQ(opened + zoomed, 0);
    EXPECT_EQ(bar->highlighted(), 1);
    EXPECT_TRUE(bar->isKeyboardActive());
    // The bar keeps the keyboard: Escape there lets it go.
    focusViewport();
    key(XK_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !bar->isKeyboardActive() && bar->highlighted() == -1; }));
}

} // namespace menu_bar_test
