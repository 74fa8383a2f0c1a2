// The viewport window on the test's X server: the window procedure driven with X input events and
// the messages Windows would send (sizes, capture, tool tips, input-method messages, paints), and
// the drawing surface read back from the screen.

#include "gui/x11/WindowSystemFixture.h"

#include "BuildPaths.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/Event.h"
#include "gui/GuiTransform.h"
#include "gui/ITextInput.h"
#include "gui/Widget.h"
#include "gui/x11/CursorWin32.h"
#include "gui/x11/InputMethod.h"
#include "gui/x11/ViewportMessages.h"
#include "gui/x11/XInputDelivery.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace generic_viewport_win32_test {

using namespace oru;
using namespace oru::gui;
using namespace oru::gui::vpm;
namespace pw = oru::platform::x11;

namespace {

// Records what reaches it; takes the focus and every mouse event.
class RecordingWidget : public Widget
{
public:
    RecordingWidget() : Widget(true, true) {}

    bool keyDown(KeyEvent& e) override
    {
        log.push_back("keyDown " + std::to_string(e.key) + " mods " + std::to_string(e.modifiers) +
                      (e.repeat ? " repeat" : ""));
        return true;
    }
    bool keyUp(KeyEvent& e) override
    {
        log.push_back("keyUp " + std::to_string(e.key));
        return true;
    }
    bool charInput(std::uint32_t code) override
    {
        log.push_back("char " + std::to_string(code));
        return true;
    }
    bool mouseDown(MouseButtonEvent& e) override
    {
        // These are the viewport's button numbers and not those of X: the left button is 1 in
        // both, but the right one, 3 in X, arrives here as 2.
        log.push_back("down " + std::to_string(e.button) + " clicks " + std::to_string(e.clicks));
        return true;
    }
    bool mouseUp(MouseButtonEvent& e) override
    {
        log.push_back("up " + std::to_string(e.button) + " clicks " + std::to_string(e.clicks));
        return true;
    }
    bool dragMove(MouseEvent& e) override
    {
        // Logged on request only, so that the other tests can compare whole logs without naming
        // each move.
        if (logMoves)
            log.push_back("dragMove " + std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
        return true;
    }
    bool dragStart(MouseEvent& e) override
    {
        log.push_back("dragStart " + std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
        return true;
    }
    bool mouseWheel(MouseWheelEvent& e) override
    {
        // std::to_string writes six decimals, which is why the expected texts read like -3.000000.
        log.push_back("wheel " + std::to_string(e.delta.x) + " " + std::to_string(e.delta.y));
        return true;
    }
    void paint(Canvas& canvas) override
    {
        // Counted before the throw, so that failed attempts count as well.
        ++paints;
        if (throwOnPaint)
            throw std::bad_alloc();
        Widget::paint(canvas);
    }

    std::vector<std::string> log;
    int paints = 0;
    bool throwOnPaint = false;
    bool logMoves = false;
};

class TextWidget : public RecordingWidget, public ITextInput
{
public:
    void commitText(const text::FastString32& text) override { log.push_back("commit " + utf8(text)); }
    void setComposition(const text::FastString32& text, const CompositionClauses& clauses,
                        std::size_t cursor) override
    {
        // Clauses are written as [start+length], so [2+3] covers the characters 2, 3 and 4.
        std::string s = "composition '" + utf8(text) + "' cursor " + std::to_string(cursor);
        for (const CompositionClause& c : clauses)
            s += " [" + std::to_string(c.start) + "+" + std::to_string(c.length) + "]";
        log.push_back(s);
    }
    // Returns what the test has set, whichever range is asked for.
    GuiRect characterRect(std::size_t, std::size_t) override { return rect; }

    static std::string utf8(const text::FastString32& t)
    {
        std::string s;
        for (std::uint64_t i = 0; i < t.length(); ++i)
            s += char(t[i]);
        // Each code point was cut to one byte, so the text must be ASCII.
        return s;
    }
    GuiRect rect;
};

// An input method whose state is plain fields. The viewport takes ownership of it, and a test
// keeps the raw pointer to set what is reported next and to see what was asked of it; the pointer
// is good until the method is replaced or the viewport goes.
class FakeInputMethod : public InputMethod
{
public:
    text::FastString32 resultString() const override { return result; }
    text::FastString32 compositionString() const override { return composition; }
    std::vector<std::uint32_t> clauseBoundaries() const override { return boundaries; }
    std::uint32_t cursorPosition() const override { return cursor; }
    void setEnabled(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    void completeComposition() override { ++completions; }
    void setSpot(math::Vec2i p, int h) override
    {
        spot = p;
        lineHeight = h;
    }
    // Gives the same text for every key press until the test changes it.
    text::FastString32 lookupString(const void*) override { return typed; }
    bool isComposing() const override { return false; }
    void setResult(const text::FastString32& t) override { result = t; }

    text::FastString32 result, composition, typed;
    std::vector<std::uint32_t> boundaries;
    std::uint32_t cursor = 0;
    bool enabled = false;
    int completions = 0;
    math::Vec2i spot;
    int lineHeight = 0;
};

text::FastString32 text32(const char* s)
{
    std::u32string u;
    // The cast through unsigned char keeps bytes above 127 from being widened as negative numbers.
    for (; *s; ++s)
        u.push_back(char32_t(static_cast<unsigned char>(*s)));
    return text::FastString32(u.data(), u.size());
}

class GenericViewportWin32Test : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemTest::SetUp();
        // The base class may have skipped or failed, and then there may be no display to open a
        // window on. TearDown still runs in that case, so the pointers start as null and deleting
        // them does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        window = createWindow();
        window->setPosition(math::Vec2i(100, 80));
        window->setSize(math::Vec2i(400, 300), true);
        viewport = window->viewportWin32();
        ASSERT_TRUE(viewport);
        // The root makes its children fill it.
        widget = new RecordingWidget;
        viewport->rootWidget()->addChild(widget);
        window->show();
    }
    void TearDown() override
    {
        // Widgets do not own their children.
        delete widget;
        delete window;
        testkit::WindowSystemTest::TearDown();
    }

    // Calls the window procedure directly, so the effects are there on return and the procedure's
    // result can be checked.
    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
    {
        platform::x11::Message m;
        m.hwnd = viewport->childWindow();
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        return viewport->windowProc(m);
    }
    std::intptr_t sendSize(int width, int height, std::uintptr_t wParam = 0)
    {
        platform::x11::Message m;
        m.hwnd = viewport->childWindow();
        m.message = WM_SIZE;
        m.wParam = wParam;
        // The size travels in the x and y of the message and not packed into lParam.
        m.x = width;
        m.y = height;
        return viewport->windowProc(m);
    }
    // X input as the server reports it to the viewport window, translated and delivered as the
    // message loop does; state is the one before the event.
    std::intptr_t sendX(XEvent ev)
    {
        // The callers fill in only what differs between events; the display and the window are the
        // same for all of them.
        ev.xany.display = platform::x11::display();
        ev.xany.window = viewport->childWindow();
        platform::x11::Message m;
        m.hwnd = viewport->childWindow();
        m.hasXEvent = true;
        std::memcpy(m.xevent.data(), &ev, sizeof ev);
        // Both steps run at once, without the queue, so the widget's log is complete on return.
        deliverInput(m.hwnd, translateXInput(m));
        return 0;
    }
    std::intptr_t key(bool press, KeySym sym, unsigned state = 0)
    {
        XEvent ev{};
        ev.type = press ? KeyPress : KeyRelease;
        // Key code 0 belongs to no real key. It marks an event that carries only text from an
        // input method.
        ev.xkey.keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(platform::x11::display(), sym);
        ev.xkey.state = state;
        return sendX(ev);
    }
    // Buttons by X number: 1 left, 2 middle, 3 right, 4 and 5 the wheel.
    std::intptr_t button(bool press, unsigned xbutton, int x, int y, Time time = 0, unsigned state = 0)
    {
        XEvent ev{};
        ev.type = press ? ButtonPress : ButtonRelease;
        ev.xbutton.button = xbutton;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.time = time;
        ev.xbutton.state = state;
        return sendX(ev);
    }
    std::intptr_t click(unsigned xbutton, int x, int y, Time time = 0)
    {
        const unsigned mask = xbutton == 1 ? Button1Mask : xbutton == 2 ? Button2Mask : Button3Mask;
        button(true, xbutton, x, y, time);
        // X reports the state before the event, so a release still shows its own button as held
        // while the press above does not.
        return button(false, xbutton, x, y, time, mask);
    }
    std::intptr_t motion(int x, int y, unsigned state = 0)
    {
        XEvent ev{};
        ev.type = MotionNotify;
        ev.xmotion.x = x;
        ev.xmotion.y = y;
        ev.xmotion.state = state;
        return sendX(ev);
    }
    std::intptr_t leave()
    {
        XEvent ev{};
        ev.type = LeaveNotify;
        // A normal crossing, as opposed to one caused by a pointer grab.
        ev.xcrossing.mode = NotifyNormal;
        return sendX(ev);
    }

    WindowWin32* window = nullptr;
    GenericViewportWin32* viewport = nullptr;
    RecordingWidget* widget = nullptr;
};

} // namespace

TEST_F(GenericViewportWin32Test, sizeMessagesResizeTheSurfaceUnlessEmptyOrMinimised)
{
    sendSize(320, 200);
    EXPECT_EQ(viewport->size(), math::Vec2i(320, 200));
    // A width of zero and a minimised window are both ignored, so the size of the first message
    // stays.
    sendSize(0, 150);
    sendSize(10, 10, SIZE_MINIMIZED);
    EXPECT_EQ(viewport->size(), math::Vec2i(320, 200));
    viewport->setResolutionScale(2.0);
    // The scale of 2 does not enter the sizes: the viewport and its root both take 300 by 100 as
    // sent.
    sendSize(300, 100);
    EXPECT_EQ(viewport->size(), math::Vec2i(300, 100));
    EXPECT_EQ(viewport->rootWidget()->size(), GuiVec2(300, 100));
}

TEST_F(GenericViewportWin32Test, keysReachTheFocusWithTheirModifiersAndPlusMinusLikeTheKeypad)
{
    // Keys make no text here: only the key events are under test.
    viewport->setInputMethod(std::make_unique<FakeInputMethod>());
    ASSERT_TRUE(viewport->setFocusWidget(widget));
    // The state passed here is still empty, yet the log shows modifier 8: the viewport counts the
    // modifier key that is going down itself.
    key(true, XK_Control_L);
    key(true, XK_equal, ControlMask);
    // Detectable auto-repeat: a held key sends presses without releases.
    key(true, XK_equal, ControlMask);
    key(false, XK_equal, ControlMask);
    key(true, XK_minus, ControlMask);
    key(false, XK_minus, ControlMask);
    key(false, XK_Control_L, ControlMask);
    key(true, XK_a);
    // The = key arrives as 107 and the - key as 109, the codes of the keypad's plus and minus,
    // while Control is 17 and the letter a is 65. Only the second press of = without a release
    // between is marked as a repeat.
    EXPECT_EQ(widget->log, (std::vector<std::string>{"keyDown 17 mods 8", "keyDown 107 mods 8",
                                                     "keyDown 107 mods 8 repeat", "keyUp 107", "keyDown 109 mods 8",
                                                     "keyUp 109", "keyUp 17", "keyDown 65 mods 0"}));
    widget->log.clear();
    // With this value the sender only asks whether the message is understood. The answer is 1 and
    // no character reaches the widget.
    EXPECT_EQ(send(WM_UNICHAR, UNICODE_NOCHAR), 1);
    // WM_UNICHAR carries a whole code point, so 0x1F600 arrives as the single character 128512 and
    // not as two surrogates.
    send(WM_UNICHAR, 0x1F600);
    send(WM_CHAR, 'x');
    EXPECT_EQ(widget->log, (std::vector<std::string>{"char 128512", "char 120"}));
}

TEST_F(GenericViewportWin32Test, aKeysTextFollowsItsKeyAndAnInputMethodsCommitGoesToTheTextWidget)
{
    auto text = std::make_unique<TextWidget>();
    viewport->rootWidget()->addChild(text.get());
    ASSERT_TRUE(viewport->setFocusWidget(text.get()));
    // The keyboard map's text without an input method.
    viewport->setInputMethod(nullptr);
    // The key goes down first and its text follows: key 65 with modifier 32 for Shift, then the
    // character 65, a capital A. Delete gives a key event but no character.
    key(true, XK_a, ShiftMask);
    key(false, XK_a, ShiftMask);
    key(true, XK_Delete);
    auto* method = new FakeInputMethod;
    viewport->setInputMethod(std::unique_ptr<InputMethod>(method));
    // The same text is used twice to show the two ways it can take. Without a key it is committed
    // as a whole; with the key b it follows the key event as the characters 120 and 121.
    method->typed = text32("xy");
    // A key press without a key is what the input method commits.
    key(true, NoSymbol);
    key(true, XK_b);
    EXPECT_EQ(text->log, (std::vector<std::string>{"keyDown 65 mods 32", "char 65", "keyUp 65", "keyDown 46 mods 0",
                                                   "commit xy", "keyDown 66 mods 0", "char 120", "char 121"}));
    viewport->rootWidget()->removeChild(text.get());
}

TEST_F(GenericViewportWin32Test, pressesCountDoubleAndTripleClicksByTimeAndPlace)
{
    // Left presses 100 ms apart, the third at the given place.
    const auto sequence = [&](Time t0, int x, int y) {
        // Each run starts at least 1800 ms after the last press of the run before, so its first
        // click counts as 1 again.
        widget->log.clear();
        click(1, 100, 100, t0);
        click(1, 100, 100, t0 + 100);
        click(1, x, y, t0 + 200);
        return widget->log;
    };
    // The third press is 4 pixels right of and 4 above the others, which is still close enough.
    // Releases report one click, whatever the press counted.
    EXPECT_EQ(sequence(1000, 104, 96), (std::vector<std::string>{"down 1 clicks 1", "up 1 clicks 1", "down 1 clicks 2",
                                                                 "up 1 clicks 1", "down 1 clicks 3", "up 1 clicks 1"}));
    // The box reaches 5 pixels left and up (inclusive), 5 right and down (exclusive).
    EXPECT_EQ(sequence(3000, 105, 100).at(4), "down 1 clicks 1");
    // A press and a release are logged per click, so entry 4 is the third press. Here it lies 5
    // pixels to the left and 5 up, on the edge that still counts, while 5 to the right starts
    // again at 1.
    EXPECT_EQ(sequence(5000, 95, 95).at(4), "down 1 clicks 3");

    widget->log.clear();
    click(1, 10, 10, 7000);
    // 500 ms after the first press, where 100 ms was soon enough above.
    click(1, 10, 10, 7500);
    EXPECT_EQ(widget->log.at(2), "down 1 clicks 1") << "too late for a double click";

    // Only the left button counts three.
    widget->log.clear();
    for (Time t : {9000, 9100, 9200})
        click(3, 10, 10, t);
    // The right button goes 1, 2 and then back to 1, where the left one reached 3.
    EXPECT_EQ(widget->log, (std::vector<std::string>{"down 2 clicks 1", "up 2 clicks 1", "down 2 clicks 2",
                                                     "up 2 clicks 1", "down 2 clicks 1", "up 2 clicks 1"}));
}

TEST_F(GenericViewportWin32Test, captureEndsOnceWithTheButtonThatTookIt)
{
    // The left press takes the capture. The right button goes down and up while it is held, and
    // both events arrive, but the pressed button remains the left one.
    button(true, 1, 50, 50);
    button(true, 3, 60, 60, 0, Button1Mask);
    button(false, 3, 60, 60, 0, Button1Mask | Button3Mask);
    EXPECT_EQ(viewport->pressedButton(), 1);
    // Another client grabbed the pointer: one release for the capturing button.
    send(WM_CAPTURECHANGED);
    send(WM_CAPTURECHANGED);
    // The second capture message adds nothing, because the first one has already released the
    // button.
    EXPECT_EQ(widget->log, (std::vector<std::string>{"down 1 clicks 1", "down 2 clicks 1", "up 2 clicks 1",
                                                     "up 1 clicks 1"}));
    EXPECT_EQ(viewport->pressedButton(), 0);

    widget->log.clear();
    click(1, 50, 50);
    // The click ended with a release of its own, so losing the capture afterwards must not produce
    // a second one.
    send(WM_CAPTURECHANGED);
    EXPECT_EQ(widget->log, (std::vector<std::string>{"down 1 clicks 1", "up 1 clicks 1"}));
}

TEST_F(GenericViewportWin32Test, wheelNotchesBecomeThreeLinesAndReleasesNothing)
{
    // Under X the wheel is a set of buttons: one press is one notch, and its release carries
    // nothing. Button 5 turns down and gives -3, button 4 turns up and gives 3, and button 6 moves
    // sideways.
    button(true, 5, 30, 40);
    button(false, 5, 30, 40);
    button(true, 4, 30, 40);
    button(true, 6, 30, 40);
    EXPECT_EQ(widget->log, (std::vector<std::string>{"wheel 0.000000 -3.000000", "wheel 0.000000 3.000000",
                                                     "wheel -3.000000 0.000000"}));
}

TEST_F(GenericViewportWin32Test, aDragPastTheWindowsEdgesReportsTheTruePosition)
{
    widget->logMoves = true;
    button(true, 1, 10, 10);
    // Left of and above the window is negative; a far-right window of a wide screen goes past what
    // 16 bits hold.
    const math::Vec2i cases[] = {{-30, 5}, {5, -40}, {-70000, -33000}, {40000, 20}, {70000, 100000}};
    for (const math::Vec2i& c : cases) {
        // The first move passes the drag threshold and also starts the drag, so only the last
        // entry is compared.
        motion(c.x, c.y, Button1Mask);
        EXPECT_EQ(widget->log.back(), "dragMove " + std::to_string(c.x) + "," + std::to_string(c.y));
    }
    // The release lies outside the window and still reaches the widget that took the press.
    button(false, 1, -5, -6, 0, Button1Mask);
    EXPECT_EQ(widget->log.back(), "up 1 clicks 1");
    EXPECT_EQ(viewport->pressedButton(), 0);
}

TEST_F(GenericViewportWin32Test, tabMovesTheFocusInReadingOrderAndDragsStartAtTheThreshold)
{
    // The root makes its children fill it: the focusable widgets sit in a plain panel, alone.
    viewport->rootWidget()->removeChild(widget);
    Widget panel(false, false);
    viewport->rootWidget()->addChild(&panel);
    Widget a(true, true), b(true, true), c(true, true);
    // Two rows: a and b at height 100, c below at 110. The widgets are 5 high, so the rows do not
    // overlap and the reading order is a, b, c.
    const GuiVec2 origins[] = {{10, 100}, {200, 100}, {10, 110}};
    Widget* row[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        panel.addChild(row[i]);
        row[i]->resize(GuiVec2(20, 5), nullptr, WamReplace, 0.0);
        row[i]->setTransform(GuiTransform::makeTranslation(origins[i]), nullptr, WamReplace, 0.0);
    }
    ASSERT_TRUE(viewport->setFocusWidget(&a));
    std::vector<Widget*> order;
    for (int i = 0; i < 3; ++i) {
        key(true, XK_Tab);
        key(false, XK_Tab);
        order.push_back(viewport->focusWidget());
    }
    // Starting from a, three tabs go to b, then to c in the next row, and from the last widget
    // round to a again.
    EXPECT_EQ(order, (std::vector<Widget*>{&b, &c, &a}));
    // The panel and its three widgets live on the stack while the root lives on, so they are taken
    // out of the tree before they go. The recording widget then returns for the second half of the
    // test.
    for (Widget* w : row)
        panel.removeChild(w);
    viewport->rootWidget()->removeChild(&panel);
    viewport->rootWidget()->addChild(widget);

    viewport->setDragThreshold(3.0);
    button(true, 1, 300, 200);
    // Two pixels off on each axis, about 2.83 in a straight line, is below the threshold of 3, so
    // nothing is logged after the press.
    motion(302, 202, Button1Mask);
    EXPECT_EQ(widget->log.back(), "down 1 clicks 1");
    // Exactly 3 pixels from the press, and that is enough. The drag start reports where the button
    // went down, (300,200), and not where the pointer is now.
    motion(300, 197, Button1Mask);
    EXPECT_EQ(widget->log.back(), "dragStart 300,200");
    button(false, 1, 300, 197, 0, Button1Mask);
}

TEST_F(GenericViewportWin32Test, standardCursorsAreMadeOncePerIdAndShowOverTheirWidget)
{
    auto* text = static_cast<CursorWin32*>(viewport->cursor(CursorText));
    ASSERT_TRUE(text);
    // The second request returns the same object, so the viewport keeps one cursor per id.
    EXPECT_EQ(viewport->cursor(CursorText), text);
    EXPECT_NE(text->handle(), 0u);
    viewport->applyCursor(text);
    EXPECT_EQ(CursorWin32::classCursor(), text->handle());

    // Setting the widget's cursor is not enough for it to show: the motion over the widget applies
    // it.
    widget->setCursor(CursorWait);
    motion(10, 10);
    EXPECT_EQ(CursorWin32::classCursor(), static_cast<CursorWin32*>(viewport->cursor(CursorWait))->handle());
}

TEST_F(GenericViewportWin32Test, toolTipsShowNonEmptyNewTextAndHide)
{
    window->show();
    viewport->showToolTip("");
    EXPECT_FALSE(viewport->isToolTipShown());
    viewport->showToolTip("Zoom in");
    // True as soon as the tip is requested; its window is mapped only after the delay, so the
    // server is asked separately.
    EXPECT_TRUE(viewport->isToolTipShown());
    EXPECT_EQ(viewport->shownToolTipText(), "Zoom in");
    pw::Display* d = platform::x11::display();
    const auto mapped = [&] {
        XWindowAttributes a{};
        // IsViewable also requires every ancestor to be mapped, so it means that the window can
        // really be seen.
        return XGetWindowAttributes(d, viewport->toolTipWindow(), &a) && a.map_state == IsViewable;
    };
    // It appears after its delay.
    ASSERT_TRUE(pumpUntil(mapped));

    // The pointer leaving the viewport onto the tip keeps the hover.
    XWindowAttributes a{};
    XGetWindowAttributes(d, viewport->toolTipWindow(), &a);
    int x = 0, y = 0;
    ::Window child = 0;
    // Finds the screen position of a point just inside the tip, because the pointer is moved in
    // root window coordinates.
    XTranslateCoordinates(d, viewport->toolTipWindow(), DefaultRootWindow(d), 1, 1, &x, &y, &child);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    // The server has to have moved the pointer before the leave event is handled, since the real
    // pointer position decides whether it is over the tip.
    XSync(d, False);
    motion(20, 20);
    leave();
    EXPECT_FALSE(viewport->isMouseOutside());

    viewport->hideToolTip();
    EXPECT_FALSE(viewport->isToolTipShown());
    EXPECT_EQ(viewport->shownToolTipText(), "");
    XSync(d, False);
    EXPECT_FALSE(mapped());
    // The pointer has not moved since, but with the tip gone the same leave event now means that
    // it is outside.
    leave();
    EXPECT_TRUE(viewport->isMouseOutside());
}

// A dialog opened from a key or a worker's answer, while a tip shows or waits for its delay: the
// owner takes no pointer any more, so nothing else would take the tip away.
TEST_F(GenericViewportWin32Test, aModalDialogTakesEveryToolTipAway)
{
    pw::Display* d = platform::x11::display();
    const auto mapped = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, viewport->toolTipWindow(), &a) && a.map_state == IsViewable;
    };
    // One pass with the tip on the screen and one with it still waiting for its delay. The texts
    // differ, so the second pass asks for a new tip.
    for (const bool waitForTheTip : {true, false}) {
        SCOPED_TRACE(waitForTheTip ? "shown" : "waiting for its delay");
        viewport->showToolTip(waitForTheTip ? "Zoom in" : "Zoom out");
        if (waitForTheTip) {
            ASSERT_TRUE(pumpUntil(mapped));
        }
        std::unique_ptr<WindowWin32> dialog(createWindow());
        dialog->setSize(math::Vec2i(200, 100), true);
        // The two tip flags start with the failing value, so a check that did not run cannot pass
        // for success.
        bool tipShownInDialog = true, tipMappedInDialog = true, seen = false;
        // showModal() does not return until endModal() is called, so the checks have to run from
        // inside the dialog's own loop. The function is shared because it puts itself on the timer
        // again.
        auto step = std::make_shared<std::function<void()>>();
        *step = [&] {
            XWindowAttributes a{};
            // The tip is judged only once the dialog can be seen; until then the step tries again
            // 0.02 later.
            if (!(XGetWindowAttributes(d, dialog->viewportWin32()->childWindow(), &a) &&
                  a.map_state == IsViewable)) {
                dialog->viewport()->callLater(0.02, [step] { (*step)(); });
                return;
            }
            XSync(d, False);
            tipShownInDialog = viewport->isToolTipShown();
            tipMappedInDialog = mapped();
            seen = true;
            // Lets showModal() return. Without it the test would wait for ever.
            dialog->endModal(1);
        };
        dialog->viewport()->callLater(0.02, [step] { (*step)(); });
        dialog->showModal();
        *step = nullptr;
        ASSERT_TRUE(seen);
        EXPECT_FALSE(tipShownInDialog);
        EXPECT_FALSE(tipMappedInDialog);
    }
}

TEST_F(GenericViewportWin32Test, inputMethodMessagesReachTheFocusedTextWidgetOnly)
{
    auto* method = new FakeInputMethod;
    viewport->setInputMethod(std::unique_ptr<InputMethod>(method));
    auto text = std::make_unique<TextWidget>();
    viewport->rootWidget()->addChild(text.get());
    text->resize(GuiVec2(100, 20), nullptr, WamReplace, 0.0);

    // The recording widget has the focus but takes no text input, so the input method is switched
    // off and the messages are left unhandled. Only the start message answers 1 even so.
    ASSERT_TRUE(viewport->setFocusWidget(widget));
    EXPECT_FALSE(method->enabled);
    ImeCharPosition position;
    EXPECT_EQ(send(WM_IME_COMPOSITION, 0, GCS_COMPSTR), 0);
    EXPECT_EQ(send(WM_IME_ENDCOMPOSITION), 0);
    EXPECT_EQ(send(WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<std::intptr_t>(&position)), 0);
    EXPECT_EQ(send(WM_IME_STARTCOMPOSITION), 1);

    ASSERT_TRUE(viewport->setFocusWidget(text.get()));
    EXPECT_TRUE(method->enabled);
    method->result = text32("ab");
    method->composition = text32("xyzuv");
    // The boundaries 0, 2, 5 enclose two clauses: one from 0 with length 2 and one from 2 with
    // length 3.
    method->boundaries = {0, 2, 5};
    // Only the low 16 bits are the cursor, so 0x10003 arrives as 3.
    method->cursor = 0x10003;
    // With both flags in one message the finished text is committed first, and the new composition
    // is set after it.
    EXPECT_EQ(send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR | GCS_COMPSTR), 1);
    // A single boundary encloses no clause. A change of the cursor alone still sends the whole
    // composition again, this time without clauses, and the end message sends an empty one.
    method->boundaries = {4};
    send(WM_IME_COMPOSITION, 0, GCS_CURSORPOS);
    EXPECT_EQ(send(WM_IME_ENDCOMPOSITION), 1);
    EXPECT_EQ(text->log, (std::vector<std::string>{"commit ab", "composition 'xyzuv' cursor 3 [0+2] [2+3]",
                                                   "composition 'xyzuv' cursor 3", "composition '' cursor 0"}));

    // The corner is rounded to (10, 21) and then given in screen coordinates. The height is 38.2 -
    // 20.6 = 17.6 and becomes 18.
    text->rect = GuiRect(GuiVec2(10.4, 20.6), GuiVec2(18.0, 38.2));
    EXPECT_EQ(send(WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<std::intptr_t>(&position)), 1);
    pw::Display* d = platform::x11::display();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, viewport->childWindow(), DefaultRootWindow(d), 10, 21, &x, &y, &child);
    EXPECT_EQ(position.pt, math::Vec2i(x, y));
    EXPECT_EQ(position.lineHeight, 18u);
    // Any other request is left unhandled; 7 stands for one here.
    EXPECT_EQ(send(WM_IME_REQUEST, 7, reinterpret_cast<std::intptr_t>(&position)), 0);

    // Every focus change finishes a composition too.
    const int completions = method->completions;
    viewport->completeComposition();
    // Compared with the count before the call, since the focus changes above have already added to
    // it.
    EXPECT_EQ(method->completions, completions + 1);
}

TEST_F(GenericViewportWin32Test, paintsRetryAfterRunningOutOfMemoryAndAlwaysFinish)
{
    if (!viewport->hasGL())
        GTEST_SKIP() << "no OpenGL";
    window->show();
    int finished = 0;
    util::Connection c = application()->OnPaintFinished.connect([&] { ++finished; });
    // The first paint uses up whatever the fixture left dirty, so that the counting can start from
    // a clean viewport.
    viewport->paintNow();
    finished = 0;
    // Nothing dirty: nothing at all.
    viewport->paintNow();
    EXPECT_EQ(finished, 0);

    widget->throwOnPaint = true;
    widget->paints = 0;
    viewport->update(GuiRect(GuiVec2(0, 0), GuiVec2(10, 10)));
    viewport->paintNow();
    // Each attempt runs out of memory. After ten the viewport gives up, and it still reports the
    // paint as finished, once, for those who wait for the signal.
    EXPECT_EQ(widget->paints, 10);
    EXPECT_EQ(finished, 1);
    // The handler refers to a local variable, so it must not outlive the test body.
    c.disconnect();
}

TEST_F(GenericViewportWin32Test, backBufferGrowsOnlyAndKeepsItsLowerRowsForOpenGL)
{
    if (!viewport->hasGL())
        GTEST_SKIP() << "no OpenGL";
    viewport->ensureBackBuffer(64, 500, false);
    viewport->ensureBackBuffer(64, 300, false);
    // The smaller request leaves the buffer at 500 rows. OpenGL counts rows from the bottom, so
    // the 300 rows in use begin 500 - 300 = 200 rows from the top.
    EXPECT_EQ(viewport->backBufferSize(), math::Vec2i(64, 500));
    EXPECT_EQ(viewport->blitOffset(), math::Vec2i(0, 200));
}

TEST_F(GenericViewportWin32Test, visibleRectIsTheFirstLargeEnoughRegionRectangle)
{
    if (!viewport->hasGL())
        GTEST_SKIP() << "no OpenGL";
    Recti result;
    // Starts as true so that the check below proves it was written.
    bool adjusted = true;
    ASSERT_TRUE(viewport->findVisibleRect(Recti(0, 0, 300, 200), result, adjusted));
    EXPECT_EQ(result, Recti(0, 0, 300, 200));
    EXPECT_FALSE(adjusted);

    const auto r = gpu::renderer();
    // The renderer is shared, so its flag is remembered and put back at the end. While the flag is
    // off the viewport has to look for a part of the window that is really visible.
    const bool offscreen = r->getSystemInfo() & gpu::Renderer::OffscreenRenderSupport;
    r->setSystemInfo(gpu::Renderer::OffscreenRenderSupport, false);
    // Replaces the real visible region with two rectangles side by side, 250 and 550 wide and both
    // 600 high.
    viewport->setVisibleRegionSource([] {
        return std::vector<Recti>{Recti(math::Vec2i(0, 0), math::Vec2i(250, 600)),
                                  Recti(math::Vec2i(250, 0), math::Vec2i(800, 600))};
    });
    ASSERT_TRUE(viewport->findVisibleRect(Recti(0, 0, 300, 200), result, adjusted));
    // The first rectangle is too narrow for a width of 300, so the second is taken. It is returned
    // whole and not cut to the size asked for.
    EXPECT_EQ(result, Recti(math::Vec2i(250, 0), math::Vec2i(800, 600)));
    EXPECT_TRUE(adjusted);
    // A width of 600 fits neither rectangle, even though the two together would be wide enough.
    EXPECT_FALSE(viewport->findVisibleRect(Recti(0, 0, 600, 200), result, adjusted));
    EXPECT_EQ(viewport->largestVisibleSize(), math::Vec2i(550, 600));
    r->setSystemInfo(gpu::Renderer::OffscreenRenderSupport, offscreen);
}

namespace {

// The window's pixels as a PNG in ORU_SCREENSHOT_DIR, when it is set.
void writeScreenshot(::Window window, const std::string& name)
{
    const char* dir = std::getenv("ORU_SCREENSHOT_DIR");
    pw::Display* d = platform::x11::display();
    XWindowAttributes a{};
    if (!dir || !*dir || !XGetWindowAttributes(d, window, &a))
        return;
    // Reads what the server holds for the window, so the picture shows what was really presented.
    XImage* image = XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // The channels are taken from a pixel laid out as 0xRRGGBB, which the 24-bit visuals
            // usual for X give.
            rgb.push_back(std::uint8_t(p >> 16));
            rgb.push_back(std::uint8_t(p >> 8));
            rgb.push_back(std::uint8_t(p));
        }
    XDestroyImage(image);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(a.width);
    png.height = png_uint_32(a.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding, as they were
    // pushed above.
    png_image_write_to_file(&png, (std::string(dir) + "/" + name + ".png").c_str(), 0, rgb.data(), 0, nullptr);
}

// The window background of the style sheet, 0.165 grey.
constexpr int kBackground = 42;

// A widget tree with something of its own on the background: a child that fills a rectangle.
class SwatchWidget : public Widget
{
public:
    SwatchWidget() : Widget(false, false) {}
    void paint(Canvas& canvas) override { canvas.fillRect(GuiRect(GuiVec2(0, 0), size()), CornerColors(color)); }
    // In bytes this is 204, 102, 51. Three different values make a swapped channel show up in the
    // pixel checks.
    ColorRGBAf color{0.8f, 0.4f, 0.2f, 1.0f};
};

} // namespace

class ViewportOnScreenTest : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Set before a window is made, so that its style sheet, and with it the background colour,
        // can be found.
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
    }

    void TearDown() override
    {
        // Parents were added before their children, so going backwards deletes each child first.
        // The tests delete their windows in the body, and the widgets go only here.
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
            delete *it;
        widgets.clear();
        testkit::WindowSystemTest::TearDown();
    }

    // A shown 300 by 200 window at (150, 120) with a swatch at (20, 20)-(60, 50).
    WindowWin32* showWindow(int flags = WindowCaption | WindowResizable | WindowSystemMenu | WindowForceGpu)
    {
        WindowWin32* w = createWindow(flags);
        w->setPosition(math::Vec2i(150, 120));
        w->setSize(math::Vec2i(300, 200), true);
        // The root makes its children fill it: the swatch sits in a plain panel.
        auto* panel = new Widget(false, false);
        w->viewportWin32()->rootWidget()->addChild(panel);
        auto* swatch = new SwatchWidget;
        panel->addChild(swatch);
        widgets.push_back(panel);
        // The swatch is added last, so a test finds it with widgets.back().
        widgets.push_back(swatch);
        swatch->resize(GuiVec2(40, 30), nullptr, WamReplace, 0.0);
        swatch->setTransform(GuiTransform::makeTranslation(GuiVec2(20, 20)), nullptr, WamReplace, 0.0);
        w->show();
        pw::Display* d = platform::x11::display();
        // Pixels can only be read from a window that is viewable; before that the server answers
        // XGetImage with an error.
        EXPECT_TRUE(pumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, w->viewportWin32()->childWindow(), &a) && a.map_state == IsViewable;
        }));
        w->update();
        // Waits until the server has carried out the drawing, so that pixels can be read right
        // after the return.
        XSync(d, False);
        return w;
    }

    static std::uint32_t pixelOf(GenericViewportWin32* v, int x, int y)
    {
        pw::Display* d = platform::x11::display();
        XImage* image = XGetImage(d, v->childWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xFFFFFFFF;
        // Masked to 24 bits, so no real pixel can equal the 0xFFFFFFFF that reports a failure.
        const std::uint32_t p = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    std::vector<Widget*> widgets;
    static void expectGrey(std::uint32_t p, int value)
    {
        // A difference of 2 leaves room for rounding: 0.165 times 255 is about 42.1.
        EXPECT_NEAR(int((p >> 16) & 255), value, 2) << std::hex << p;
        EXPECT_NEAR(int((p >> 8) & 255), value, 2) << std::hex << p;
        EXPECT_NEAR(int(p & 255), value, 2) << std::hex << p;
    }
};

TEST_F(ViewportOnScreenTest, openGLPaintShowsTheWindowBackgroundAndTheTree)
{
    WindowWin32* w = showWindow();
    GenericViewportWin32* v = w->viewportWin32();
    EXPECT_TRUE(v->hasGL());
    EXPECT_FALSE(v->usesBackBuffer());
    ASSERT_TRUE(v->style());
    expectGrey(pixelOf(v, 200, 150), kBackground);
    // The point lies inside the swatch, which covers (20, 20) to (60, 50).
    const std::uint32_t swatch = pixelOf(v, 30, 30);
    EXPECT_NEAR(int((swatch >> 16) & 255), 204, 2);
    EXPECT_NEAR(int(swatch & 255), 51, 2);
    writeScreenshot(w->handle(), "viewport_gl");

    // One paint after a size change covers the new size.
    w->setSize(math::Vec2i(360, 260), true);
    w->update();
    XSync(platform::x11::display(), False);
    // (340, 240) lies outside the former 300 by 200, so it shows the background only if the added
    // area was painted.
    expectGrey(pixelOf(v, 340, 240), kBackground);
    delete w;
}

// However a frame reaches the window (the changed area's pixels through shared memory or through
// the connection, or the whole frame swapped onto the window surface), the window shows it the
// right way up, shows a changed widget, and is whole again after a covering window goes and after
// a size change.
TEST_F(ViewportOnScreenTest, everyPresentationShowsChangesAndUncoveredPartsRightWayUp)
{
    using P = GenericViewportWin32::Presentation;
    struct Case
    {
        P presentation;
        bool pixels;
    };
    pw::Display* d = platform::x11::display();
    const auto channel = [](std::uint32_t p, int shift) { return int((p >> shift) & 255); };
    for (const Case c : {Case{P::Automatic, true}, Case{P::Connection, true}, Case{P::Surface, false}}) {
        SCOPED_TRACE(int(c.presentation));
        // The setting is static and is made before the window is created. It is put back to
        // Automatic after the loop for the tests that follow.
        GenericViewportWin32::setPresentation(c.presentation);
        WindowWin32* w = showWindow();
        // The list keeps the widgets of earlier passes until TearDown, so the swatch of this
        // window is the last entry.
        auto* swatch = static_cast<SwatchWidget*>(widgets.back());
        GenericViewportWin32* v = w->viewportWin32();
        ASSERT_TRUE(v->hasGL());
        EXPECT_EQ(v->presentsPixels(), c.pixels);
        if (c.presentation == P::Connection) {
            EXPECT_FALSE(v->presentsThroughSharedMemory());
        }
        // The swatch near the top left, red before blue: no row or channel order turned round.
        std::uint32_t p = pixelOf(v, 30, 30);
        EXPECT_NEAR(channel(p, 16), 204, 2);
        EXPECT_NEAR(channel(p, 8), 102, 2);
        EXPECT_NEAR(channel(p, 0), 51, 2);
        // The same distance from the bottom and from the right edge shows background; a picture
        // turned upside down or mirrored would have the swatch there.
        expectGrey(pixelOf(v, 30, 170), kBackground);
        expectGrey(pixelOf(v, 270, 30), kBackground);

        // Only the swatch is drawn again; it shows, and what is around it stays.
        swatch->color = ColorRGBAf(0.2f, 0.6f, 0.9f, 1.0f);
        // Marks only the swatch as dirty. The paint comes later from the message loop, so the test
        // waits until the blue has risen from 51 to about 230.
        swatch->update();
        EXPECT_TRUE(pumpUntil([&] { return channel(pixelOf(v, 30, 30), 0) > 200; }));
        // The last pixel inside the swatch has the new colour, 51, 153 and about 230, and (61, 51)
        // just beyond the corner is still background. Together they show that the changed area
        // landed exactly.
        p = pixelOf(v, 59, 49);
        EXPECT_NEAR(channel(p, 16), 51, 2);
        EXPECT_NEAR(channel(p, 8), 153, 2);
        expectGrey(pixelOf(v, 61, 51), kBackground);
        expectGrey(pixelOf(v, 200, 150), kBackground);

        // A window over the swatch leaves its own colour behind when it goes (the viewport window
        // has no background): the viewport puts its frame there again.
        ::Window cover = XCreateSimpleWindow(d, v->childWindow(), 10, 10, 80, 60, 0, 0, 0x00FF00);
        XMapWindow(d, cover);
        XSync(d, False);
        // First makes sure that the green really covered the swatch; otherwise the check after its
        // removal would prove nothing.
        EXPECT_TRUE(pumpUntil([&] { return pixelOf(v, 30, 30) == 0x00FF00; }));
        XDestroyWindow(d, cover);
        XSync(d, False);
        // Green has no blue in it, so a high blue value means that the swatch is back.
        EXPECT_TRUE(pumpUntil([&] { return channel(pixelOf(v, 30, 30), 0) > 200; }));
        // This point was under the cover, which reached to (90, 70), but not under the swatch, so
        // the background has to be restored as well.
        expectGrey(pixelOf(v, 80, 60), kBackground);

        // The new size is drawn whole.
        w->setSize(math::Vec2i(360, 260), true);
        // The point exists only in the larger window. It is polled, because the paint for the new
        // size may come from the message loop.
        EXPECT_TRUE(pumpUntil([&] {
            const std::uint32_t q = pixelOf(v, 340, 240);
            return std::abs(channel(q, 16) - kBackground) <= 2 && std::abs(channel(q, 0) - kBackground) <= 2;
        }));
        EXPECT_GT(channel(pixelOf(v, 30, 30), 0), 200);
        delete w;
    }
    GenericViewportWin32::setPresentation(P::Automatic);
}

TEST_F(ViewportOnScreenTest, safeModePaintsTheSameThroughTheSoftwareBackBuffer)
{
    // Set before the window is made, since the viewport then does without OpenGL; it is put back
    // once the window is deleted.
    app()->safeMode = true;
    WindowWin32* w = showWindow();
    GenericViewportWin32* v = w->viewportWin32();
    EXPECT_FALSE(v->hasGL());
    EXPECT_TRUE(v->usesBackBuffer());
    expectGrey(pixelOf(v, 200, 150), kBackground);
    const std::uint32_t swatch = pixelOf(v, 30, 30);
    EXPECT_NEAR(int((swatch >> 16) & 255), 204, 2);
    EXPECT_NEAR(int(swatch & 255), 51, 2);
    writeScreenshot(w->handle(), "viewport_safe_mode");

    // Its paints finish like OpenGL ones, and say what they drew.
    int finished = 0;
    util::Connection c = application()->OnPaintFinished.connect([&] { ++finished; });
    v->update(GuiRect(GuiVec2(10, 20), GuiVec2(40, 30)));
    v->paintNow();
    EXPECT_EQ(finished, 1);
    const GenericViewportWin32::PaintTiming timing = GenericViewportWin32::lastPaintTiming();
    // The dirty rectangle is 40 - 10 = 30 wide and 30 - 20 = 10 high. The area painted may be
    // somewhat larger, but it has to stay smaller than the whole viewport.
    EXPECT_GE(timing.area.width(), 30);
    EXPECT_GE(timing.area.height(), 10);
    EXPECT_LT(timing.area.width() * timing.area.height(), v->size().x * v->size().y);
    EXPECT_GE(timing.drawMs, 0.0);
    EXPECT_GE(timing.presentMs, 0.0);
    // The handler refers to a local variable and is removed before that goes out of scope.
    c.disconnect();
    delete w;
    app()->safeMode = false;
}

TEST_F(ViewportOnScreenTest, realKeysAndClicksReachTheWidgets)
{
    WindowWin32* w = showWindow();
    GenericViewportWin32* v = w->viewportWin32();
    auto* target = new RecordingWidget;
    // The first child of the root is the plain panel, where the target keeps the size and place it
    // is given.
    v->rootWidget()->firstChild()->addChild(target);
    widgets.push_back(target);
    target->resize(GuiVec2(100, 100), nullptr, WamReplace, 0.0);
    target->setTransform(GuiTransform::makeTranslation(GuiVec2(100, 50)), nullptr, WamReplace, 0.0);
    ASSERT_TRUE(v->setFocusWidget(target));

    pw::Display* d = platform::x11::display();
    // Key events from the test extension go to the window that has the X focus, so the viewport
    // window needs it before the first key.
    XSetInputFocus(d, v->childWindow(), RevertToParent, CurrentTime);
    int x = 0, y = 0;
    ::Window child = 0;
    // The point (150, 100) is the middle of the target, which covers (100, 50) to (200, 150). The
    // fake motion takes screen coordinates.
    XTranslateCoordinates(d, v->childWindow(), DefaultRootWindow(d), 150, 100, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), a = XKeysymToKeycode(d, XK_a);
    // Here the server works out the modifier state itself: the letter is pressed while Shift is
    // down and arrives with modifier 32 and as the character 65.
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, a, True, CurrentTime);
    XTestFakeKeyEvent(d, a, False, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    // Two clicks in quick succession at one place, so the second press counts as a double click.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XTestFakeButtonEvent(d, 4, True, CurrentTime);
    XTestFakeButtonEvent(d, 4, False, CurrentTime);
    XSync(d, False);
    const std::vector<std::string> expected{"keyDown 16 mods 32", "keyDown 65 mods 32", "char 65", "keyUp 65",
                                            "keyUp 16", "down 1 clicks 1", "up 1 clicks 1", "down 1 clicks 2",
                                            "up 1 clicks 1", "wheel 0.000000 3.000000"};
    // Waits for the number of entries first and then compares the whole log, so a missing, an
    // extra or a misplaced event among them fails the test.
    EXPECT_TRUE(pumpUntil([&] { return target->log.size() >= expected.size(); }));
    EXPECT_EQ(target->log, expected);
    delete w;
}

} // namespace generic_viewport_win32_test
