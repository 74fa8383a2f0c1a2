// Opens the conversion editor's window on a photograph, brings it into one of its main states and
// writes what it shows as a PNG:
//
//   oru_varnel_shot [PHOTO] --output OUT.png [--size WIDTHxHEIGHT] [--border TYPE] [--state STATE]
//                   [--language CODE] [--hover HELP_ID] [--menu-bar]
//
// CODE is a language of the interface (en, de, fr, ru, ja); the default is the installed one.
// --hover opens the INSTANT HELP panel and rests the pointer on the control registered under
// HELP_ID (such as Varnel_globalBrightness), in any state that shows the editor window.
// --menu-bar shows the stand-alone menu bar above the editor; it lies outside the viewport the
// picture is read from, so a capture of the screen shows it.
//
// --output is required: the picture never lands in whatever folder the program was started from.
// PHOTO defaults to the sample photograph of the tests. --border sets the image border type
// (0 to 14) once the photograph is open, to show the paper textures. STATE is one of
//
//   editor            the window as a fresh start shows it
//   section-NAME      one side-panel section open with its groups (NAME: global, selective,
//                     color-filter, film-types, finishing), the others closed
//   presets           the preset library with its thumbnails
//   history           the history list after a preset, a slider change and three vignettes
//   control-point     two control points on the photograph, one selected, their list open
//   options           the settings dialog (its own window)
//   help-bubble       a help tour's bubble beside the zoom control
//   instant-help      the pointer resting on the Compare button, its text in the INSTANT HELP panel
//   welcome, update   the first start's usage-statistics question and the newer-version notice
//                     (their own windows)
//
// The picture is what the script command SCREENSHOT reads back from the window. Settings live in a
// fresh temporary folder and the update check and usage report stay off, so nothing reaches the
// network. Style parts and icons the style sheet lacks are listed on the error stream.

#include "BuildPaths.h"
#include "common/StandaloneConstants.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "eos/SystemInformation.h"
#include "filesystem/SaveTarget.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "imaging/ImageData.h"
#include "imgio/ImageRowReader.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/BusyIndicatorWidget.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "plugin/common/scripting/ScriptingHelper.h"
#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "plugin/common/scripting/ScreenshotWriter.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/app/VarnelApplication.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace oru;
using text::FastString;

namespace {

struct Options
{
    std::string photo = ORU_SAMPLE_PHOTO;
    std::string output;
    std::string state = "editor";
    int width = 1280;
    int height = 800;
    int border = -1;
    std::string language;
    std::string hover;
    bool menuBar = false;
    bool help = false;
};

// The side-panel sections by the names the states use, with the sticky key that keeps each closed
// and the keys of its groups.
struct Section
{
    const char* name;
    const char* collapseKey;
    std::vector<const char*> groupKeys;
};

const std::vector<Section>& sections()
{
    static const std::vector<Section> list = {
        {"global", "CollapseMain", {"CollapseMainBirghtness", "CollapseMainContrast", "CollapseMainStructure"}},
        {"selective", "CollapseControlPoint", {"CollapseControlPointListDetails"}},
        {"color-filter", "CollapseColorFilter", {"CollapseColorFilterDetails"}},
        {"film-types", "CollapseFilmTypes", {"CollapseFilmTypesGrain", "CollapseFilmTypesSensitivity", "CollapseFilmTypesLAC"}},
        {"finishing", "CollapseStylizing", {"CollapseStylizingToning", "CollapseStylizingVignette", "CollapseStylizingBurningEdges", "CollapseStylizingImageBorders"}},
    };
    return list;
}

const Section* sectionOfState(const std::string& state)
{
    for (const Section& section : sections())
        if (state == std::string("section-") + section.name)
            return &section;
    return nullptr;
}

bool knownState(const std::string& state)
{
    static const std::set<std::string> plain = {"editor",      "presets",      "history", "control-point", "options",
                                                "help-bubble", "instant-help", "welcome", "update"};
    return plain.count(state) || sectionOfState(state);
}

// A picture for people: nothing waits for a person and nothing reaches the network.
class ShotApplication : public varnel::VarnelApplication
{
public:
    using VarnelApplication::VarnelApplication;
    void showInstrumentationScreen() override {}
    void launchUpdateCheck() override {}
    void startUsageReport() override {}
    // A picture is no instance of the product: it runs beside the editor and beside other pictures.
    bool initSingleInstance() override { return true; }
    // The start-up screens on demand.
    void showUsageQuestion() { VarnelApplication::showInstrumentationScreen(); }
    void showUpdateNotice() { showUpdateScreen(FastString("2.1.0"), FastString("https://example.invalid/download")); }
};

// The style sheet logs each part it lacks (and paints a red block) and each icon it lacks (and
// draws nothing); a person looking at the picture wants the names.
class MissingResources : public debug::ILogWriter
{
public:
    MissingResources() { debug::addLogWriter(this); }
    ~MissingResources() override { debug::removeLogWriter(this); }
    void write(const char*, int, int, const char* text) override
    {
        if (!text)
            return;
        if (std::strncmp(text, "Missing Stylepart ", 18) == 0 || std::strncmp(text, "Icon resource ", 14) == 0) {
            std::lock_guard<std::mutex> lock(_mutex);
            _names.insert(text);
        }
    }
    void report(const std::string& output)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const std::string& name : _names)
            std::fprintf(stderr, "oru_varnel_shot: %s: %s\n", output.c_str(), name.c_str());
    }

private:
    std::mutex _mutex;
    std::set<std::string> _names;
};

const char* const Usage =
    "usage: oru_varnel_shot [PHOTO] --output OUT.png [--size WIDTHxHEIGHT] [--border 0-14] [--state STATE]\n"
    "                       [--language CODE] [--hover HELP_ID] [--menu-bar]\n"
    "       oru_varnel_shot -h | --help\n"
    "Opens the editor on PHOTO (default: the sample photograph), brings it into STATE and writes what the\n"
    "window shows to OUT.png. Needs an X display. --size is the window's inside size (default 1280x800,\n"
    "at least 400x300); --border sets the image border type once the photograph is open. STATE:\n"
    "  editor (default), section-global, section-selective, section-color-filter, section-film-types,\n"
    "  section-finishing, presets, history, control-point, options, help-bubble, instant-help, welcome,\n"
    "  update\n"
    "--language is a language of the interface (en, de, fr, ru, ja); the default is the installed one.\n"
    "--hover shows the instant help of the control with that help id (instant-help: the Compare button).\n"
    "--menu-bar shows the stand-alone menu bar above the editor.\n"
    "Exit status: 0 written, 1 failure, 2 wrong command line.\n";

// Empty when the command line is right, else what is wrong with it.
std::string parse(int argc, char** argv, Options& options)
{
    bool photoGiven = false;
    bool outputGiven = false;
    const char* const withValue[] = {"--output", "--size", "--border", "--language", "--hover", "--state"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return {};
        }
        if (std::find(std::begin(withValue), std::end(withValue), arg) != std::end(withValue)) {
            if (i + 1 >= argc)
                return arg + " needs a value";
            const std::string value = argv[++i];
            if (arg == "--output") {
                outputGiven = true;
                options.output = value;
            } else if (arg == "--size") {
                if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                    options.width < 400 || options.height < 300)
                    return "--size " + value + ": not WIDTHxHEIGHT of at least 400x300";
            } else if (arg == "--border") {
                options.border = std::atoi(value.c_str());
                if (value.find_first_not_of("0123456789") != std::string::npos || value.empty() ||
                    options.border < 0 || options.border > 14)
                    return "--border " + value + ": not a border type from 0 to 14";
            } else if (arg == "--language") {
                options.language = value;
            } else if (arg == "--hover") {
                options.hover = value;
            } else {
                options.state = value;
                if (!knownState(options.state))
                    return "--state " + value + ": no such state";
            }
        } else if (arg == "--menu-bar") {
            options.menuBar = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (photoGiven) {
            return "one PHOTO only: " + arg;
        } else {
            options.photo = arg;
            photoGiven = true;
        }
    }
    if (!outputGiven || options.output.empty())
        return "--output OUT.png is missing";
    return {};
}

// The sticky states a fresh start reads: the asked-for section alone open with all its groups,
// the history or the preset library in the left panel.
void prepareSettings(plugin_common::GlobalConfiguration& configuration, const std::string& state)
{
    const FastString sticky("Sticky UI States");
    if (const Section* open = sectionOfState(state)) {
        for (const Section& section : sections())
            configuration.setBool(sticky, FastString(section.collapseKey), &section != open, true);
        for (const char* key : open->groupKeys)
            configuration.setBool(sticky, FastString(key), false, true);
    } else if (state == "control-point") {
        for (const Section& section : sections())
            configuration.setBool(sticky, FastString(section.collapseKey), std::strcmp(section.name, "selective") != 0,
                                  true);
        configuration.setBool(sticky, FastString("CollapseControlPointListDetails"), false, true);
    }
    if (state == "history")
        configuration.setInt(sticky, FastString("selectedPanel"), 3, true);
    else if (state == "presets")
        configuration.setInt(sticky, FastString("selectedPanel"), 0, true);
}

void pump(gui::ApplicationWin32& app, double seconds) { gui::testkit::pumpEvents(app, seconds); }

bool pumpUntil(gui::ApplicationWin32& app, const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pump(app, 0.1);
    }
    return true;
}

filtermodule::ParameterModel* parameterModel(plugin_common::ApplicationController& controller)
{
    const auto modules = controller.filterModules.value();
    return modules.empty() ? nullptr : modules.front()->parameterModel().get();
}

void setBorder(plugin_common::ApplicationController& controller, int type)
{
    auto* model = parameterModel(controller);
    if (!model)
        return;
    if (auto* p = filtermodule::parameterCast<int>(model->findParameter(FastString("borderType"))))
        p->typedValue() = type;
}

// A built-in preset, a script's slider change and the three lens falloff vignettes, one after another:
// steps for the history list, the last three telling themselves apart only by their number.
void makeHistory(gui::ApplicationWin32& app, plugin_common::ApplicationController& controller)
{
    auto presets = controller.presetDataController;
    if (presets && pumpUntil(app, [&] { return !presets->presets().empty(); }, 30)) {
        auto tag = presets->findTag(FastString("Vintage"));
        const auto list = tag && !tag->presets().empty() ? tag->presets() : presets->presets();
        presets->applyPreset(list.front(), false);
        pump(app, 0.5);
    }
    // As a script sets it: its history row shows the value as a change with the slider does.
    plugin_common::scripting::SetSliderValue(controller, FastString("globalBrightness"), 20.0f);
    if (auto* model = parameterModel(controller))
        if (auto* p = filtermodule::parameterCast<int>(model->findParameter(FastString("vignettePresets"))))
            for (int lensFalloff : {1, 2, 3}) {
                p->typedValue() = lensFalloff;
                pump(app, 0.2);
            }
}

// Two control points on the photograph, the second one selected.
void placeControlPoints(plugin_common::ApplicationController& controller)
{
    const auto modules = controller.filterModules.value();
    if (modules.empty() || !modules.front()->filterModel())
        return;
    guiext::ControlPointSet& points = *modules.front()->filterModel();
    const double positions[][2] = {{0.30, 0.70}, {0.62, 0.32}};
    guiext::ControlPointPtr last;
    for (const auto& position : positions) {
        last = points.addControlPoint();
        if (last)
            last->setPosition(math::GenVec<double, 2>(position[0], position[1]));
    }
    if (last)
        points.selectOnly(last);
}

// A short tour whose first bubble stands beside a control of the window.
bool startHelpTour(plugin_common::ApplicationController& controller)
{
    auto manager = controller.helpTourManager;
    auto registry = controller.widgetRegistry;
    if (!manager || !registry)
        return false;
    const char* anchors[] = {plugin_common::helpids::CommonZoomPanControl, plugin_common::helpids::CommonCompareButton,
                             plugin_common::helpids::CommonHelpButton};
    const char* anchor = nullptr;
    for (const char* id : anchors)
        if (registry->getWidget(FastString(id))) {
            anchor = id;
            break;
        }
    if (!anchor)
        return false;
    const FastString tour("ScreenshotTour");
    manager->addTour(tour, FastString("Getting started"));
    manager->addBubble(tour, FastString("1"), new plugin_common::InfoTextContainer(FastString("ZOOM")),
                       new plugin_common::InfoTextContainer(FastString(
                           "Shows the photograph fitted or at full size. Drag in the navigator to look at another part.")),
                       1);
    manager->addBubble(tour, FastString("2"), new plugin_common::InfoTextContainer(FastString("HELP")),
                       new plugin_common::InfoTextContainer(FastString("Opens the help and the tours.")), 2);
    manager->connectBubble(tour, FastString("1"), FastString(anchor));
    manager->connectBubble(tour, FastString("2"), FastString(anchor));
    return manager->startTour(tour);
}

// The real pointer onto the middle of a registered widget, so that the window's hover follows it.
bool hoverOver(gui::ApplicationWin32& app, gui::WindowWin32& window, plugin_common::ApplicationController& controller,
               const char* helpId)
{
    auto registry = controller.widgetRegistry;
    gui::Widget* widget = registry ? registry->getWidget(FastString(helpId)) : nullptr;
    Display* d = platform::x11::display();
    if (!widget || !d)
        return false;
    const gui::GuiVec2 p = widget->mapToGlobal(gui::GuiVec2(widget->width() / 2, widget->height() / 2));
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, window.viewportWin32()->childWindow(), DefaultRootWindow(d), int(p.x), int(p.y), &x, &y,
                          &child);
    // Two steps: the first lands beside the widget, so that the second is a move into it.
    XTestFakeMotionEvent(d, -1, x - 40, y, CurrentTime);
    XSync(d, False);
    pump(app, 0.3);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    pump(app, 1.0);
    return true;
}

// What SCREENSHOT stores (the window read back, top row first), made opaque for a PNG.
bool writeShot(gui::Window& window, const std::string& path)
{
    gui::GenericViewport* viewport = window.viewport();
    const auto shot = viewport ? plugin_common::scripting::screenImageForFile(viewport->screenshot())
                               : imaging::Image::Ptr();
    if (!shot)
        return false;
    const math::Vec2i size = shot->size();
    const auto rows = imaging::ImageData<std::uint8_t, 4>::create(size.x, size.y);
    const std::size_t stride = rows->stride();
    if (!imgio::detail::ImageRowReader::readRegion(*shot, math::Recti(math::Vec2i(0, 0), size),
                                                   imaging::PfRGBA8, rows->data(), stride))
        return false;
    const auto picture = imaging::ImageData<std::uint8_t, 4>::create(size.x, size.y);
    for (int y = 0; y < size.y; ++y) {
        const std::uint8_t* from = rows->data() + std::size_t(y) * stride;
        std::uint8_t* to = picture->data() + std::size_t(y) * picture->stride();
        std::memcpy(to, from, std::size_t(size.x) * 4);
        for (int x = 0; x < size.x; ++x)
            to[x * 4 + 3] = 255;
    }
    return gui::testkit::writePng(path, *picture);
}

// A dialog or start-up screen runs its own modal loop: a helper thread waits for its window, lets
// it draw, writes it and closes it. Answers whether the picture was written.
bool shootModalWindow(gui::ApplicationWin32& app, gui::Window* mainWindow, const std::string& path,
                      const std::function<void()>& open, bool closeByFrame)
{
    std::atomic<bool> written{false}, finished{false}, helperDone{false};
    auto shoot = [&] {
        struct Done
        {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } done{helperDone};
        gui::Window* dialog = nullptr;
        for (int attempt = 0; attempt < 300 && !dialog && !finished; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            gui::callOnMainThreadAndWait(util::Function0<void>([&] {
                for (gui::Window* w : app.registeredWindows())
                    if (w != mainWindow && w->viewport())
                        dialog = w;
            }));
        }
        if (!dialog)
            return;
        // Its content lays out and draws over a few passes of the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        gui::callOnMainThreadAndWait(util::Function0<void>([&] {
            written = writeShot(*dialog, path);
            if (closeByFrame)
                dialog->OnClose.emit();
            else
                dialog->endModal(1);
        }));
    };
    std::thread helper;
    try {
        helper = std::thread(shoot);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "oru_varnel_shot: %s: no picture: the system refused a thread (%s)\n",
                     path.c_str(), e.what());
        return false;
    }
    open();
    finished = true;
    // A window that never ran its loop leaves the helper waiting on this thread.
    while (!helperDone)
        pump(app, 0.1);
    helper.join();
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    // An interrupted save leaves no partial picture or setting behind.
    filesystem::removeSaveTwinsOnSignals();
    Options options;
    if (const std::string wrong = parse(argc, argv, options); !wrong.empty()) {
        std::fprintf(stderr, "oru_varnel_shot: %s\n", wrong.c_str());
        std::fputs(Usage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!std::filesystem::exists(options.photo)) {
        std::fprintf(stderr, "oru_varnel_shot: %s does not exist\n", options.photo.c_str());
        return 1;
    }
    if (!std::getenv("DISPLAY") || !platform::x11::display()) {
        std::fprintf(stderr, "oru_varnel_shot: no X display\n");
        return 1;
    }
    // A fresh per-user folder: the picture never depends on, or changes, a person's settings.
    char pattern[] = "/tmp/oru_varnelshot_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::fprintf(stderr, "oru_varnel_shot: no temporary folder\n");
        return 1;
    }
    const std::string home = made;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    MissingResources missing;

    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = FastString("oru-varnel-shot-" + std::to_string(::getpid()));
    app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
    if (!app->startup(true)) {
        std::fprintf(stderr, "oru_varnel_shot: the application did not start\n");
        return 1;
    }
    int result = 0;
    {
        util::SharedPtr<plugin_common::PluginConstantsStore> store(new tools::StandaloneConstants);
        // The configuration's folder comes from the registered constants store.
        plugin_common::PluginConstantsStore::setInstance(store);
        auto configuration = plugin_common::GlobalConfiguration::create();
        prepareSettings(*configuration, options.state);
        if (options.menuBar)
            configuration->setBool(FastString("INTERN"), FastString("ShowStandaloneMenubar"), true, true);
        if (!options.language.empty()) {
            configuration->setString(FastString("General Settings"), FastString("Language"),
                                     FastString(options.language), true);
            // What the plug-in's start does with that setting; the editor's texts are translated
            // as it is built.
            const util::SharedPtr<plugin_common::Configuration> stored(configuration);
            plugin_common::LanguageControl(util::WeakPtr<plugin_common::Configuration>(stored),
                                           FastString(ORU_BUILD_RESOURCES))
                .loadTranslations();
        }
        util::SharedPtr<varnel::VarnelApplication> application(new ShotApplication(
            store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->OnGuiInitialize.emit();
        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        if (!window || !application->mainWindowForm()) {
            std::fprintf(stderr, "oru_varnel_shot: no editor window\n");
            result = 1;
        } else {
            window->setClientSize(math::Vec2i(options.width, options.height), true);
            application->setImageFiles({FastString(options.photo)});
            // What the stand-alone start-up does once its window is up: open the first image.
            application->autoSignal().emit();
            auto controller = application->controller();
            if (!pumpUntil(*app, [&] { return controller->imageAvailable.value(); }, 60))
                std::fprintf(stderr, "oru_varnel_shot: %s was not opened\n", options.photo.c_str());
            if (options.border >= 0)
                setBorder(*controller, options.border);
            if (options.state == "history")
                makeHistory(*app, *controller);
            else if (options.state == "control-point")
                placeControlPoints(*controller);
            else if (options.state == "presets" && controller->presetDataController)
                pumpUntil(*app, [&] { return !controller->presetDataController->presets().empty(); }, 30);
            // The screen-scaled tiles and the preset thumbnails compute on the pool and arrive over
            // a few passes; a loaded machine shows the busy sign longer than that.
            pump(*app, 10.0);
            if (const auto& image = application->mainWindowForm()->imageWidget()) {
                const auto idle = [&] {
                    return !image->isBusyTimerPending() && !(image->busyIndicator() && image->busyIndicator()->visible());
                };
                if (!idle() && pumpUntil(*app, idle, 120))
                    pump(*app, 1.5);
            }
            bool written = false;
            ShotApplication& shotApplication = static_cast<ShotApplication&>(*application);
            if (options.state == "options") {
                written = shootModalWindow(*app, window, options.output, [&] { application->showOptionsDialog(); }, true);
            } else if (options.state == "welcome") {
                written = shootModalWindow(*app, window, options.output, [&] { shotApplication.showUsageQuestion(); }, false);
            } else if (options.state == "update") {
                written = shootModalWindow(*app, window, options.output, [&] { shotApplication.showUpdateNotice(); }, false);
            } else {
                if (options.state == "help-bubble") {
                    if (!startHelpTour(*controller))
                        std::fprintf(stderr, "oru_varnel_shot: the help tour did not start\n");
                    pump(*app, 1.5);
                }
                if (options.state == "instant-help" || !options.hover.empty()) {
                    const std::string id =
                        options.hover.empty() ? plugin_common::helpids::CommonCompareButton : options.hover;
                    controller->showHelpPanel = true;
                    pump(*app, 1.0);
                    if (!hoverOver(*app, *window, *controller, id.c_str()))
                        std::fprintf(stderr, "oru_varnel_shot: no control %s to point at\n", id.c_str());
                }
                written = writeShot(*window, options.output);
            }
            if (!written) {
                std::fprintf(stderr, "oru_varnel_shot: %s was not written\n", options.output.c_str());
                result = 1;
            } else {
                std::printf("%s (%s, %s)\n", options.output.c_str(), options.state.c_str(), options.photo.c_str());
            }
        }
        if (auto controller = application->controller(); controller && controller->helpTourManager)
            controller->helpTourManager->stopAllTours();
        // As every run ends: the image goes before the window does.
        if (auto controller = application->controller())
            controller->imageAvailable = false;
        app->OnGuiShutdown.emit();
    }
    app->shutdown();
    gui::destroyApplication();
    missing.report(options.output);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
