// Opens the editor window on a photograph and writes what it shows as a PNG:
//
//   oru_editor_shot [PHOTO] --output OUT.png [--size WIDTHxHEIGHT] [--histogram] [--hover-loupe]
//                   [--edit-pane]
//
// PHOTO defaults to the first photograph of the shared photo folder. The window is the
// application's own, built by its start-up; see EditorShot.h for the stand-ins. --edit-pane shows
// the photograph through the image view's own edit pane instead of the plain fitted stand-in.

#include "EditorShot.h"

#include "BuildPaths.h"
#include "common/StandaloneConstants.h"

#include "eos/SystemInformation.h"
#include "filesystem/SaveTarget.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/LoupeHistogramWidget.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/SpecialTabControl.h"
#include "plugin/common/gui/base/BaseSidePanel.h"
#include "plugin/common/gui/base/BaseWindowForm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace oru;
using namespace oru::plugin_common;

namespace {

struct Options
{
    std::string photo;
    // Required: the picture never lands in whatever folder the program was started from.
    std::string output;
    int width = 1280;
    int height = 800;
    bool histogram = false;
    bool hoverLoupe = false;
    bool editPane = false;
    bool help = false;
};

const char* const Usage =
    "usage: oru_editor_shot [PHOTO] --output OUT.png [--size WIDTHxHEIGHT] [--histogram] [--hover-loupe]\n"
    "                       [--edit-pane]\n"
    "       oru_editor_shot -h | --help\n"
    "Opens the editor window on PHOTO (default: the first photograph of the shared photo folder) and\n"
    "writes what it shows to OUT.png. Needs an X display. --size is the window's inside size (default\n"
    "1280x800, at least 400x300); --histogram and --hover-loupe show the loupe area's tabs; --edit-pane\n"
    "shows the photograph through the image view's own edit pane.\n"
    "Exit status: 0 written, 1 failure, 2 wrong command line.\n";

// Empty when the command line is right, else what is wrong with it.
std::string parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return {};
        } else if (arg == "--output" || arg == "--size") {
            if (i + 1 >= argc)
                return arg + " needs a value";
            const std::string value = argv[++i];
            if (arg == "--output")
                options.output = value;
            else if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                     options.width < 400 || options.height < 300)
                return "--size " + value + ": not WIDTHxHEIGHT of at least 400x300";
        } else if (arg == "--histogram") {
            options.histogram = true;
        } else if (arg == "--hover-loupe") {
            options.hoverLoupe = true;
        } else if (arg == "--edit-pane") {
            options.editPane = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (!options.photo.empty()) {
            return "one PHOTO only: " + arg;
        } else {
            options.photo = arg;
        }
    }
    if (options.output.empty())
        return "--output OUT.png is missing";
    if (options.photo.empty())
        options.photo = editor_shot::defaultPhotograph();
    return options.photo.empty() ? "no PHOTO given, and no default photograph found" : std::string();
}

// The loupe area open, on the tab asked for, its controls shown as under the pointer.
void showLoupeArea(BaseWindowForm& form, const Options& options)
{
    BaseSidePanel* panel = form.sidePanel().get();
    if (!panel)
        return;
    if (panel->loupeHeader())
        panel->loupeHeader()->setCollapsed(false);
    panel->loupePanel().setCollapsed(false, false);
    auto* area = dynamic_cast<LoupeHistogramWidget*>(panel->loupeWidget());
    if (!area || !area->tabControl())
        return;
    if (options.histogram)
        area->tabControl()->selectTab(1);
    if (options.hoverLoupe)
        area->tabControl()->hoverEntered();
}

} // namespace

int main(int argc, char** argv)
{
    // An interrupted save leaves no partial picture or setting behind.
    filesystem::removeSaveTwinsOnSignals();
    Options options;
    if (const std::string wrong = parse(argc, argv, options); !wrong.empty()) {
        std::fprintf(stderr, "oru_editor_shot: %s\n", wrong.c_str());
        std::fputs(Usage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!std::filesystem::exists(options.photo)) {
        std::fprintf(stderr, "oru_editor_shot: %s does not exist\n", options.photo.c_str());
        return 1;
    }
    if (!std::getenv("DISPLAY") || !platform::x11::display()) {
        std::fprintf(stderr, "oru_editor_shot: no X display\n");
        return 1;
    }
    // A fresh per-user folder: the picture never depends on, or changes, a person's settings.
    char pattern[] = "/tmp/oru_editorshot_XXXXXX";
    const std::string home = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = text::FastString("oru-editor-shot-" + std::to_string(::getpid()));
    app->setResourceFolder(text::FastString(ORU_BUILT_STYLE_DIR));
    if (!app->startup(true)) {
        std::fprintf(stderr, "oru_editor_shot: the application did not start\n");
        return 1;
    }
    int result = 0;
    {
        util::SharedPtr<editor_shot::ShotApplication> application(new editor_shot::ShotApplication(
            util::SharedPtr<plugin_common::PluginConstantsStore>(new tools::StandaloneConstants),
            util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create()), options.editPane));
        application->init();
        app->OnGuiInitialize.emit();
        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        if (!window || !application->mainWindowForm()) {
            std::fprintf(stderr, "oru_editor_shot: no editor window\n");
            result = 1;
        } else {
            window->setClientSize(math::Vec2i(options.width, options.height), true);
            application->setImageFiles({text::FastString(options.photo)});
            // What the stand-alone start-up does once its window is up: open the first image.
            application->autoSignal().emit();
            auto controller = application->controller();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!controller->imageAvailable.value() && std::chrono::steady_clock::now() < deadline)
                gui::testkit::pumpEvents(*app, 0.1);
            if (!controller->imageAvailable.value())
                std::fprintf(stderr, "oru_editor_shot: %s was not opened\n", options.photo.c_str());
            showLoupeArea(*application->mainWindowForm(), options);
            // The screen-scaled tiles compute on the pool and arrive over a few passes.
            gui::testkit::pumpEvents(*app, 3.0);
            const gui::GuiVec2 root = window->viewport()->rootWidget()->size();
            const math::Vec2i size(int(root.x), int(root.y));
            const auto picture =
                gui::testkit::captureWindow(window->viewportWin32()->childWindow(), size.x, size.y);
            if (!gui::testkit::writePng(options.output, picture)) {
                std::fprintf(stderr, "oru_editor_shot: %s\n",
                             picture.empty() ? "no picture" : "the picture could not be written");
                result = 1;
            } else {
                std::printf("%s (%dx%d, %s)\n", options.output.c_str(), size.x, size.y,
                            options.photo.c_str());
            }
        }
        // As every run ends: the image goes before the window does.
        if (auto controller = application->controller())
            controller->imageAvailable = false;
        app->OnGuiShutdown.emit();
    }
    app->shutdown();
    gui::destroyApplication();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
