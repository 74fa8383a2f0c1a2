// The settings dialog in a real window on the test's X server: real widgets, the product's style
// sheet and fonts. A worker clicks through XTest while the dialog runs its own modal loop: it opens
// each section in turn and reads the window back, then presses OK. With ORU_SCREENSHOT_DIR set the
// pictures are written there ("options_dialog_<page>.png") for a person to look at.

#include "BuildPaths.h"
#include "gui/Application.h"
#include "gui/ComboBox.h"
#include "gui/GenericMenu.h"
#include "gui/Pusher.h"
#include "gui/SnapPanel.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowSystemFixture.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/optionsdialog/LanguageOptionsDialogItem.h"
#include "plugin/common/gui/optionsdialog/OptionsDialog.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogGeneralSettingsPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"
#include "plugin/common/gui/optionsdialog/OptionsFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace oru::plugin_common {

namespace options_dialog_on_screen_test {
namespace {

namespace pw = platform::x11;
using text::FastString;

using gui::testkit::Capture;

// Distinct colours in a rectangle: text and controls give many, an empty panel one or two.
std::size_t colours(const Capture& shot, int x0, int y0, int x1, int y1)
{
    // The set holds one entry per distinct pixel value, so the count does not grow with the area
    // of a flat surface. The rectangle is half-open: column x1 and row y1 are not read.
    std::set<std::uint32_t> seen;
    // Both ranges are clipped to the picture before shot.at() is called: in a picture 500 wide, x0
    // = -5 and x1 = 600 read columns 0 to 499. A rectangle that lies outside the picture or is
    // turned inside out gives 0.
    for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x)
            seen.insert(shot.at(x, y));
    return seen.size();
}

// The driver polls what the dialog's thread shows it, for 30 s at the most.
bool waitFor(const std::function<bool()>& condition)
{
    // The steady clock keeps the limit right when the wall clock is changed. The deadline is
    // looked at only between polls, so a condition that itself blocks can stretch the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the sleep, so one that already holds returns without delay.
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The keys go to whichever window has the input focus, not to a given one, so callers first wait
// until the dialog holds it.
void pressKey(::Display* input, KeySym k)
{
    XTestFakeKeyEvent(input, XKeysymToKeycode(input, k), True, CurrentTime);
    // The release has to follow, or the server would go on treating the key as held down.
    XTestFakeKeyEvent(input, XKeysymToKeycode(input, k), False, CurrentTime);
    // XSync returns once the server has processed both events. It does not mean that the dialog
    // has acted on them, which is why the tests then poll for the effect.
    XSync(input, False);
}

// The language list of the general page, once it is shown.
gui::ComboBox* languageCombo(OptionsDialog& dialog)
{
    // Null stands for "not available yet" here and below, so callers can poll. This reads live
    // widgets, and the driver threads therefore call it inside callOnMainThreadAndWait().
    if (dialog.sections().empty())
        return nullptr;
    // The general page is expected as the first section. If another kind of page stands there, the
    // cast gives null and so does the function.
    auto* page = dynamic_cast<OptionsDialogGeneralSettingsPage*>(dialog.sections()[0]->page());
    return page && page->languageShown() ? page->languageItem()->comboBox() : nullptr;
}

// Each test runs on the bare X server and under a window manager.
class OptionsDialogOnScreen : public ::testing::Test, public gui::testkit::WindowManagerParam
{
protected:
    void SetUp() override
    {
        // The window manager comes first, so that it is already there when the application opens
        // its windows. The step may skip the test, and a skip inside a called function does not
        // leave this one, hence the check after it.
        startWindowManagerIfAsked();
        if (IsSkipped())
            return;
        // Without a usable display the test is skipped, not failed. The app pointer then stays
        // null, which TearDown() relies on.
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !pw::display())
            GTEST_SKIP() << "no X display";
        // An application left over from an earlier test is removed, so each test starts with its
        // own.
        if (gui::hasApplication())
            gui::destroyApplication();
        app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
        // The process id keeps the names apart when several test processes run at the same time.
        app->applicationName = FastString(std::string("oru-test-") + std::to_string(::getpid()));
        app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
        ASSERT_TRUE(app->startup(true));

        // mkdtemp() writes the final name over the six X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/oru_onscreen_XXXXXX";
        languages = mkdtemp(pattern);
        std::filesystem::create_directories(languages + "/lng");
        // Each language takes two lines, its code and then its name. The order matters to the
        // tests below: index 0 is English, 1 German, 2 Japanese, and the code is what they expect
        // in the configuration. The temporary stream closes at the end of the statement, so the
        // file is complete before a dialog can read it.
        std::ofstream(languages + "/lng/language.cfg") << "en\nEnglish (US)\nde\nDeutsch\nja\nJapanese\n";
    }
    // GoogleTest calls this after a skipped or failed SetUp() as well, so the application is taken
    // down only if it was created. The window manager goes last, after the application's windows.
    void TearDown() override
    {
        if (app) {
            app->shutdown();
            gui::destroyApplication();
            // The error_code overload does not throw on a file system error, so a directory that
            // cannot be deleted does not fail the test.
            std::error_code ignored;
            std::filesystem::remove_all(languages, ignored);
        }
        stopWindowManager();
    }

    // Not owned through this pointer: gui::destroyApplication() ends its life.
    gui::ApplicationWin32* app = nullptr;
    // Root of the temporary directory. contextFor() hands it to the dialog as its resource folder,
    // with lng/language.cfg below it.
    std::string languages;
};

// The centre of a widget in root-window coordinates.
bool screenCentre(gui::WindowWin32* window, gui::Widget* w, int& x, int& y)
{
    // For a widget 200 by 22 the point is (100, 11) in its own coordinates, which is then mapped
    // to the viewport and below to the root window, because XTest moves the pointer in screen
    // positions.
    const gui::GuiVec2 local = w->mapToGlobal(gui::GuiVec2(w->width() / 2, w->height() / 2));
    ::Window child = 0;
    // This uses the application's own X connection, so the driver threads call it on the main
    // thread. The position is asked for anew before each click, since a window manager may have
    // placed the window elsewhere than requested.
    return XTranslateCoordinates(pw::display(), window->viewportWin32()->childWindow(),
                                 DefaultRootWindow(pw::display()), int(local.x), int(local.y), &x, &y, &child);
}

// Describes a fixed machine to the dialog, so that the results do not depend on the hardware the
// test runs on. The configuration is shared with the caller, which looks into it after the dialog
// has ended.
OptionsDialogContext contextFor(const util::SharedPtr<Configuration>& configuration,
                                const std::string& languages)
{
    OptionsDialogContext context;
    context.configuration = configuration;
    context.productName = "Tonvale 2";
    context.resourceFolder = FastString(languages);
    // Outside a host plug-in the save page is offered too.
    context.isPhotoshopHost = false;
    // Filtering on the GPU is reported as possible while the renderer is a software one. With that
    // combination the first test expects the GPU setting to be stored as off.
    context.gpuFilteringPossible = [] { return true; };
    context.hasRenderer = [] { return true; };
    // A machine without a graphics card: the adapter is unknown, the renderer names itself.
    context.activeGpu = [] { return eos::GpuInfo(); };
    context.softwareRenderer = [] { return true; };
    context.rendererStrings = [] {
        return std::vector<FastString>{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6"};
    };
    // 24 GiB, or 25769803776 bytes. The cast comes before the shift because the result does not
    // fit in a 32-bit int.
    context.systemMemory = [] { return std::uint64_t(24) << 30; };
    return context;
}

TEST_P(OptionsDialogOnScreen, EachSectionOpensByClickAndOkStores)
{
    // The configuration starts empty, so a key found in it afterwards was put there by the dialog.
    util::SharedPtr<Configuration> configuration(new Configuration());
    // The dialog gets only a pointer to the factory, which is declared first so that it outlives
    // the dialog.
    OptionsDialogPageFactory factory(contextFor(configuration, languages));
    util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(
        nullptr, &factory, [this](int flags, gui::Window* parent) { return app->createWindow(flags, parent); },
        false);
    // The ASSERT checks stand before the thread starts or after it is joined. One that returned in
    // between would destroy a joinable std::thread, and that terminates the process.
    auto* window = dynamic_cast<gui::WindowWin32*>(dialog->window());
    ASSERT_NE(window, nullptr);
    window->setPosition(math::Vec2i(60, 40));

    const char* out = std::getenv("ORU_SCREENSHOT_DIR");
    // Both lists are filled on the main thread, through record(), and read after the join, so they
    // need no lock. Only the done flag is touched by both threads at once.
    std::vector<Capture> shots;
    std::vector<std::vector<bool>> openStates;
    std::atomic<bool> done{false};
    // exec() blocks the main thread until the dialog ends, so the input has to come from a second
    // thread started before it. That thread opens its own X connection and reaches widgets only
    // through calls handed to the main thread.
    std::thread clicker([&] {
        ::Display* input = XOpenDisplay(nullptr);
        auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(900)); };
        // Finds the widget on the main thread, then clicks from this one. The locals can be
        // captured by reference because the call waits. If no widget is found nothing is clicked,
        // and the checks on the recorded states show it.
        auto click = [&](gui::Widget* (*pick)(OptionsDialog&, std::size_t), std::size_t index) {
            int x = 0, y = 0;
            bool found = false;
            gui::callOnMainThreadAndWait([&] {
                if (gui::Widget* w = pick(*dialog, index))
                    found = screenCentre(window, w, x, y);
            });
            if (!found || !input)
                return;
            // The pointer is moved first because a button event acts where the pointer is. Screen
            // -1 means the screen the pointer is on.
            XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(input, 1, True, CurrentTime);
            XTestFakeButtonEvent(input, 1, False, CurrentTime);
            XSync(input, False);
        };
        // The lambda captures nothing, so it converts to the plain function pointer that click()
        // takes. An index past the last section gives null and so no click.
        auto header = [](OptionsDialog& d, std::size_t i) -> gui::Widget* {
            return i < d.sections().size() ? d.sections()[i]->header()->captionButton() : nullptr;
        };
        auto ok = [](OptionsDialog& d, std::size_t) -> gui::Widget* { return d.frame()->okButton(); };
        // The picture and the open flags are taken in one call on the main thread, so both
        // describe the same moment. The XSync lets the server finish the drawing already requested
        // before the window is read.
        auto record = [&] {
            gui::callOnMainThreadAndWait([&] {
                XSync(pw::display(), False);
                shots.push_back(gui::testkit::captureWindow(window->viewportWin32()->childWindow()));
                std::vector<bool> open;
                for (const auto& s : dialog->sections())
                    open.push_back(!s->panel()->isCollapsed());
                openStates.push_back(open);
            });
        };
        settle();
        settle();
        record();
        // Section 0 is recorded above without a click, as it is expected to be open from the
        // start. Sections 1 and 2 follow, which makes three records in all.
        for (std::size_t i = 1; i < 3; ++i) {
            click(header, i);
            settle();
            record();
        }
        click(ok, 0);
        // Never leave the modal loop hanging when a click went astray.
        for (int wait = 0; wait < 50 && !done; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // After 50 waits of 100 ms, about 5 s, the dialog is ended from here. The call does not
        // wait for its result: the main thread may by then have left exec() and be blocked in
        // join(), and the two would wait for each other. Cancel makes the result check below fail.
        if (!done)
            gui::callOnMainThread([&] { dialog->finish(OptionsDialog::Cancel); });
        if (input)
            XCloseDisplay(input);
    });
    const int result = dialog->exec();
    // Set before the join, because the thread polls this flag to learn that the modal loop has
    // ended.
    done = true;
    clicker.join();

    EXPECT_EQ(result, OptionsDialog::Ok);
    EXPECT_EQ(window->title().toStdString(), "Settings");
    // hasKey() proves that something was stored. The next line passes true as the default, so a
    // false can only be the stored value.
    EXPECT_TRUE(configuration->hasKey("GPU settings", "gpu"));
    EXPECT_FALSE(configuration->getBool("GPU settings", "gpu", true)) << "a rasteriser on the processor: off";
    EXPECT_EQ(configuration->getString("Save Settings", "TiffSaveTiled", "").toStdString(), "STRIPE");
    // An ASSERT, since the lines below index the list. record() adds to both lists together, so it
    // also keeps names[i] in range for the shots.
    ASSERT_EQ(openStates.size(), 3u);
    // Exactly one section is open each time: opening one has to close the one before.
    EXPECT_EQ(openStates[0], (std::vector<bool>{true, false, false}));
    EXPECT_EQ(openStates[1], (std::vector<bool>{false, true, false}));
    EXPECT_EQ(openStates[2], (std::vector<bool>{false, false, true}));

    const char* names[] = {"general", "gpu", "save"};
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Capture& shot = shots[i];
        ASSERT_GT(shot.width, 400);
        ASSERT_GT(shot.height, 300);
        // The open page sits below the open header: text and controls, not an empty panel.
        const int pageTop = 24 * int(i + 1);
        // The headers count as 24 pixels each. For the first page the rows 34 to 173 are examined,
        // for the third, with three headers above it, the rows 82 to 221.
        EXPECT_GT(colours(shot, 10, pageTop + 10, shot.width - 10, pageTop + 150), 8u) << names[i];
        // The button line: two buttons with captions.
        EXPECT_GT(colours(shot, shot.width - 190, shot.height - 30, shot.width - 4, shot.height - 4), 6u) << names[i];
        if (out)
            gui::testkit::writePng(std::string(out) + "/options_dialog_" + names[i] + ".png", shot);
    }
    // Released here, while the application still exists; TearDown() destroys that.
    dialog.reset();
}

// Escape is CANCEL: nothing is stored. A click on the editor that the dialog disables (a window
// manager focuses the window clicked) leaves the keys with the dialog.
TEST_P(OptionsDialogOnScreen, EscapeCancelsAlsoAfterAClickOnTheEditor)
{
    std::unique_ptr<gui::WindowWin32> editorWindow(static_cast<gui::WindowWin32*>(
        app->createWindow(gui::WindowCaption | gui::WindowResizable | gui::WindowForceGpu, nullptr)));
    gui::WindowWin32* editor = editorWindow.get();
    editor->setSize(math::Vec2i(900, 700), true);
    editor->show();
    editor->activate();
    // Asks through the application's connection, on the main thread. The driver thread below has
    // its own variant on its own connection.
    auto focus = [] {
        ::Window w = 0;
        int revert = 0;
        XGetInputFocus(pw::display(), &w, &revert);
        return w;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool editorHasKeys = false;
    // No modal loop runs yet, so the test handles the messages itself. The editor must hold the
    // keyboard first; only then does finding it at the dialog later show that the dialog took it
    // over.
    while (!(editorHasKeys = focus() == editor->viewportWin32()->childWindow()) &&
           std::chrono::steady_clock::now() < deadline) {
        app->processMessages(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(editorHasKeys) << "the editor never got the keyboard";

    util::SharedPtr<Configuration> configuration(new Configuration());
    OptionsDialogPageFactory factory(contextFor(configuration, languages));
    util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(
        editor, &factory, [this](int flags, gui::Window* parent) { return app->createWindow(flags, parent); },
        false);
    auto* window = dynamic_cast<gui::WindowWin32*>(dialog->window());
    ASSERT_NE(window, nullptr);
    // The window ids are read before the thread starts, so the driver can compare and use them
    // without touching a widget.
    const ::Window keys = window->viewportWin32()->childWindow();
    const ::Window editorFrame = editor->handle();

    std::atomic<bool> focused{false}, back{false}, done{false};
    std::thread driver([&] {
        ::Display* input = XOpenDisplay(nullptr);
        auto inputFocus = [input] {
            ::Window w = 0;
            int revert = 0;
            XGetInputFocus(input, &w, &revert);
            return w;
        };
        auto press = [input](KeySym k) { pressKey(input, k); };
        // Clicking sooner would prove nothing about the dialog keeping the keyboard, as it would
        // not have it yet.
        focused = waitFor([&] { return inputFocus() == keys; });
        if (focused) {
            // The editor's corner, clear of the dialog centred on it.
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(input, editorFrame, DefaultRootWindow(input), 20, 20, &x, &y, &child);
            XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(input, 1, True, CurrentTime);
            XTestFakeButtonEvent(input, 1, False, CurrentTime);
            XSync(input, False);
            // Without this wait the poll below could see the focus the dialog still had before the
            // click was dealt with, and pass too early.
            gui::testkit::syncWithWindowManager();
            back = waitFor([&] { return inputFocus() == keys; });
            // The parameter is true under a window manager. The picture shows the whole screen and
            // is taken on the main thread, whose connection it uses.
            if (GetParam())
                gui::callOnMainThreadAndWait([&] {
                    gui::testkit::saveScreenshot(
                        gui::testkit::captureWindow(DefaultRootWindow(pw::display())),
                        "options_dialog_after_editor_click_under_wm");
                });
            press(XK_Escape);
        }
        // Never leave the modal loop hanging when the key went astray.
        if (!waitFor([&] { return done.load(); }))
            gui::callOnMainThread([&] { dialog->finish(OptionsDialog::Ok); });
        XCloseDisplay(input);
    });
    const int result = dialog->exec();
    done = true;
    driver.join();

    EXPECT_TRUE(focused) << "the dialog never got the keyboard";
    EXPECT_TRUE(back) << "the keyboard stayed with the disabled editor";
    // If Escape is lost, the driver ends the dialog with Ok, so the missing key shows up here as a
    // wrong result.
    EXPECT_EQ(result, OptionsDialog::Cancel);
    EXPECT_FALSE(configuration->hasKey("GPU settings", "gpu")) << "CANCEL stores nothing";
    dialog.reset();
}

// Return is OK, also once a language was picked from the list: the focus then rests on the list's
// button, which has no use for the key.
TEST_P(OptionsDialogOnScreen, ReturnIsOkAfterALanguageIsPicked)
{
    util::SharedPtr<Configuration> configuration(new Configuration());
    OptionsDialogPageFactory factory(contextFor(configuration, languages));
    util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(
        nullptr, &factory,
        [this](int flags, gui::Window* parent) { return app->createWindow(flags, parent); }, false);
    auto* window = dynamic_cast<gui::WindowWin32*>(dialog->window());
    ASSERT_NE(window, nullptr);
    window->setPosition(math::Vec2i(60, 40));
    const ::Window keys = window->viewportWin32()->childWindow();

    std::atomic<bool> focused{false}, picked{false}, done{false};
    std::thread driver([&] {
        ::Display* input = XOpenDisplay(nullptr);
        auto press = [input](KeySym k) { pressKey(input, k); };
        // The list is looked up anew at each use, and each use is on the main thread.
        auto combo = [&] { return languageCombo(*dialog); };
        focused = waitFor([&] {
            ::Window w = 0;
            int revert = 0;
            XGetInputFocus(input, &w, &revert);
            return w == keys;
        });
        // Used twice: first for the centre of the closed language button, then overwritten with
        // that of the entry to click.
        int x = 0, y = 0;
        bool found = false;
        gui::callOnMainThreadAndWait([&] {
            if (gui::ComboBox* c = combo())
                found = screenCentre(window, c, x, y);
        });
        if (focused && found) {
            XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(input, 1, True, CurrentTime);
            XTestFakeButtonEvent(input, 1, False, CurrentTime);
            XSync(input, False);
            // The list opens below the button: English, German, Japanese.
            bool open = false;
            // The conditions are evaluated in order, so x and y change only once the list is the
            // one last opened and has its three entries. Item 1 is German, the second language in
            // the file written by SetUp().
            waitFor([&] {
                gui::callOnMainThreadAndWait([&] {
                    gui::GenericMenu* list = combo() ? combo()->genericMenu() : nullptr;
                    open = list && gui::GenericMenu::mostRecentlyOpened() == list && list->count() == 3 &&
                           screenCentre(window, list->genericItem(1), x, y);
                });
                return open;
            });
            if (open) {
                XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
                XTestFakeButtonEvent(input, 1, True, CurrentTime);
                XTestFakeButtonEvent(input, 1, False, CurrentTime);
                XSync(input, False);
            }
            // Return may be sent only after the choice has taken effect; before that the open list
            // could still take the key. If the list did not open, this wait runs out and picked
            // stays false.
            picked = waitFor([&] {
                bool german = false;
                gui::callOnMainThreadAndWait([&] { german = combo() && combo()->currentIndex() == 1; });
                return german;
            });
            if (picked)
                press(XK_Return);
        }
        // Never leave the modal loop hanging when a key went astray.
        if (!waitFor([&] { return done.load(); }))
            gui::callOnMainThread([&] { dialog->finish(OptionsDialog::Cancel); });
        XCloseDisplay(input);
    });
    const int result = dialog->exec();
    done = true;
    driver.join();

    EXPECT_TRUE(focused) << "the dialog never got the keyboard";
    EXPECT_TRUE(picked) << "a click did not pick German from the list";
    EXPECT_EQ(result, OptionsDialog::Ok);
    // The stored value is the code from the language file, not the name shown or the index: entry
    // 1 gives "de".
    EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), "de");
    dialog.reset();
}

// The open language list owns Return and the arrows: Down moves its highlight and Return picks
// there, or with the entry it opened on closes the list alone; the dialog stays until the next key.
TEST_P(OptionsDialogOnScreen, ReturnAndDownInTheOpenLanguageListStayInTheList)
{
    struct Case
    {
        const char* name;
        // Sent in this order while the list is open.
        std::vector<KeySym> inList;
        // Sent once the list has closed, to end the dialog itself.
        KeySym then;
        int result;
        const char* language; // stored; empty: nothing
    };
    // The highlight starts on English, index 0. One Down leads to index 1, "de", and two lead to
    // index 2, "ja". In the last case Return picks index 0 again, and the Escape after it cancels,
    // so no language is stored.
    const Case cases[] = {
        {"Down then Return picks German", {XK_Down, XK_Return}, XK_Return, OptionsDialog::Ok, "de"},
        {"Down twice then the keypad's Enter picks Japanese",
         {XK_Down, XK_Down, XK_KP_Enter},
         XK_Return,
         OptionsDialog::Ok,
         "ja"},
        {"Return picks the entry the list opened on and nothing else",
         {XK_Return},
         XK_Escape,
         OptionsDialog::Cancel,
         ""},
    };
    // Each case gets a fresh configuration and dialog, so a language stored by one cannot be the
    // starting entry of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        util::SharedPtr<Configuration> configuration(new Configuration());
        OptionsDialogPageFactory factory(contextFor(configuration, languages));
        util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(
            nullptr, &factory,
            [this](int flags, gui::Window* parent) { return app->createWindow(flags, parent); }, false);
        auto* window = dynamic_cast<gui::WindowWin32*>(dialog->window());
        ASSERT_NE(window, nullptr);
        window->setPosition(math::Vec2i(60, 40));
        const ::Window keys = window->viewportWin32()->childWindow();

        std::atomic<bool> opened{false}, picked{false}, closed{false}, done{false};
        // Declared outside the thread so that the connection lasts until it is dropped below. Its
        // handler writes to picked, which is declared before it and so outlives it.
        util::ScopedConnection pickWatch;
        std::thread driver([&] {
            ::Display* input = XOpenDisplay(nullptr);
            auto press = [input](KeySym k) { pressKey(input, k); };
            auto combo = [&] { return languageCombo(*dialog); };
            // Besides being the list opened last, it must be visible now, because a closed list
            // could still be the most recent one.
            auto listOpen = [&] {
                bool open = false;
                gui::callOnMainThreadAndWait([&] {
                    gui::GenericMenu* list = combo() ? combo()->genericMenu() : nullptr;
                    open = list && list->visible() && gui::GenericMenu::mostRecentlyOpened() == list;
                });
                return open;
            };
            const bool focused = waitFor([&] {
                ::Window w = 0;
                int revert = 0;
                XGetInputFocus(input, &w, &revert);
                return w == keys;
            });
            int x = 0, y = 0;
            bool found = false;
            gui::callOnMainThreadAndWait([&] {
                if (gui::ComboBox* box = combo())
                    found = screenCentre(window, box, x, y);
            });
            if (focused && found) {
                XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
                XTestFakeButtonEvent(input, 1, True, CurrentTime);
                XTestFakeButtonEvent(input, 1, False, CurrentTime);
                XSync(input, False);
                opened = waitFor(listOpen);
                if (opened) {
                    // Connected after the list has opened and before the first key is sent, so no
                    // pick by these keys is missed.
                    gui::callOnMainThreadAndWait([&] {
                        pickWatch = util::ScopedConnection(
                            combo()->userSelected.connect([&](const int&) { picked = true; }));
                    });
                    // The keys are sent without waiting in between; the server delivers them in
                    // the order sent.
                    for (KeySym k : c.inList)
                        press(k);
                    // Every key was the list's: it picked, closing, and the dialog is still there.
                    waitFor([&] { return picked || done; });
                    // A Return that also reached the dialog would end exec() and set done, so
                    // closed stays false when that is seen. The key that should end the dialog is
                    // then not sent.
                    closed = picked && !done;
                    if (closed)
                        press(c.then);
                }
            }
            // Never leave the modal loop hanging when a key went astray.
            if (!waitFor([&] { return done.load(); }))
                gui::callOnMainThread([&] { dialog->finish(OptionsDialog::Cancel); });
            XCloseDisplay(input);
        });
        const int result = dialog->exec();
        done = true;
        driver.join();
        // Disconnected only after the join, as the driver thread assigns this variable, and before
        // the dialog that owns the list is released.
        pickWatch = util::ScopedConnection();

        EXPECT_TRUE(opened) << "a click did not open the language list";
        EXPECT_TRUE(closed) << "the list picked nothing, or a key in it ended the dialog";
        EXPECT_EQ(result, c.result);
        // The default is empty, so the last case, which expects an empty string, passes when no
        // language was stored.
        EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), c.language);
        dialog.reset();
    }
}

// Runs each test twice: false is the bare X server, true a window manager. The prefix is left
// empty, and the name function supplies the ending that tells the two runs apart.
INSTANTIATE_TEST_SUITE_P(, OptionsDialogOnScreen, ::testing::Values(false, true),
                         gui::testkit::WindowManagerParam::name);

} // namespace
} // namespace options_dialog_on_screen_test

} // namespace oru::plugin_common
