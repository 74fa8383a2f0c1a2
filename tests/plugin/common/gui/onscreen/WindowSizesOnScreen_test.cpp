// Every top-level window of the editor, opened again and again on the bare X server and under a
// window manager: its client area on the server is exactly the size its dialog laid it out for,
// and so is the layout inside it. A second thread watches each opening through a connection of its
// own: once the window is on screen (and managed, under a manager) and the manager has handled all
// that came before, it waits for the layout to settle on the server's size and compares. With
// ORU_SCREENSHOT_DIR set the last opening under the manager is written there with its frame
// ("window_size_<window>.png").

#include "eos/SystemInformation.h"
#include "gui/Button.h"
#include "gui/LineEdit.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/FileOpenDialogWin.h"
#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/gui/optionsdialog/OptionsDialog.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

// Last: the X headers define names that clash with ours.
#include "OnScreenFixture.h"

#include <X11/Xatom.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oru::plugin_common {

namespace window_sizes_on_screen_test {
namespace {

using text::FastString;
using Clock = std::chrono::steady_clock;

// A frame that remembers the size its dialog laid it out for: the last one asked before it shows.
class RecordingWindow : public gui::WindowWin32
{
public:
    using gui::WindowWin32::WindowWin32;
    void setSize(math::Vec2i size, bool repaint) override
    {
        if (!isVisible())
            asked = size;
        gui::WindowWin32::setSize(size, repaint);
    }
    void setClientSize(math::Vec2i size, bool repaint) override
    {
        if (!isVisible())
            asked = size;
        gui::WindowWin32::setClientSize(size, repaint);
    }
    math::Vec2i asked{-1, -1};
};

// Runs f on the GUI thread, inside whatever loop runs there, and answers its result; the default
// value when the GUI thread does not come to it.
template <class T> T onGui(const std::function<T()>& f)
{
    struct Shared
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        T out{};
    };
    auto shared = std::make_shared<Shared>();
    gui::callOnMainThread([shared, f] {
        T v = f();
        std::lock_guard<std::mutex> lock(shared->m);
        shared->out = v;
        shared->done = true;
        shared->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->m);
    shared->cv.wait_for(lock, std::chrono::seconds(30), [&] { return shared->done; });
    return shared->out;
}

bool waitUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

math::Vec2i serverSize(::Display* d, ::Window w)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!w || !XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth))
        return {-1, -1};
    return {int(width), int(height)};
}

// On screen; under a manager also reparented into its frame, with the frame's extents written.
bool onScreen(::Display* d, ::Window w, bool managed)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return false;
    if (!managed)
        return true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    int n = 0;
    bool extents = false;
    if (Atom* properties = XListProperties(d, w, &n)) {
        for (int i = 0; i < n; ++i)
            extents |= properties[i] == XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        XFree(properties);
    }
    return parent != root && extents;
}

// The window's ancestor just below the root: the manager's frame around it, or the window itself.
::Window outermost(::Display* d, ::Window w)
{
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            return w;
        w = parent;
    }
}

std::string fileName(const std::string& name)
{
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += char(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            out += '_';
    return out;
}

struct Layout
{
    math::Vec2i laidOut{-1, -1}, client{-1, -1}, viewport{-1, -1};
    ::Window handle = 0, viewportWindow = 0;
};

// One kind of window: how to open it (returns once it is closed again), which window it is while it
// shows, the size its dialog laid it out for, and how to close it, all on the GUI thread; and what
// the watcher does to bring it up once the opening has begun, when a person's step is needed.
struct Row
{
    std::string name;
    int openings;
    std::function<void()> open;
    std::function<gui::WindowWin32*()> shown;
    std::function<math::Vec2i()> laidOut;
    std::function<void()> close;
    std::function<void()> bringUp;
};

OptionsDialogContext settingsContext(const util::SharedPtr<Configuration>& configuration,
                                     const std::string& languages)
{
    OptionsDialogContext context;
    context.configuration = configuration;
    context.productName = "Tonvale 2";
    context.resourceFolder = FastString(languages);
    context.isPhotoshopHost = false;
    context.gpuFilteringPossible = [] { return true; };
    context.hasRenderer = [] { return true; };
    context.activeGpu = [] { return eos::GpuInfo(); };
    context.softwareRenderer = [] { return true; };
    context.rendererStrings = [] { return std::vector<FastString>{"Mesa", "llvmpipe", "4.5 Mesa"}; };
    context.systemMemory = [] { return std::uint64_t(24) << 30; };
    return context;
}

// The editor's frame as the editor makes and places it, without the panels inside.
struct Editor : BaseApplication
{
    explicit Editor(const util::SharedPtr<PluginConstantsStore>& store)
        : BaseApplication(store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create()))
    {
    }
};

class WindowSizesOnScreen : public testing::OnScreenTest, public gui::testkit::WindowManagerParam
{
protected:
    void SetUp() override
    {
        startWindowManagerIfAsked();
        if (IsSkipped())
            return;
        // A session without a desktop portal: the program's own chooser.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/oru-no-bus", 1);
        testing::OnScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gui::FileOpenDialogWin::setBackend(nullptr);
        folder = std::filesystem::temp_directory_path() / ("oru-window-sizes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "lng");
        std::ofstream(folder / "lng" / "language.cfg") << "en\nEnglish (US)\n";
        std::ofstream(folder / "photo.jpg") << "x";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        testing::OnScreenTest::TearDown();
        stopWindowManager();
    }

    // Opens the row's window as often as it says and answers one line per opening whose client area
    // or layout was not the laid-out size.
    std::vector<std::string> measure(const Row& row)
    {
        std::vector<std::string> faults;
        const bool managed = GetParam();
        for (int i = 0; i < row.openings; ++i) {
            _opening = i;
            std::atomic<bool> finished{false}, watching{true};
            Layout seen;
            bool appeared = false, settled = false;
            std::thread watcher([&, i] {
                if (row.bringUp)
                    row.bringUp();
                if (::Display* d = XOpenDisplay(nullptr)) {
                    watch(row, managed, d, seen, appeared, settled);
                    // The last opening under a manager as a person sees it, frame and all.
                    if (managed && settled && i + 1 == row.openings)
                        testing::saveScreenshot(testing::captureWindow(outermost(d, seen.handle)),
                                                "window_size_" + fileName(row.name));
                    XCloseDisplay(d);
                }
                // Closed in any case, so that a failure does not leave the loop waiting; a request
                // that comes late closes nothing of a later opening.
                int polls = 0;
                waitUntil(
                    [&] {
                        if (!finished && polls++ % 50 == 0)
                            gui::callOnMainThread([this, &row, i] {
                                if (_opening == i && row.shown())
                                    row.close();
                            });
                        return finished.load();
                    },
                    60);
                watching = false;
            });
            row.open();
            finished = true;
            // The watcher's last questions are answered here.
            const auto deadline = Clock::now() + std::chrono::seconds(120);
            while (watching && Clock::now() < deadline) {
                app()->processMessages(0);
                ::usleep(2000);
            }
            watcher.join();
            _opening = -1;
            const std::string at = row.name + " opening " + std::to_string(i + 1) + ": ";
            auto text = [](math::Vec2i v) { return std::to_string(v.x) + "x" + std::to_string(v.y); };
            if (!appeared)
                faults.push_back(at + "never came up");
            else if (!settled)
                faults.push_back(at + "the layout " + text(seen.viewport) + " never took the client area " +
                                 text(seen.client));
            else if (seen.client != seen.laidOut)
                faults.push_back(at + "client area " + text(seen.client) + ", laid out for " +
                                 text(seen.laidOut));
        }
        return faults;
    }

    // On the watcher's thread: waits for the window to be on screen and the manager to be done, then
    // for the program's layout to take the server's size.
    static void watch(const Row& row, bool managed, ::Display* d, Layout& seen, bool& appeared, bool& settled)
    {
        appeared = waitUntil(
            [&] {
                const auto h = onGui<std::pair<::Window, ::Window>>([&] {
                    gui::WindowWin32* w = row.shown();
                    return w ? std::make_pair(w->handle(), w->viewportWin32()->childWindow())
                             : std::pair<::Window, ::Window>(0, 0);
                });
                seen.handle = h.first;
                seen.viewportWindow = h.second;
                return seen.handle && onScreen(d, seen.handle, managed);
            },
            60);
        if (!appeared)
            return;
        // The manager has handled every request made before this point: the server's size is final.
        gui::testkit::syncWithWindowManager();
        settled = waitUntil(
            [&] {
                seen.client = serverSize(d, seen.handle);
                const auto program = onGui<std::pair<math::Vec2i, math::Vec2i>>([&] {
                    gui::WindowWin32* w = row.shown();
                    return w ? std::make_pair(w->clientSize(), row.laidOut())
                             : std::make_pair(math::Vec2i(-1, -1), math::Vec2i(-1, -1));
                });
                seen.viewport = serverSize(d, seen.viewportWindow);
                seen.laidOut = program.second;
                return program.first == seen.client && seen.viewport == seen.client;
            },
            30);
    }

    void expectEveryOpeningAtItsSize(const Row& row)
    {
        const std::vector<std::string> faults = measure(row);
        std::string all;
        for (const std::string& f : faults)
            all += f + "\n";
        EXPECT_TRUE(faults.empty()) << faults.size() << " of " << row.openings << " openings:\n" << all;
    }

    // A message box over a window of the editor's, as the editor shows them.
    void expectMessageBoxAtItsSize(const std::string& name,
                                   const std::function<void(const MessageDialog::WindowFactory&)>& run)
    {
        std::unique_ptr<gui::Window> editor(
            app()->createWindow(gui::WindowCaption | gui::WindowResizable, nullptr));
        editor->setSize(math::Vec2i(600, 400), true);
        editor->show();
        RecordingWindow* box = nullptr;
        const MessageDialog::WindowFactory factory = [&](unsigned flags) {
            return box = new RecordingWindow(app(), int(flags), static_cast<gui::WindowWin32*>(editor.get()));
        };
        expectEveryOpeningAtItsSize(
            {name,
             20,
             [&] {
                 run(factory);
                 box = nullptr;
             },
             [&]() -> gui::WindowWin32* { return box && box->isVisible() ? box : nullptr; },
             [&] { return box->asked; },
             [&] { sendCloseRequest(box); },
             {}});
    }

    // Open and Save as, as the editor asks for them.
    std::unique_ptr<gui::FileOpenDialog> fileDialog(const char* kind)
    {
        std::unique_ptr<gui::FileOpenDialog> dialog(app()->fileDialog(nullptr, kind));
        dialog->_filters = {{"JPEG (*.JPG, *.JPEG)", "JPG;JPEG"}, {"TIFF (*.TIF, *.TIFF)", "TIF;TIFF"}};
        dialog->setInitialPath(
            FastString(kind == std::string("Open") ? folder.string() : (folder / "photo.jpg").string()));
        return dialog;
    }
    static gui::WindowWin32* shownChooser()
    {
        gui::FileChooserDialog* c = gui::FileChooserDialog::current();
        auto* w = c ? static_cast<gui::WindowWin32*>(c->window()) : nullptr;
        return w && w->isVisible() ? w : nullptr;
    }
    // 780 wide; 360 high and a row of 32 for the name, the type and each control.
    static math::Vec2i chooserLaidOut()
    {
        gui::FileChooserDialog* c = gui::FileChooserDialog::current();
        const int rows = 1 + (c->typeBox() ? 1 : 0) + int(c->controlWidgets().size());
        return {780, 360 + 32 * rows};
    }
    static void closeChooser()
    {
        gui::FileChooserDialog::current()->window()->endModal(gui::FileOpenDialog::Cancelled);
    }

    std::filesystem::path folder;
    std::atomic<int> _opening{-1};
};

TEST_P(WindowSizesOnScreen, Settings)
{
    util::SharedPtr<Configuration> configuration(new Configuration());
    OptionsDialogPageFactory pages(settingsContext(configuration, folder.string()));
    RecordingWindow* window = nullptr;
    util::SharedPtr<OptionsDialog> dialog;
    expectEveryOpeningAtItsSize(
        {"Settings",
         20,
         [&] {
             dialog = OptionsDialog::create(
                 nullptr, &pages,
                 [&](int flags, gui::Window*) { return window = new RecordingWindow(app(), flags, nullptr); },
                 false);
             dialog->exec();
             dialog.reset();
             window = nullptr;
         },
         [&]() -> gui::WindowWin32* { return window && window->isVisible() ? window : nullptr; },
         [&] { return window->asked; },
         [&] { dialog->finish(OptionsDialog::Cancel); },
         {}});
}

TEST_P(WindowSizesOnScreen, Open)
{
    expectEveryOpeningAtItsSize({"Open",
                                 20,
                                 [&] { fileDialog("Open")->showOpenDialog(); },
                                 shownChooser,
                                 chooserLaidOut,
                                 closeChooser,
                                 {}});
}

TEST_P(WindowSizesOnScreen, SaveAs)
{
    expectEveryOpeningAtItsSize({"Save as",
                                 20,
                                 [&] { fileDialog("Save")->showSaveDialog(); },
                                 shownChooser,
                                 chooserLaidOut,
                                 closeChooser,
                                 {}});
}

// Asked over Save as, when the name typed there is taken.
TEST_P(WindowSizesOnScreen, ReplaceQuestion)
{
    expectEveryOpeningAtItsSize(
        {"Replace?", 20, [&] { fileDialog("Save")->showSaveDialog(); },
         [] {
             gui::ChooserQuestion* q = gui::ChooserQuestion::current();
             auto* w = q ? static_cast<gui::WindowWin32*>(q->window()) : nullptr;
             return w && w->isVisible() ? w : nullptr;
         },
         [] {
             // The question lays out its buttons once, with its margin of 12 right of and below No;
             // its panel follows the window, the buttons stay.
             gui::ChooserQuestion* q = gui::ChooserQuestion::current();
             gui::Widget* no = q->noButton();
             const double scale = q->window()->viewport()->resolutionScale();
             const gui::GuiVec2 s =
                 (no->mapToGlobal(gui::GuiVec2(no->width(), no->height())) + gui::GuiVec2(12, 12)) *
                 (scale > 0 ? scale : 1.0);
             return math::Vec2i(int(std::ceil(s.x)), int(std::ceil(s.y)));
         },
         [] {
             // No, then the chooser's Cancel once its loop has the word again.
             if (gui::ChooserQuestion* q = gui::ChooserQuestion::current())
                 q->window()->endModal(gui::MbAnswerNo);
             gui::callOnMainThread([] {
                 if (shownChooser())
                     closeChooser();
             });
         },
         [] {
             // Return in the name field once the chooser shows its folder: the file is there.
             waitUntil(
                 [] {
                     return onGui<bool>(
                         [] { return shownChooser() && !gui::FileChooserDialog::current()->isReading(); });
                 },
                 60);
             gui::callOnMainThread([] {
                 if (shownChooser())
                     gui::FileChooserDialog::current()->nameEdit()->returnPressed.emit();
             });
         }});
}

TEST_P(WindowSizesOnScreen, Warning)
{
    expectMessageBoxAtItsSize("Warning", [](const MessageDialog::WindowFactory& factory) {
        std::unique_ptr<MessageDialog> dialog(MessageDialog::create(
            factory, "Warning", "Do you really want to cancel this session? All modifications will be lost.",
            5));
        dialog->exec();
    });
}

TEST_P(WindowSizesOnScreen, CustomPreset)
{
    expectMessageBoxAtItsSize("Custom Preset", [](const MessageDialog::WindowFactory& factory) {
        FastString name("Dusk");
        MessageDialog::getText(factory, "Custom Preset", "Please enter a preset name", name);
    });
}

TEST_P(WindowSizesOnScreen, ErrorBox)
{
    expectMessageBoxAtItsSize("Error", [](const MessageDialog::WindowFactory& factory) {
        std::unique_ptr<MessageDialog> dialog(
            MessageDialog::create(factory, "Error", "The image could not be saved.", 0));
        dialog->exec();
    });
}

// The editor's frame, made and placed as the editor does from its stored state (the panels inside
// play no part in its size).
TEST_P(WindowSizesOnScreen, EditorFrame)
{
    oru::test::DataHomeScope scope;
    auto configuration = GlobalConfiguration::create();
    util::SharedPtr<Editor> editor(new Editor(scope.store));
    math::Vec2i placed{-1, -1};
    bool open = false;
    expectEveryOpeningAtItsSize({"Editor",
                                 10,
                                 [&] {
                                     editor->createMainWindow(nullptr);
                                     editor->loadStickyState();
                                     placed = static_cast<gui::WindowWin32*>(editor->window())->clientSize();
                                     editor->window()->show();
                                     open = true;
                                     const auto deadline = Clock::now() + std::chrono::seconds(180);
                                     while (open && Clock::now() < deadline) {
                                         app()->processMessages(0);
                                         ::usleep(2000);
                                     }
                                     editor->onGuiShutdown();
                                 },
                                 [&]() -> gui::WindowWin32* {
                                     auto* w =
                                         open ? static_cast<gui::WindowWin32*>(editor->window()) : nullptr;
                                     return w && w->isVisible() ? w : nullptr;
                                 },
                                 [&] { return placed; },
                                 [&] { open = false; },
                                 {}});
}

INSTANTIATE_TEST_SUITE_P(, WindowSizesOnScreen, ::testing::Values(false, true),
                         gui::testkit::WindowManagerParam::name);

} // namespace
} // namespace window_sizes_on_screen_test

} // namespace oru::plugin_common
