// Message dialogs in real windows with the product's style sheet and fonts: what each kind shows,
// answered with real key presses. With ORU_SCREENSHOT_DIR set the pictures are written there.

#include "OnScreenFixture.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/MessageDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace oru::plugin_common {

namespace dialogs_on_screen_test {
namespace {

using testing::Capture;

// Each test runs on the bare X server and under a window manager.
class DialogsOnScreen : public testing::OnScreenTest, public gui::testkit::WindowManagerParam
{
protected:
    void SetUp() override
    {
        startWindowManagerIfAsked();
        if (IsSkipped())
            return;
        testing::OnScreenTest::SetUp();
    }
    void TearDown() override
    {
        testing::OnScreenTest::TearDown();
        stopWindowManager();
    }

    MessageDialog::WindowFactory factory()
    {
        return [this](unsigned flags) {
            window = static_cast<gui::WindowWin32*>(app()->createWindow(int(flags), nullptr));
            return static_cast<gui::Window*>(window);
        };
    }

    // Shows the dialog modally, takes its picture once it is drawn, then answers with the key.
    int runAndAnswer(MessageDialog* dialog, KeySym key, Capture& picture)
    {
        const auto start = std::chrono::steady_clock::now();
        whileModal(window, [&, dialog, key] {
            if (!isMapped(window) || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
                return false;
            picture = testing::captureWindow(window->viewportWin32()->childWindow());
            pressKey(window, key);
            return true;
        });
        return dialog->exec();
    }

    gui::WindowWin32* window = nullptr;
};

template <class W>
W* findIn(gui::Widget* w)
{
    if (auto* hit = dynamic_cast<W*>(w))
        return hit;
    for (gui::Widget* c : w->children())
        if (W* found = findIn<W>(c))
            return found;
    return nullptr;
}

TEST_P(DialogsOnScreen, EachKindIsDrawnAndAnswersRealKeys)
{
    struct Case
    {
        unsigned kind;
        const char* name;
        const char* text;
        KeySym key;
        int result;
    };
    const Case cases[] = {
        {0, "message_dialog_ok", "The image could not be saved.", XK_Return, 1},
        {5, "message_dialog_yes_no_not_again",
         "Do you really want to cancel this session? All modifications will be lost.", XK_Escape, 2},
        {3, "message_dialog_ok_cancel_not_again", "Delete the preset \"Dusk\"?", XK_Return, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "Warning", c.text, c.kind));
        Capture picture;
        EXPECT_EQ(runAndAnswer(d.get(), c.key, picture), c.result);
        ASSERT_FALSE(picture.pixels.empty());
        testing::saveScreenshot(picture, c.name);
        // A dark body like the editor's panels above the dark button strip, both neutral grey;
        // light text on the body.
        const std::uint32_t body = picture.at(5, 5);
        EXPECT_EQ(body >> 16, body & 255);
        EXPECT_LT(int(body & 255), 80);
        const std::uint32_t strip = picture.at(3, picture.height - 3);
        EXPECT_EQ(strip >> 16, strip & 255);
        EXPECT_LT(int(strip & 255), 80);
        EXPECT_GT(picture.countOtherThan(70, 0, picture.width, picture.height - 34, body, 100), 20);
        int lightText = 0;
        for (int y = 0; y < picture.height - 34; ++y)
            for (int x = 70; x < picture.width; ++x)
                lightText += int(picture.at(x, y) & 255) > 170;
        EXPECT_GT(lightText, 20);
    }
}

// The Warning that asks before a session with edits is cancelled: in every language its text lies
// between the icon and the window's right edge with as much room on the one side as on the other.
TEST_P(DialogsOnScreen, TheWarningsTextHasTheSameMarginOnBothSides)
{
    i18n::release();
    i18n::setResourceFolder(text::FastString(ORU_BUILD_RESOURCES));
    for (const char* code : {"en", "fr", "de", "ja"}) {
        SCOPED_TRACE(code);
        i18n::unload();
        i18n::loadLanguage(text::FastString(code));
        const text::FastString question = i18n::translate(
            text::FastString("Do you really want to cancel this session? All modifications will be lost."));
        if (std::string(code) != "en")
            ASSERT_NE(question.toStdString().substr(0, 10), "Do you rea") << "no translation loaded";
        std::unique_ptr<MessageDialog> d(
            MessageDialog::create(factory(), i18n::translate(text::FastString("Warning")), question, 5));
        Capture picture;
        EXPECT_EQ(runAndAnswer(d.get(), XK_Escape, picture), 2);
        ASSERT_FALSE(picture.pixels.empty());
        testing::saveScreenshot(picture, std::string("warning_") + code);
        // The light text of the body, right of the 40-pixel icon that starts 17 pixels in.
        const int iconRight = 17 + 40;
        int left = picture.width, right = -1;
        for (int y = 0; y < picture.height - 34; ++y)
            for (int x = iconRight; x < picture.width; ++x)
                if (int(picture.at(x, y) & 255) > 170) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GT(right, left) << "no text";
        const int before = left - iconRight, after = picture.width - 1 - right;
        EXPECT_GE(after, 12) << "the text runs to the right edge";
        EXPECT_NEAR(before, after, 4) << "room left of the text " << before << ", right of it " << after;
    }
    i18n::release();
}

TEST_P(DialogsOnScreen, LongTextWrapsAndTheWindowGrowsDownwards)
{
    const char* text = "The preset library could not be read because the folder that holds it is not "
                       "writable. Check the permissions of the folder and start the program again; "
                       "until then the presets you make are kept only for this session. Presets that "
                       "were exported before stay where they were written and can be imported again "
                       "once the folder can be written to.";
    const std::string twice = std::string(text) + " " + text;
    std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "Warning", twice.c_str(), 1));
    gui::Label* label = findIn<gui::Label>(d.get());
    ASSERT_TRUE(label);
    const math::Vec2i client = window->clientSize();
    // The width stays near the minimum (the text's measured lines may round it up by a pixel).
    EXPECT_GE(client.x, 350);
    EXPECT_LE(client.x, 356);
    EXPECT_GT(client.y, 150);
    // Many lines, all inside the window's body above the button strip.
    EXPECT_GT(label->height(), 100);
    EXPECT_LE(label->mapToGlobal(gui::GuiVec2(0, label->height())).y, client.y - 33);
    EXPECT_LE(label->mapToGlobal(gui::GuiVec2(label->width(), 0)).x, client.x);
    Capture picture;
    EXPECT_EQ(runAndAnswer(d.get(), XK_Escape, picture), 2);
    testing::saveScreenshot(picture, "message_dialog_long_text");
}

TEST_P(DialogsOnScreen, GetTextTakesTypedTextFromRealKeys)
{
    text::FastString name;
    Capture picture;
    int step = 0;
    MessageDialog::WindowFactory f = [&](unsigned flags) {
        window = static_cast<gui::WindowWin32*>(app()->createWindow(int(flags), nullptr));
        const auto start = std::chrono::steady_clock::now();
        whileModal(window, [&, start] {
            if (!isMapped(window) || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
                return false;
            switch (step++) {
            case 0:
                // No text yet: Return does nothing.
                pressKey(window, XK_Return);
                return false;
            case 1:
                pressKey(window, XK_S, {XK_Shift_L});
                pressKey(window, XK_k);
                pressKey(window, XK_y);
                return false;
            case 2:
                return false;
            case 3:
                picture = testing::captureWindow(window->viewportWin32()->childWindow());
                pressKey(window, XK_Return);
                return true;
            }
            return true;
        });
        return static_cast<gui::Window*>(window);
    };
    EXPECT_EQ(MessageDialog::getText(f, "Custom Preset", "Please enter a preset name", name), 1);
    EXPECT_EQ(name.toStdString(), "Sky");
    testing::saveScreenshot(picture, "message_dialog_input");
}

// Typing right after the name dialog opens, before any click, lands in its field: the dialog takes
// the keyboard from the window that had it, which keeps getting nothing while the dialog is up.
TEST_P(DialogsOnScreen, TheNameFieldHasTheKeyboardAsSoonAsTheDialogOpens)
{
    gui::WindowWin32* editor = static_cast<gui::WindowWin32*>(app()->createWindow(
        gui::WindowCaption | gui::WindowResizable | gui::WindowForceGpu, nullptr));
    editor->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(editor); }));
    Display* d = platform::x11::display();
    XSetInputFocus(d, editor->viewportWin32()->childWindow(), RevertToParent, CurrentTime);
    XSync(d, False);

    text::FastString name;
    Capture picture;
    int step = 0;
    MessageDialog::WindowFactory f = [&](unsigned flags) {
        window = static_cast<gui::WindowWin32*>(app()->createWindow(int(flags), editor));
        const auto opened = std::chrono::steady_clock::now();
        whileModal(window, [&, opened] {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            // Typed once the dialog has the keyboard, with no click: it takes it when it opens.
            // A dialog that never takes it gets the keys all the same after a while, and fails.
            const bool waited = std::chrono::steady_clock::now() - opened > std::chrono::seconds(30);
            if (step == 0 && !waited &&
                (!isMapped(window) || focus != window->viewportWin32()->childWindow()))
                return false;
            switch (step++) {
            case 0:
                // Only the keys, as a person types them: no focus is set for them, and the pointer
                // is elsewhere (keys go to the window under it when that lies in the focus window).
                XTestFakeMotionEvent(d, -1, 0, 0, CurrentTime);
                for (KeySym k : {XK_d, XK_u, XK_s, XK_k}) {
                    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
                    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), False, CurrentTime);
                }
                XSync(d, False);
                return false;
            case 1:
            case 2:
                return false;
            case 3:
                picture = testing::captureWindow(window->viewportWin32()->childWindow());
                // The whole screen under a window manager: its frame, the stacking, the focus ring.
                if (GetParam())
                    testing::saveScreenshot(testing::captureWindow(DefaultRootWindow(d)),
                                            "message_dialog_input_typed_under_wm");
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, CurrentTime);
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, CurrentTime);
                XSync(d, False);
                return true;
            }
            return true;
        });
        return static_cast<gui::Window*>(window);
    };
    EXPECT_EQ(MessageDialog::getText(f, "Custom Preset", "Please enter a preset name", name), 1);
    EXPECT_EQ(name.toStdString(), "dusk");
    ASSERT_FALSE(picture.pixels.empty());
    testing::saveScreenshot(picture, "message_dialog_input_typed");
    // The field sits on the dark body, not on a light plate.
    EXPECT_LT(int(picture.at(5, 5) & 255), 80);
    delete editor;
}

// An error box answers Return typed once it shows, with no click and the pointer elsewhere.
TEST_P(DialogsOnScreen, AnErrorBoxAnswersReturnTypedWithoutAClick)
{
    Display* d = platform::x11::display();
    bool typed = false;
    std::unique_ptr<MessageDialog> box(
        MessageDialog::create(factory(), "Error", "The image could not be saved.", 0));
    const auto opened = std::chrono::steady_clock::now();
    whileModal(window, [&, opened] {
        const auto waited = std::chrono::steady_clock::now() - opened;
        // A box that never took the key is closed for the check below.
        if (waited > std::chrono::seconds(60)) {
            sendCloseRequest(window);
            return true;
        }
        if (typed)
            return false;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (waited < std::chrono::seconds(30) &&
            (!isMapped(window) || focus != window->viewportWin32()->childWindow()))
            return false;
        XTestFakeMotionEvent(d, -1, 0, 0, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, CurrentTime);
        XSync(d, False);
        typed = true;
        return false;
    });
    EXPECT_EQ(box->exec(), 1);
    box.reset();
}

INSTANTIATE_TEST_SUITE_P(, DialogsOnScreen, ::testing::Values(false, true),
                         gui::testkit::WindowManagerParam::name);

} // namespace
} // namespace dialogs_on_screen_test

} // namespace oru::plugin_common
