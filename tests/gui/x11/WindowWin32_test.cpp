/*
 * Drives real windows on an X server and compares what the window object says with what the
 * server, the application object or the screen reports. The tests get their windows from the
 * fixture's createWindow() and delete them themselves, since a deletion also changes the
 * application's main and active window. Effects that come back through the event queue, such as a
 * close request or the mapping of a window, are waited for with pumpUntil(). Title, icon and
 * handed-over paths are checked without pumping.
 */
#include "gui/x11/WindowWin32.h"

#include "BuildPaths.h"
#include "eos/DisplayMonitorInfo.h"
#include "gui/Widget.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"
#include "util/AssertionRecorder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <tuple>
#include <utility>

namespace window_win32_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using testkit::WindowSystemTest;

using WindowWin32Test = WindowSystemTest;

namespace {

// Asks the server, so the result does not depend on the window's own isVisible(). A window mapped
// under an unmapped parent counts as mapped, and a failed query counts as not mapped.
bool isMapped(WindowWin32* w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(pw::display(), w->handle(), &a) && a.map_state != IsUnmapped;
}

} // namespace

TEST_F(WindowWin32Test, WindowIsCreatedHiddenAndRegistered)
{
    WindowWin32* w = createWindow();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(isMapped(w));
    EXPECT_EQ(w->title(), "WindowWin32");
    EXPECT_EQ(ApplicationWin32::mainWindow(), w);
    EXPECT_EQ(app()->registeredWindows().count(w), 1u);
    EXPECT_TRUE(w->usesGpu());
    EXPECT_EQ(app()->activeWindow(), w);
    EXPECT_FALSE(w->viewportWin32()->rootWidget()->visible());

    WindowWin32* second = createWindow();
    EXPECT_EQ(ApplicationWin32::mainWindow(), w);
    EXPECT_EQ(app()->activeWindow(), w);
    // Only the active window passes on to the second window; mainWindow() becomes null although
    // another window still exists.
    delete w;
    // The remaining GPU window takes over.
    EXPECT_EQ(ApplicationWin32::mainWindow(), nullptr);
    EXPECT_EQ(app()->activeWindow(), second);
    delete second;
    EXPECT_EQ(app()->activeWindow(), nullptr);
    EXPECT_TRUE(app()->registeredWindows().empty());
}

TEST_F(WindowWin32Test, CloseRequestEndsTheModalLoopOrHidesTheWindow)
{
    WindowWin32* w = createWindow();
    // Handed over before showModal(), because that call does not return until the loop ends and
    // the test could send nothing after it.
    callOnMainThread([w] { sendCloseRequest(w); });
    EXPECT_EQ(w->showModal(), 2);

    // Not modal: hidden.
    w->show();
    EXPECT_TRUE(w->isVisible());
    sendCloseRequest(w);
    EXPECT_TRUE(pumpUntil([w] { return !w->isVisible(); }));

    // With a slot the slot decides.
    int closes = 0;
    // The slot does not hide the window, so it must still be visible after the request has been
    // counted.
    w->OnClose.connect([&] { ++closes; });
    w->show();
    sendCloseRequest(w);
    EXPECT_TRUE(pumpUntil([&] { return closes == 1; }));
    EXPECT_TRUE(w->isVisible());
    delete w;
}

TEST_F(WindowWin32Test, HandedOverPathsAreSplitLikeACommandLine)
{
    WindowWin32* w = createWindow();
    char tmpl[] = "/tmp/oru-copydata-XXXXXX";
    // mkdtemp() writes the chosen name over the X characters, which is why tmpl is an array and
    // not a literal.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/my photo.jpg") << "x";
    std::ofstream(dir + "/b.jpg") << "x";
    std::vector<std::vector<text::FastString>> requests;
    app()->OnFilesOpenRequest.connect([&](const std::vector<text::FastString>& p) { requests.push_back(p); });

    auto send = [&](const std::string& text) {
        // cbData is the byte count without a terminating zero, and the struct lives only until
        // send returns.
        pw::CopyData data;
        data.dwData = 1;
        data.cbData = std::uint32_t(text.size());
        data.lpData = text.data();
        pw::sendMessage(w->handle(), pw::WM_COPYDATA, 0, std::intptr_t(&data));
    };
    send("\"" + dir + "/my photo.jpg\" " + dir + "/b.jpg");
    send(dir + "/my\\ photo.jpg");
    // Four texts are sent but two requests arrive: the empty text and the one naming a missing
    // file and a directory produce none.
    send("");
    send(dir + "/none.jpg " + dir);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (std::vector<text::FastString>{text::FastString(dir + "/my photo.jpg"),
                                                          text::FastString(dir + "/b.jpg")}));
    EXPECT_EQ(requests[1], (std::vector<text::FastString>{text::FastString(dir + "/my photo.jpg")}));
    delete w;
    // The files go first, because rmdir() removes only an empty directory.
    std::remove((dir + "/my photo.jpg").c_str());
    std::remove((dir + "/b.jpg").c_str());
    ::rmdir(dir.c_str());
}

TEST_F(WindowWin32Test, ShownWindowShowsWhatItsViewportDraws)
{
    WindowWin32* w = createWindow();
    w->setTitle("Tonvale \xC3\xA9");
    w->setPosition(math::Vec2i(200, 150));
    w->setSize(math::Vec2i(320, 240), true);
    app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
    w->show();
    pw::Display* d = pw::display();
    // IsViewable requires every ancestor to be mapped as well, so waiting on the child window also
    // covers the top-level one.
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, w->viewportWin32()->childWindow(), &a) &&
               a.map_state == IsViewable;
    }));
    w->update();
    XSync(d, False);
    // The window is placed at (200, 150) with a size of 320 by 240, so this reads its centre,
    // (360, 270).
    const std::uint32_t pixel = screenPixel(200 + 160, 150 + 120);
    // The style sheet's window background.
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 42, 2);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 42, 2);
    EXPECT_NEAR(int(pixel & 0xFF), 42, 2);
    EXPECT_EQ(w->title(), "Tonvale \xC3\xA9");
    delete w;
}

TEST_F(WindowWin32Test, IconFromAPngFileOrNone)
{
    WindowWin32* w = createWindow();
    pw::Display* d = pw::display();
    // Reads the icon back from the server. With no such property n is 0 and the result is empty,
    // which is how the last check sees that the icon is gone.
    auto iconWords = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w->handle(), Atom(pw::atom("_NET_WM_ICON")), 0, 1 << 16, False, AnyPropertyType,
                           &type, &format, &n, &after, &data);
        std::vector<unsigned long> words;
        for (unsigned long i = 0; data && i < n; ++i)
            words.push_back(reinterpret_cast<unsigned long*>(data)[i]);
        if (data)
            XFree(data);
        return words;
    };
    // A 3 x 2 icon, opaque red.
    const std::string png = "/tmp/oru-icon-" + std::to_string(::getpid()) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // The RGBA bytes 255, 0, 0, 255 must come back as the ARGB word 0xFFFF0000.
    const std::uint8_t pixels[24] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                     255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    ASSERT_TRUE(png_image_write_to_file(&image, png.c_str(), 0, pixels, 0, nullptr));
    w->setIcon(png);
    const auto words = iconWords();
    // Width and height, then one word for each of the 3 * 2 pixels.
    ASSERT_EQ(words.size(), 2u + 6u);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 2u);
    // Format-32 properties come back as longs.
    EXPECT_EQ(words[2] & 0xFFFFFFFFu, 0xFFFF0000u);
    std::remove(png.c_str());

    // A file that cannot be read removes the icon set before instead of keeping it.
    w->setIcon("/nonexistent/icon.png");
    EXPECT_TRUE(iconWords().empty());
    delete w;
}

} // namespace window_win32_test
