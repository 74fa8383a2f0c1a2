// The stand-alone start-up in a real window on the test's X server: the editor window opens with
// its default placement and draws the style's background through GL; taking the GUI down releases
// what it built. With ORU_SCREENSHOT_DIR set the window is written there as "editor_startup.png".

#include "plugin/common/base/BaseApplication.h"

#include "eos/SystemInformation.h"
#include "gui/win32/ApplicationWin32.h"
#include "gui/win32/GenericViewportWin32.h"
#include "gui/win32/WindowWin32.h"
#include "plugin/common/base/ApplicationController.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/base/GlobalConfiguration.h"
#include "plugin/common/io/IStickyness.h"
#include "platform/win32/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

namespace pw = platform::win32;

struct StandaloneStore : test::FakeConstantsStore
{
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool isStandalone() const override { return true; }
};

struct Pixels
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

Pixels grab(unsigned long window, int width, int height)
{
    Pixels pixels;
    XImage* image = XGetImage(pw::display(), window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.width = width;
    pixels.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            pixels.rgb.push_back(static_cast<unsigned char>((p >> 16) & 255));
            pixels.rgb.push_back(static_cast<unsigned char>((p >> 8) & 255));
            pixels.rgb.push_back(static_cast<unsigned char>(p & 255));
        }
    XDestroyImage(image);
    return pixels;
}

void writePng(const std::string& path, const Pixels& pixels)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void pump(gui::ApplicationWin32& app, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        XSync(pw::display(), False);
        app.processMessages(0);
        ::usleep(5000);
    }
}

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
            new BaseApplication(store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->OnGuiInitialize.emit();

        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->usesGpu());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(stickyStatesLoaded());
        EXPECT_TRUE(application->menuBar());
        pump(*app, 1.0);

        // No stored placement: 80 % of the primary work area (the whole 1600 x 1200 screen of the
        // test server, which runs no window manager), a third of the way down.
        const math::Vec2i size = window->size();
        const math::Vec2i position = window->position();
        if (DisplayWidth(pw::display(), DefaultScreen(pw::display())) == 1600 &&
            DisplayHeight(pw::display(), DefaultScreen(pw::display())) == 1200) {
            EXPECT_EQ(size, math::Vec2i(1280, 960));
            EXPECT_EQ(position, math::Vec2i(160, 80));
        }

        const Pixels pixels = grab(window->viewportWin32()->childWindow(), size.x, size.y);
        ASSERT_EQ(pixels.width, size.x);
        // The empty form shows the window background: one neutral grey, no colour cast.
        const unsigned char* centre = pixels.at(size.x / 2, size.y / 2);
        EXPECT_EQ(centre[0], centre[1]);
        EXPECT_EQ(centre[1], centre[2]);
        EXPECT_GT(centre[0], 10);
        EXPECT_LT(centre[0], 120);
        if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
            writePng(std::string(dir) + "/editor_startup.png", pixels);
            Display* d = pw::display();
            writePng(std::string(dir) + "/editor_startup_screen.png",
                     grab(DefaultRootWindow(d), DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))));
        }

        application->saveStickyState();
        EXPECT_EQ(configuration->getInt(text::FastString("Sticky UI States"), text::FastString("WindowWidth"), 0),
                  size.x);

        app->OnGuiShutdown.emit();
        EXPECT_FALSE(application->window());
        EXPECT_FALSE(ApplicationController::instance());
        EXPECT_FALSE(stickyStatesLoaded());
    }
    app->shutdown();
    gui::destroyApplication();
}

} // namespace
} // namespace oru::plugin_common
