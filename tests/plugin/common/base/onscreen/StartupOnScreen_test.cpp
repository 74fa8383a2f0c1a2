// The stand-alone start-up in a real window on the test's X server: the editor window opens with
// its default placement and draws the style's background through GL; taking the GUI down releases
// what it built. The first start's question is a dialog of the product's, named, framed and centred
// on the screen, on the bare server and under a window manager. With ORU_SCREENSHOT_DIR set the
// window is written there as "editor_startup.png".

#include "plugin/common/base/BaseApplication.h"

#include "BuildPaths.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/SystemInformation.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/Renderer.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/WindowSystemFixture.h"
#include "gui/x11/WindowWin32.h"
#include "guiext/filterdebug/FilterDebugWindow.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/io/IStickyness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {

namespace startup_on_screen_test {
namespace test = oru::test;
namespace {

namespace pw = platform::x11;

struct StandaloneStore : test::FakeConstantsStore
{
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool isStandalone() const override { return true; }
};

// The first start asks about usage statistics in a modal screen; this test is about the window.
struct QuietFirstStart : BaseApplication
{
    using BaseApplication::BaseApplication;
    void showInstrumentationScreen() override {}
    // Nothing in a test reaches beyond this machine.
    void launchUpdateCheck() override {}
};

using gui::testkit::Capture;
using gui::testkit::captureWindow;
using gui::testkit::pumpEvents;

TEST(StartupOnScreen, TheEditorWindowOpensWithItsDefaultPlacementAndDraws)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !pw::display())
        GTEST_SKIP() << "no X display";
    test::DataHomeScope scope;
    util::SharedPtr<PluginConstantsStore> store(new StandaloneStore);
    auto configuration = GlobalConfiguration::create();

    if (gui::hasApplication())
        gui::destroyApplication();
    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = text::FastString(std::string("oru-startup-test-") + std::to_string(::getpid()));
    app->setResourceFolder(text::FastString(ORU_BUILT_STYLE_DIR));
    ASSERT_TRUE(app->startup(true));
    {
        util::SharedPtr<BaseApplication> application(
            new QuietFirstStart(store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        const bool gpuFilteringBefore = filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn();
        application->init();
        app->OnGuiInitialize.emit();
        // Nothing stored: on a rasteriser running on the processor the CPU filters are used.
        if (gpu::isSoftwareRenderer()) {
            EXPECT_FALSE(filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn());
        }

        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->usesGpu());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(stickyStatesLoaded());
        EXPECT_TRUE(application->menuBar());
        pumpEvents(*app, 1.0);

        // No stored placement: 80 % of the primary work area (the whole 1600 x 1200 screen of the
        // test server, which runs no window manager), a third of the way down.
        const math::Vec2i size = window->size();
        const math::Vec2i position = window->position();
        if (DisplayWidth(pw::display(), DefaultScreen(pw::display())) == 1600 &&
            DisplayHeight(pw::display(), DefaultScreen(pw::display())) == 1200) {
            EXPECT_EQ(size, math::Vec2i(1280, 960));
            EXPECT_EQ(position, math::Vec2i(160, 80));
        }

        // The viewport sits below the menu bar.
        EXPECT_TRUE(window->menuBar());
        const Capture pixels = captureWindow(window->viewportWin32()->childWindow());
        ASSERT_EQ(pixels.width, size.x);
        // The empty form shows the window background: one neutral grey, no colour cast.
        const std::uint32_t centre = pixels.at(size.x / 2, size.y / 2);
        const int r = int(centre >> 16) & 255, g = int(centre >> 8) & 255, b = int(centre) & 255;
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        EXPECT_GT(r, 10);
        EXPECT_LT(r, 120);
        gui::testkit::saveScreenshot(pixels, "editor_startup");
        gui::testkit::saveScreenshot(captureWindow(DefaultRootWindow(pw::display())), "editor_startup_screen");

        application->saveStickyState();
        EXPECT_EQ(configuration->getInt(text::FastString("Sticky UI States"), text::FastString("WindowWidth"), 0),
                  size.x);

        app->OnGuiShutdown.emit();
        EXPECT_FALSE(application->window());
        EXPECT_FALSE(ApplicationController::instance());
        EXPECT_FALSE(stickyStatesLoaded());
        filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(gpuFilteringBefore);
    }
    app->shutdown();
    gui::destroyApplication();
}

TEST(StartupOnScreen, TheInternalSwitchOpensTheFilterDebugWindowBesideTheEditor)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !pw::display())
        GTEST_SKIP() << "no X display";
    test::DataHomeScope scope;
    util::SharedPtr<PluginConstantsStore> store(new StandaloneStore);
    auto configuration = GlobalConfiguration::create();
    configuration->setBool(text::FastString("INTERN"), text::FastString("EnableFilterDebugWindow"), true, true);

    if (gui::hasApplication())
        gui::destroyApplication();
    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = text::FastString(std::string("oru-startup-test-") + std::to_string(::getpid()));
    app->setResourceFolder(text::FastString(ORU_BUILT_STYLE_DIR));
    ASSERT_TRUE(app->startup(true));
    {
        util::SharedPtr<BaseApplication> application(
            new QuietFirstStart(store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->OnGuiInitialize.emit();
        ASSERT_TRUE(application->filterDebugWindow());
        auto* debugWindow = dynamic_cast<gui::WindowWin32*>(application->filterDebugWindow()->window());
        ASSERT_TRUE(debugWindow);
        EXPECT_TRUE(debugWindow->isVisible());
        pumpEvents(*app, 0.5);
        app->OnGuiShutdown.emit();
        EXPECT_FALSE(application->filterDebugWindow());
    }
    app->shutdown();
    gui::destroyApplication();
}

// What the first start's question shows the desktop once its window is up.
struct QuestionSeen
{
    bool shown = false;
    std::string wmName, netWmName, kind;
    long decorations = -1;
    math::Recti frame;
    int frameTop = -1;
};

std::vector<unsigned char> property(::Window w, const char* name, Atom type)
{
    ::Display* d = pw::display();
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
        bytes.assign(data, data + count * (format == 32 ? sizeof(long) : format / 8));
        XFree(data);
    }
    return bytes;
}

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

// The first start as the host runs it: the editor is built but not shown yet when the question comes.
struct FirstStart : BaseApplication
{
    using BaseApplication::BaseApplication;
    int handleLicenseAgreement() override { return 0; }
    // Nothing in a test reaches beyond this machine.
    void launchUpdateCheck() override {}
    void startUsageReport() override {}
    void showInstrumentationScreen() override
    {
        // The question runs a modal loop of its own: it is looked at from there, then closed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto step = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> again = step;
        gui::Window* editor = window();
        *step = [this, editor, deadline, again] {
            gui::WindowWin32* question = nullptr;
            for (gui::Window* w : gui::application()->registeredWindows())
                if (w != editor)
                    question = dynamic_cast<gui::WindowWin32*>(w);
            ::Display* d = pw::display();
            const bool managed = gui::testkit::windowManagerRuns();
            XWindowAttributes a{};
            const bool up =
                question && XGetWindowAttributes(d, question->handle(), &a) && a.map_state == IsViewable &&
                (!managed || (outermost(d, question->handle()) != question->handle() &&
                              !property(question->handle(), "_NET_FRAME_EXTENTS", XA_CARDINAL).empty()));
            if (up) {
                gui::testkit::syncWithWindowManager();
                seen.shown = true;
                XTextProperty text{};
                if (XGetWMName(d, question->handle(), &text) && text.value) {
                    seen.wmName.assign(reinterpret_cast<const char*>(text.value), text.nitems);
                    XFree(text.value);
                }
                const auto utf8 =
                    property(question->handle(), "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
                seen.netWmName.assign(utf8.begin(), utf8.end());
                const auto kind = property(question->handle(), "_NET_WM_WINDOW_TYPE", XA_ATOM);
                if (kind.size() == sizeof(long))
                    if (char* atomName = XGetAtomName(d, Atom(*reinterpret_cast<const long*>(kind.data())))) {
                        seen.kind = atomName;
                        XFree(atomName);
                    }
                const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
                const auto hints = property(question->handle(), "_MOTIF_WM_HINTS", motif);
                if (hints.size() >= 3 * sizeof(long))
                    seen.decorations = reinterpret_cast<const long*>(hints.data())[2];
                const auto extents = property(question->handle(), "_NET_FRAME_EXTENTS", XA_CARDINAL);
                seen.frameTop = extents.size() == 4 * sizeof(long)
                                    ? int(reinterpret_cast<const long*>(extents.data())[2])
                                    : 0;
                ::Window root = 0;
                int x = 0, y = 0;
                unsigned width = 0, height = 0, border = 0, depth = 0;
                XGetGeometry(d, outermost(d, question->handle()), &root, &x, &y, &width, &height, &border,
                             &depth);
                seen.frame = math::Recti(x, y, int(width + 2 * border), int(height + 2 * border));
            }
            if (up || std::chrono::steady_clock::now() > deadline) {
                if (question)
                    question->endModal(1);
            } else if (auto next = again.lock()) {
                editor->viewport()->callLater(0.05, [next] { (*next)(); });
            }
        };
        if (editor && editor->viewport())
            editor->viewport()->callLater(0.05, [step] { (*step)(); });
        BaseApplication::showInstrumentationScreen();
    }
    QuestionSeen seen;
};

class FirstStartQuestion : public ::testing::Test, public gui::testkit::WindowManagerParam
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !pw::display())
            GTEST_SKIP() << "no X display";
        startWindowManagerIfAsked();
    }
    void TearDown() override { stopWindowManager(); }
};

// The first window a new user sees is one of the product's dialogs: its name, the dialog kind and a
// frame with a caption, in the middle of the screen (the editor it belongs to is not shown yet, it
// stands nowhere).
TEST_P(FirstStartQuestion, IsANamedFramedDialogCentredOnTheScreen)
{
    test::DataHomeScope scope;
    auto configuration = GlobalConfiguration::create();
    if (gui::hasApplication())
        gui::destroyApplication();
    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName =
        text::FastString(std::string("oru-first-start-test-") + std::to_string(::getpid()));
    app->setResourceFolder(text::FastString(ORU_BUILT_STYLE_DIR));
    ASSERT_TRUE(app->startup(true));
    QuestionSeen seen;
    {
        util::SharedPtr<FirstStart> application(new FirstStart(
            scope.store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->OnGuiInitialize.emit();
        seen = application->seen;
        app->OnGuiShutdown.emit();
    }
    app->shutdown();
    gui::destroyApplication();

    ASSERT_TRUE(seen.shown) << "the question never showed";
    EXPECT_EQ(seen.wmName, "Improve Oru Collection");
    EXPECT_EQ(seen.netWmName, "Improve Oru Collection");
    EXPECT_EQ(seen.kind, "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(seen.decorations & 8) << "a caption asked for";
    if (GetParam()) {
        EXPECT_GT(seen.frameTop, 0) << "the manager drew a caption";
    }
    const math::Recti work = eos::DisplayMonitorInfo::primary().workRect;
    EXPECT_NEAR(seen.frame.xmin() + seen.frame.width() / 2, work.xmin() + work.width() / 2, 1);
    EXPECT_NEAR(seen.frame.ymin() + seen.frame.height() / 2, work.ymin() + work.height() / 2, 1);
}

INSTANTIATE_TEST_SUITE_P(FirstStart, FirstStartQuestion, ::testing::Values(false, true),
                         gui::testkit::WindowManagerParam::name);

} // namespace
} // namespace startup_on_screen_test

} // namespace oru::plugin_common
