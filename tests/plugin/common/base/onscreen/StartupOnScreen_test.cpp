// The stand-alone start-up in a real window on the test's X server: the editor window opens with
// its default placement and draws the style's background through GL; taking the GUI down releases
// what it built. With ORU_SCREENSHOT_DIR set the window is written there as "editor_startup.png".

#include "plugin/common/base/BaseApplication.h"

#include "BuildPaths.h"
#include "eos/SystemInformation.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/Renderer.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/WindowWin32.h"
#include "guiext/filterdebug/FilterDebugWindow.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/io/IStickyness.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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

} // namespace
} // namespace startup_on_screen_test

} // namespace oru::plugin_common
