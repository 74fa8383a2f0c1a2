/*
 * Checks what callers of the file, colour and message dialogs get back. File and colour dialogs
 * run against scripted backends that answer at once and record what they were asked; a test
 * installs its backend before the first showing and removes it with nullptr at the end. Message
 * boxes, apart from the automatic answer, are real windows. As messageBox() returns only after the
 * box is closed, a worker thread hands the main thread a call that posts the close, and is joined
 * before its results are read.
 */
#include "gui/x11/ColorDialogWin.h"
#include "gui/x11/FileOpenDialogWin.h"
#include "gui/x11/MessageBoxX11.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace dialogs_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using testkit::WindowSystemTest;

namespace {

// Answers file dialogs from a script and keeps what it was asked.
struct ScriptedChooser : FileDialogBackend
{
    bool confirm = true;
    std::vector<text::FastString> paths;
    int filterIndex = 0;
    std::vector<FileDialogRequest> requests;
    // Accepts each request, so the script answers them all.
    bool canShow(const FileDialogRequest&) const override { return true; }
    bool run(const FileDialogRequest& request, FileDialogAnswer& answer) override
    {
        // Recorded before the answer is decided, so cancelled showings count as well.
        requests.push_back(request);
        answer.controls = request.controls;
        // Acts like a user who picks the second entry of the first control. The value goes into
        // the answer's copy, so the dialog has to carry it back to the caller.
        if (!answer.controls.empty())
            answer.controls[0].value = 1;
        // A cancelled run leaves the answer's paths and filter index untouched.
        if (!confirm)
            return false;
        answer.paths = paths;
        answer.filterIndex = filterIndex;
        return true;
    }
};

// With keep set, the colour comes back as it was asked, like a confirmation without a change;
// otherwise pick replaces it. The colour is written even when confirm is false, so the dialog must
// ignore it then.
struct ScriptedColors : ColorChooserBackend
{
    bool confirm = true;
    std::uint32_t pick = 0;
    bool keep = true;
    std::uint32_t asked = 0;
    bool choose(std::uint32_t& rgb, unsigned long) override
    {
        asked = rgb;
        if (!keep)
            rgb = pick;
        return confirm;
    }
};

// The second string lists the extensions of a type, separated by semicolons and without dots. The
// first one is what a saved name gets when it needs an extension.
std::vector<FileFilter> jpegAndPng()
{
    return {{"JPEG (*.JPEG, *.JPG)", "JPG;JPEG"}, {"PNG (*.PNG)", "PNG"}};
}

} // namespace

using DialogsTest = WindowSystemTest;

TEST_F(DialogsTest, OpenDialogReturnsTheChosenPaths)
{
    // Shared, so that the test can still read the requests after handing the backend over.
    auto chooser = std::make_shared<ScriptedChooser>();
    FileOpenDialogWin::setBackend(chooser);
    WindowWin32* owner = createWindow();
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(owner, "Open"));
    ASSERT_TRUE(dialog);
    dialog->_filters = jpegAndPng();
    dialog->_multiSelect = true;
    chooser->paths = {"/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"};
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    EXPECT_EQ(dialog->_fileNames, chooser->paths);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_TRUE(chooser->requests[0].multiSelect);
    EXPECT_EQ(chooser->requests[0].owner, owner->handle());

    // An initial file starts the chooser in its folder, a folder in itself.
    dialog->setInitialPath("/tmp");
    dialog->showOpenDialog();
    EXPECT_EQ(chooser->requests.back().initialFolder, "/tmp");
    dialog->setInitialPath("/tmp/some-file.jpg");
    dialog->showOpenDialog();
    EXPECT_EQ(chooser->requests.back().initialFolder, "/tmp");

    // Cancelled: result 2 and no paths; the callback form says the same.
    chooser->confirm = false;
    int reported = 0;
    FileDialogCallback callback;
    // Puts two checks into one number: the result is reported only if the list of names is empty,
    // otherwise -1, which matches no expected result.
    callback.function = [&](void*, int result, const std::vector<text::FastString>& names,
                            const std::vector<DialogControl>&) { reported = names.empty() ? result : -1; };
    dialog->showOpenDialog(callback);
    EXPECT_EQ(reported, FileOpenDialog::Cancelled);
    // The backend is set for the whole class, so it is removed before the next test.
    FileOpenDialogWin::setBackend(nullptr);
    delete owner;
}

TEST_F(DialogsTest, SaveDialogFixesTheExtensionOfTheChosenType)
{
    auto chooser = std::make_shared<ScriptedChooser>();
    FileOpenDialogWin::setBackend(chooser);
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
    dialog->_filters = jpegAndPng();
    // This path is split for the request: /photos becomes the starting folder and out.jpg the
    // suggested name.
    dialog->setInitialPath("/photos/out.jpg");

    struct Case
    {
        const char* typed;
        int filter;
        const char* saved;
    };
    // Filter 0 lists JPG;JPEG, so x.gif becomes x.JPG, with the list's own spelling; filter 1
    // turns a bare x into x.PNG. x.png stays under filter 0 because another type of the dialog
    // owns that extension.
    for (const Case& c :
         // An extension of any of the types stays as typed, in any letter case; another one, or
         // none, gets the chosen type's.
         {Case{"/photos/x.png", 0, "/photos/x.png"}, Case{"/photos/x.jpg", 0, "/photos/x.jpg"},
          Case{"/photos/x.JPEG", 0, "/photos/x.JPEG"}, Case{"/photos/x", 1, "/photos/x.PNG"},
          Case{"/photos/x.jpeg", 0, "/photos/x.jpeg"}, Case{"/photos/x.gif", 0, "/photos/x.JPG"}}) {
        chooser->paths = {c.typed};
        chooser->filterIndex = c.filter;
        dialog->showSaveDialog();
        ASSERT_EQ(dialog->_fileNames.size(), 1u) << c.typed;
        EXPECT_EQ(dialog->_fileNames[0], c.saved) << c.typed;
    }
    EXPECT_EQ(chooser->requests.back().initialFolder, "/photos");
    EXPECT_EQ(chooser->requests.back().initialName, "out.jpg");

    int result = 0;
    FileDialogCallback callback;
    callback.function = [&](void*, int r, const std::vector<text::FastString>&,
                            const std::vector<DialogControl>&) { result = r; };
    dialog->showSaveDialog(callback);
    EXPECT_EQ(result, FileOpenDialog::Confirmed);
    chooser->confirm = false;
    dialog->showSaveDialog(callback);
    EXPECT_EQ(result, FileOpenDialog::Cancelled);
    // The names of the confirmed showing before must not survive a cancelled one.
    EXPECT_TRUE(dialog->_fileNames.empty());

    // Saving into a folder picks the folder, and the caller's controls are read back.
    chooser->confirm = true;
    chooser->paths = {"/photos/export"};
    // In folder mode the path comes back without an extension, although the dialog still has its
    // filters.
    dialog->_mode = FileOpenDialog::FOD_FOLDER;
    DialogControl format;
    format.type = DialogControl::ComboBox;
    format.label = "Format:";
    format.items = {"JPEG", "PNG"};
    dialog->_controls = {format};
    dialog->showSaveDialog();
    ASSERT_EQ(dialog->_controls.size(), 1u);
    // The script set value 1, and the text is looked up from it: items[1] is PNG.
    EXPECT_EQ(dialog->_controls[0].value, 1);
    EXPECT_EQ(dialog->_controls[0].text, "PNG");
    // Even through showSaveDialog() the request is one for choosing a folder, not for saving a
    // file.
    EXPECT_FALSE(chooser->requests.back().save);
    EXPECT_EQ(chooser->requests.back().mode, FileOpenDialog::FOD_FOLDER);
    EXPECT_EQ(dialog->_fileNames, std::vector<text::FastString>{"/photos/export"});
    FileOpenDialogWin::setBackend(nullptr);
}

TEST_F(DialogsTest, ColorDialogRoundsToBytesAndSetsAlpha)
{
    auto colors = std::make_shared<ScriptedColors>();
    ColorDialogWin::setBackend(colors);
    std::unique_ptr<ColorDialog> dialog(app()->createColorDialog(nullptr));
    dialog->setColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.3f));
    EXPECT_EQ(dialog->show(), ColorDialog::Confirmed);
    // Red is the low byte. Green is 0.5 x 255 = 127.5, cut to 127, so the backend is asked with
    // 0x7FFF.
    EXPECT_EQ(colors->asked, 0xFFu | (127u << 8));
    // The backend changed nothing, yet green is now 127/255 instead of 0.5 and alpha 1 instead of
    // 0.3: a confirmed colour always comes from the bytes.
    EXPECT_EQ(dialog->color(), ColorRGBAf(1.0f, 127.0f * (1.0f / 255.0f), 0.0f, 1.0f));

    // Cancelled: exactly as set, alpha included.
    colors->confirm = false;
    dialog->setColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(dialog->show(), ColorDialog::Cancelled);
    EXPECT_EQ(dialog->color(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));

    // Components outside 0..1 are clamped, not wrapped into another byte.
    EXPECT_EQ(ColorDialogWin::toColorValue(ColorRGBAf(-0.5f, 2.0f, 0.0f, 1.0f)), 0xFF00u);
    colors->confirm = true;
    // From here the script answers with its own colour: 0x102030 is blue 0x10, green 0x20, red
    // 0x30.
    colors->keep = false;
    colors->pick = 0x102030;
    EXPECT_EQ(dialog->show(), ColorDialog::Confirmed);
    const float k = 1.0f / 255.0f;
    EXPECT_EQ(dialog->color(), ColorRGBAf(0x30 * k, 0x20 * k, 0x10 * k, 1.0f));
    ColorDialogWin::setBackend(nullptr);
}

TEST_F(DialogsTest, MessageBoxKeepsPendingWorkRunningUntilClosed)
{
    // Automatic answers first: nothing is shown.
    app()->setAutomaticDialogs(true);
    EXPECT_EQ(app()->messageBox(MbIconQuestion, MbYesNo, "Q", "Sure?", nullptr), MbAnswerYes);
    // Must be off again before the next box, which would otherwise be answered without being
    // shown.
    app()->setAutomaticDialogs(false);

    WindowWin32* owner = createWindow();
    owner->show();
    bool ownerDisabled = false;
    bool served = false;
    // Started before messageBox() is called, because that call keeps the main thread until the box
    // is closed.
    std::thread worker([&] {
        ::usleep(50000);
        // The main thread is busy inside messageBox(), so this call is served only if the box runs
        // pending work while it waits. The pause before it gives the box time to open.
        callOnMainThreadAndWait([&] {
            served = true;
            // Read while the box is open; after it has closed, the owner is expected to be enabled
            // again.
            ownerDisabled = !pw::isWindowEnabled(owner->handle());
            // The box is the newest top-level window; its close box cancels.
            pw::postMessage(pw::topLevelWindows().back(), pw::WM_CLOSE, 0, 0);
        });
    });
    EXPECT_EQ(
        app()->messageBox(MbIconWarning, MbYesNoCancel, "Tonvale", "Save the changes?\nSecond line", owner),
        MbAnswerCancel);
    worker.join();
    EXPECT_TRUE(served);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(pw::isWindowEnabled(owner->handle()));
    delete owner;
}

// The caption literal is split after its first byte because a hex escape takes in all hex digits
// that follow, and the A would become part of it.
TEST_F(DialogsTest, MessageBoxTitleMarksEachBrokenUtf8SequenceOnce)
{
    // The box speaks Latin-1: truncated, overlong, surrogate, past U+10FFFF, lone continuation, é.
    const char* caption = "\xC3"
                          "A|\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\x80|\xC3\xA9";
    // The windows that exist already; any other top-level window found later is taken for the box.
    const std::vector<pw::Hwnd> before = pw::topLevelWindows();
    std::string title;
    // Set on the main thread and read by the worker's loop, hence atomic. The title is read only
    // after the join.
    std::atomic<bool> found{false};
    std::thread worker([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The box may not be up yet, so the search is repeated until it is found or the time is
        // over. Each round runs on the main thread.
        while (!found && std::chrono::steady_clock::now() < deadline)
            callOnMainThreadAndWait([&] {
                for (pw::Hwnd w : pw::topLevelWindows()) {
                    if (std::find(before.begin(), before.end(), w) != before.end())
                        continue;
                    char* name = nullptr;
                    // Fails for a window without a name. Xlib allocates the string, so it is given
                    // back with XFree.
                    if (XFetchName(pw::display(), ::Window(w), &name) && name) {
                        title = name;
                        XFree(name);
                    }
                    // Set even when the window has no name: the box is closed in any case, and the
                    // empty title fails the comparison at the end.
                    found = true;
                    pw::postMessage(w, pw::WM_CLOSE, 0, 0);
                }
            });
    });
    // A box with OK alone has no cancel button, so closing it answers OK.
    EXPECT_EQ(app()->messageBox(MbIconWarning, MbOk, caption, "Text", nullptr), MbAnswerOk);
    worker.join();
    ASSERT_TRUE(found);
    // The bytes that form no character give one question mark each: C3 before the A one, C0 AF
    // two, ED A0 80 three, F4 90 80 80 four, the lone 80 one. The valid C3 A9 becomes the single
    // Latin-1 byte E9.
    EXPECT_EQ(title, "?A|??|???|????|?|\xE9");
}

TEST(MessageBoxX11, ButtonSetsAndTheirCancel)
{
    // The answers are compared in order as well as in number.
    EXPECT_EQ(MessageBoxX11::answersOf(MbOk), std::vector<int>{MbAnswerOk});
    EXPECT_EQ(MessageBoxX11::answersOf(MbYesNoCancel),
              (std::vector<int>{MbAnswerYes, MbAnswerNo, MbAnswerCancel}));
    EXPECT_EQ(MessageBoxX11::answersOf(MbAbortRetryIgnore),
              (std::vector<int>{MbAnswerAbort, MbAnswerRetry, MbAnswerIgnore}));
    EXPECT_EQ(MessageBoxX11::cancelAnswerOf(MbOk), MbAnswerOk);
    EXPECT_EQ(MessageBoxX11::cancelAnswerOf(MbOkCancel), MbAnswerCancel);
    // Neither Yes nor No stands for cancelling, so the result is 0.
    EXPECT_EQ(MessageBoxX11::cancelAnswerOf(MbYesNo), 0);
}

} // namespace dialogs_test
