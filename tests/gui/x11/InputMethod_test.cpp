// The XIM layer on the test's X server: preedit callbacks become the window's composition
// messages, with clauses from runs of equal feedback, and key presses give their committed text.

#include "gui/x11/InputMethod.h"
#include "gui/x11/ViewportMessages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace input_method_test {

using namespace oru;
using namespace oru::gui;

namespace {

std::u32string str(const text::FastString32& t)
{
    return std::u32string(t.c_str(), t.length());
}

class XimInputMethodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* env = std::getenv("DISPLAY");
        d = platform::x11::display();
        if (!env || !*env || !d)
            GTEST_SKIP() << "no X display";
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
        XSelectInput(d, window, KeyPressMask);
        method = XimInputMethod::create(window, [this](std::uint32_t message, std::intptr_t lParam) {
            sent.emplace_back(message, lParam);
        });
        if (!method)
            GTEST_SKIP() << "no input method";
    }
    void TearDown() override
    {
        method.reset();
        if (window)
            XDestroyWindow(d, window);
    }

    platform::x11::Display* d = nullptr;
    ::Window window = 0;
    std::unique_ptr<XimInputMethod> method;
    std::vector<std::pair<std::uint32_t, std::intptr_t>> sent;
};

} // namespace

TEST_F(XimInputMethodTest, preeditEditsTheCompositionAndItsClauses)
{
    method->preeditStart();
    method->preeditDraw(3, 0, 0, {U'a', U'b', U'c'}, {XIMReverse, XIMReverse, XIMUnderline});
    EXPECT_EQ(str(method->compositionString()), U"abc");
    EXPECT_EQ(method->clauseBoundaries(), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(method->cursorPosition(), 3u);
    EXPECT_TRUE(method->isComposing());

    // Replaces one character; a caret beyond the text stays at its end.
    method->preeditDraw(9, 1, 1, {U'\u00e9'}, {XIMUnderline});
    EXPECT_EQ(str(method->compositionString()), U"a\u00e9c");
    EXPECT_EQ(method->clauseBoundaries(), (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_EQ(method->cursorPosition(), 3u);
    // A deletion past the end takes what is there.
    method->preeditDraw(0, 2, 5, {}, {});
    EXPECT_EQ(str(method->compositionString()), U"a\u00e9");

    method->preeditDone();
    EXPECT_FALSE(method->isComposing());
    EXPECT_EQ(method->compositionString().length(), 0u);
    EXPECT_TRUE(method->clauseBoundaries().empty());

    const std::intptr_t composition = GCS_COMPSTR | GCS_COMPCLAUSE | GCS_CURSORPOS;
    EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, std::intptr_t>>{
                        {vpm::WM_IME_STARTCOMPOSITION, 0},
                        {vpm::WM_IME_COMPOSITION, composition},
                        {vpm::WM_IME_COMPOSITION, composition},
                        {vpm::WM_IME_COMPOSITION, composition},
                        {vpm::WM_IME_ENDCOMPOSITION, 0}}));
}

TEST_F(XimInputMethodTest, keyPressesGiveTheirText)
{
    XKeyEvent key{};
    key.type = KeyPress;
    key.display = d;
    key.window = window;
    key.keycode = XKeysymToKeycode(d, XK_a);
    key.state = ShiftMask;
    EXPECT_EQ(str(method->lookupString(&key)), U"A");
    key.keycode = XKeysymToKeycode(d, XK_Left);
    EXPECT_EQ(method->lookupString(&key).length(), 0u);
}

} // namespace input_method_test
