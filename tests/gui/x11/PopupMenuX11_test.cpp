// The drawn pop-up menu in a real window: the user's click chooses an entry, Escape chooses nothing;
// the menu's window says it is one to a compositor.
// With ORU_SCREENSHOT_DIR set the open menu is written there as "popup_menu.png".

#include "gui/FontManager.h"
#include "gui/x11/DrawnText.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/PopupMenuX11.h"
#include "platform/x11/NativeMenus.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace popup_menu_x11_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// Copies a rectangle of the root window, so the picture shows the menu as it lies on the screen
// with its surroundings. Without ORU_SCREENSHOT_DIR, or when the server gives no image, it does
// nothing.
void writeScreenshot(Display* d, int x, int y, int w, int h, const char* name)
{
    const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
    if (!dir)
        return;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img)
        return;
    FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero value, which skips the writing
    // and goes on to the clean-up below.
    if (f && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<unsigned char> row(std::size_t(w) * 3);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const unsigned long p = XGetPixel(img, i, j);
                // Takes the pixel as 0xRRGGBB: 0x336699 becomes the bytes 33, 66 and 99.
                row[std::size_t(i) * 3] = (p >> 16) & 0xFF;
                row[std::size_t(i) * 3 + 1] = (p >> 8) & 0xFF;
                row[std::size_t(i) * 3 + 2] = p & 0xFF;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (f)
        std::fclose(f);
    XDestroyImage(img);
}

// Plays the user on a connection of its own once the menu is up.
class User
{
public:
    // popup() does not return until the menu closes, so the input has to come from another thread.
    // That thread opens its own display connection and waits up to ten seconds for a menu window
    // before it calls act.
    explicit User(std::function<void(Display*, ::Window)> act)
        : _thread([act = std::move(act)] {
              Display* d = XOpenDisplay(nullptr);
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!openDrawnMenuWindow() && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              // Drawn and grabbed by now.
              std::this_thread::sleep_for(std::chrono::milliseconds(150));
              // The window is asked for again after the pause; if there is none by now, act is not
              // called.
              if (const ::Window w = openDrawnMenuWindow())
                  act(d, w);
              XCloseDisplay(d);
          })
    {
    }
    // Joining here keeps whatever act captured by reference alive long enough, provided it was
    // declared before the User.
    ~User() { _thread.join(); }

private:
    std::thread _thread;
};

class DrawnPopupMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pw::display())
            GTEST_SKIP() << "no X server";
        installDrawnPopupMenus();
    }
    // The menus draw with the process-wide fonts.
    void TearDown() override { releaseFontManager(); }
};

// Height of a text row of the drawn menus: the font's line and the row padding.
int textRowHeight()
{
    // The height is rounded up before the padding is added: an ascent of 11.2 and a descent of 2.9
    // give 15 + 8 = 23. Without a font it is 21.
    const gui::Font::Ref font = drawnTextFont();
    return font ? int(std::ceil(font->ascent() + font->descent())) + 8 : 21;
}

} // namespace

TEST_F(DrawnPopupMenu, ClickChoosesTheEntryUnderThePointer)
{
    PopupMenuWin32 menu;
    menu.addItem("Open Images...", {8, 79});
    menu.addSeparator();
    MenuItem* grid = menu.addItem("Show Grid", {0, 71});
    grid->setChecked(true);
    MenuItem* quit = menu.addItem("Quit", {8, 81});
    menu.addItem("Disabled", {})->setEnabled(false);
    std::vector<bool> activated;
    // Keeps the checked state of each activation, so one comparison proves both that Quit fired
    // exactly once and that it was unchecked.
    quit->OnActivated.connect([&](const MenuEvent& e) { activated.push_back(e.checked); });

    // With a row of 23 the click lands at 3 + 23 + 7 + 23 + 11 = 67 below the menu's top, the
    // middle of Quit, which spans 56 to 79. A change to the margin, separator or padding of the
    // drawn menu must be followed here.
    const int row = textRowHeight();
    User user([row](Display* d, ::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        // The picture has to be taken before the click, which closes the menu.
        writeScreenshot(d, x - 10, y - 10, a.width + 20, a.height + 20, "popup_menu.png");
        // Rows: 3 px margin, text rows, a separator of 7; the fourth row is Quit.
        XTestFakeMotionEvent(d, -1, x + 40, y + 3 + row + 7 + row + row / 2, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        // Waits until the server has handled the faked input, before the connection is closed.
        XSync(d, False);
    });
    menu.popup(nullptr, GuiVec2(200, 150));
    EXPECT_EQ(activated, std::vector<bool>{false});
    // A closed menu must no longer be reported as open, or the next User would take the old window
    // for its own.
    EXPECT_EQ(openDrawnMenuWindow(), 0u);
}

TEST_F(DrawnPopupMenu, EscapeChoosesNothing)
{
    PopupMenuWin32 menu;
    MenuItem* only = menu.addItem("Only", {});
    int activations = 0;
    only->OnActivated.connect([&](const MenuEvent&) { ++activations; });
    User user([](Display* d, ::Window) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
        XSync(d, False);
    });
    menu.popup(nullptr, GuiVec2(300, 300));
    EXPECT_EQ(activations, 0);
}

// The manager never sees an override-redirect window; a compositor reads its kind for shadows and
// effects.
TEST_F(DrawnPopupMenu, TheMenusWindowSaysItIsAPopUpMenu)
{
    PopupMenuWin32 menu;
    menu.addItem("Only", {});
    // Stays empty when the property is missing or holds more than one atom, and the comparison at
    // the end then fails.
    std::string kind;
    {
        // The inner block ends the User, and so joins its thread, before kind is read.
        User user([&kind](Display* d, ::Window w) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 4, False, XA_ATOM,
                                   &type, &format, &count, &after, &data) == Success &&
                data) {
                // Up to four values are asked for, so a second type would show in the count and be
                // refused.
                if (count == 1)
                    if (char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[0])) {
                        kind = name;
                        XFree(name);
                    }
                XFree(data);
            }
            // Sent whether or not the property could be read, because popup() returns only once
            // the menu is closed.
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
            XSync(d, False);
        });
        menu.popup(nullptr, GuiVec2(300, 300));
    } // the user is done
    EXPECT_EQ(kind, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
}

} // namespace popup_menu_x11_test
