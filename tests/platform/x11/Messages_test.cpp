#include "platform/x11/Messages.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace messages_test {

using namespace oru::platform::x11;

namespace {

std::vector<Message> drain()
{
    std::vector<Message> all;
    Message m;
    while (peekMessage(m, true))
        all.push_back(m);
    return all;
}

// Waits and takes messages until one of the kind arrives (or a generous deadline passes).
bool waitFor(std::uint32_t message, Message& got)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (peekMessage(got, true)) {
            if (got.message == message)
                return true;
            continue;
        }
        waitMessage();
    }
    return false;
}

} // namespace

TEST(Messages, PostedMessagesComeInOrderAndWakeTheWait)
{
    drain();
    postThreadMessage(WM_USER, 1, 0);
    postMessage(42, WM_USER + 1, 2, 3);
    Message m;
    ASSERT_TRUE(peekMessage(m, false));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(peekMessage(m, true));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(peekMessage(m, true));
    EXPECT_EQ(m.hwnd, 42u);
    EXPECT_EQ(m.lParam, 3);
    EXPECT_FALSE(peekMessage(m, true));

    // A post from another thread ends a wait.
    std::thread poster([] {
        ::usleep(20000);
        postQuitMessage(9);
    });
    ASSERT_TRUE(waitFor(WM_QUIT, m));
    EXPECT_EQ(m.wParam, 9u);
    poster.join();
}

TEST(Messages, TimersFireUntilKilled)
{
    drain();
    setTimer(7, 3, 1);
    Message m;
    ASSERT_TRUE(waitFor(WM_TIMER, m));
    EXPECT_EQ(m.hwnd, 7u);
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(waitFor(WM_TIMER, m));
    killTimer(7, 3);
    ::usleep(5000);
    for (const Message& left : drain())
        EXPECT_NE(left.message, WM_TIMER);
}

TEST(Messages, WatchedDescriptorsAreServedByTheLoop)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int served = 0;
    const int id = addWatch(fds[0], [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1)
            ++served;
        postThreadMessage(WM_USER + 5, 0, 0);
    });
    std::thread writer([&] {
        ::usleep(20000);
        (void)!::write(fds[1], "x", 1);
    });
    Message m;
    EXPECT_TRUE(waitFor(WM_USER + 5, m));
    EXPECT_EQ(served, 1);
    writer.join();
    removeWatch(id);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Messages, InputForADisabledWindowIsDropped)
{
    Display* d = display();
    if (!d)
        GTEST_SKIP() << "no X display";
    int a, b, c, e;
    ASSERT_TRUE(XTestQueryExtension(d, &a, &b, &c, &e));
    struct Proc : WindowProc
    {
        std::intptr_t windowProc(const Message&) override { return 0; }
    } proc;
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 50, 50, 0, 0, 0);
    XSelectInput(d, w, ButtonPressMask | ButtonReleaseMask | ExposureMask);
    XMapWindow(d, w);
    XSync(d, False);
    registerWindow(w, &proc);
    XTestFakeMotionEvent(d, -1, 310, 310, CurrentTime);
    drain();

    auto click = [&] {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        // Input comes up as the X events themselves.
        std::vector<int> got;
        for (const Message& m : drain())
            if (m.hwnd == w && m.xEvent())
                got.push_back(static_cast<const XEvent*>(m.xEvent())->type);
        return got;
    };
    enableWindow(w, false);
    EXPECT_FALSE(isWindowEnabled(w));
    EXPECT_TRUE(click().empty());
    enableWindow(w, true);
    EXPECT_EQ(click(), (std::vector<int>{ButtonPress, ButtonRelease}));
    // The top-level list names the window; unregistering forgets it.
    EXPECT_EQ(topLevelWindows().back(), w);
    unregisterWindow(w);
    EXPECT_FALSE(isRegisteredWindow(w));
    XDestroyWindow(d, w);
    XSync(d, False);
}

TEST(Messages, InputComesUpAsItsXEventAndSizesKeepTheirFullWidthAndSign)
{
    Display* d = display();
    if (!d)
        GTEST_SKIP() << "no X display";
    struct Proc : WindowProc
    {
        std::intptr_t windowProc(const Message&) override { return 0; }
    } proc;
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    registerWindow(w, &proc);
    drain();
    // A drag that left the window, and a window on a very wide screen. Input is message 0 with
    // the event kept whole, for the window layer to translate.
    const struct
    {
        int type;
        int x, y;
        std::vector<std::uint32_t> messages;
    } cases[] = {
        {MotionNotify, -40, -7, {0}},
        {MotionNotify, 40000, 70000, {0}},
        {ButtonPress, -32769, 32768, {0}},
        {ButtonRelease, 65536, -1, {0}},
        {ConfigureNotify, 40000, 600, {WM_SIZE, WM_MOVE}},
    };
    for (const auto& c : cases) {
        XEvent ev{};
        ev.type = c.type;
        ev.xany.window = w;
        if (c.type == MotionNotify) {
            ev.xmotion.x = c.x;
            ev.xmotion.y = c.y;
        } else if (c.type == ConfigureNotify) {
            // A size and a position, both at the case's numbers.
            ev.xconfigure.event = ev.xconfigure.window = w;
            ev.xconfigure.width = ev.xconfigure.x = c.x;
            ev.xconfigure.height = ev.xconfigure.y = c.y;
        } else {
            ev.xbutton.button = 1;
            ev.xbutton.x = c.x;
            ev.xbutton.y = c.y;
        }
        // Put straight into the connection's queue: the wire holds 16 bits per coordinate.
        ev.xany.display = d;
        XPutBackEvent(d, &ev);
        std::vector<std::uint32_t> got;
        for (const Message& m : drain())
            if (m.hwnd == w) {
                got.push_back(m.message);
                if (const auto* x = static_cast<const XEvent*>(m.xEvent())) {
                    EXPECT_EQ(m.message, 0u);
                    EXPECT_EQ(x->type, c.type);
                    EXPECT_EQ(c.type == MotionNotify ? x->xmotion.x : x->xbutton.x, c.x);
                    EXPECT_EQ(c.type == MotionNotify ? x->xmotion.y : x->xbutton.y, c.y);
                } else {
                    EXPECT_EQ(m.x, c.x) << m.message;
                    EXPECT_EQ(m.y, c.y) << m.message;
                }
            }
        EXPECT_EQ(got, c.messages) << c.x << "," << c.y;
    }
    unregisterWindow(w);
    XDestroyWindow(d, w);
    XSync(d, False);
}

// A size the program set is no news when the server confirms it, also when several were set before
// the first confirmation. A manager that holds a resize and first reports the window where it still
// is makes the program lay out at that size: the grant that follows is news again.
TEST(Messages, TheServersSizesAreNewsUnlessTheyConfirmWhatTheProgramSet)
{
    Display* d = display();
    if (!d)
        GTEST_SKIP() << "no X display";
    struct Proc : WindowProc
    {
        std::intptr_t windowProc(const Message&) override { return 0; }
    } proc;
    struct Step
    {
        bool set; // the program sets the size, else the server reports it
        int width, height;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> sizes; // the WM_SIZE messages
    };
    const Case cases[] = {
        {"confirmed", {{true, 500, 440}, {false, 500, 440}}, {}},
        {"two set, both confirmed",
         {{true, 501, 441}, {true, 500, 440}, {false, 501, 441}, {false, 500, 440}},
         {}},
        {"changed by the server", {{false, 640, 480}}, {{640, 480}}},
        {"held, reported as it was, then granted",
         {{true, 500, 440}, {false, 400, 300}, {false, 500, 440}},
         {{400, 300}, {500, 440}}},
        {"two set, reported as it was, then both granted",
         {{true, 501, 441}, {true, 500, 440}, {false, 400, 300}, {false, 501, 441}, {false, 500, 440}},
         {{400, 300}, {501, 441}, {500, 440}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, 0, 0);
        registerWindow(w, &proc);
        std::vector<std::pair<int, int>> got;
        auto report = [&](int width, int height) {
            XEvent ev{};
            ev.type = ConfigureNotify;
            ev.xany.display = d;
            ev.xconfigure.event = ev.xconfigure.window = w;
            ev.xconfigure.width = width;
            ev.xconfigure.height = height;
            XPutBackEvent(d, &ev);
            for (const Message& m : drain())
                if (m.hwnd == w && m.message == WM_SIZE)
                    got.emplace_back(m.x, m.y);
        };
        // Set and confirmed: where each case starts.
        noteWindowSize(w, 400, 300);
        report(400, 300);
        for (const Step& s : c.steps) {
            if (s.set)
                noteWindowSize(w, s.width, s.height);
            else
                report(s.width, s.height);
        }
        EXPECT_EQ(got, c.sizes);
        unregisterWindow(w);
        XDestroyWindow(d, w);
    }
    XSync(d, False);
}

} // namespace messages_test
