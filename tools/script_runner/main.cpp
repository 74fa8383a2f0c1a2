// Runs a script file in the conversion editor, as the stand-alone program does:
//
//   oru_script_runner SCRIPT [PHOTO...] [--size WIDTHxHEIGHT] [--user-settings] [--resources DIR]
//
// The editor opens its window (with the photographs, when given, waiting for the first one's
// preview), then runs the script's commands one at a time and ends when the script quits. Settings
// live in a fresh temporary folder unless --user-settings is given, so that a run does not depend
// on, or change, a person's settings. Exit status: 0 when the script ran to its QUIT or SAVEANDQUIT
// with every line accepted and every command done; 1 otherwise (a missing or unreadable script, a
// rejected line, a failed command, an error the editor reported); 2 for a wrong command line.
// Warnings, errors and the script's own messages (rejected lines with their numbers, LOGOUTPUT,
// written screenshots) go to the error stream; TIMESTAMP and LOGOUTPUT also write to the output.
// Script lines:
//
//   OPENFILE("photo.jpg")  SETSLIDERVALUE("brightness", 0.2)  WAITFORFINISH(30)
//   SCREENSHOT("/tmp/shots")  SAVEFILEAS("out.jpg")  SAVEANDQUIT()

#include "BuildPaths.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "eos/SystemInformation.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/win32/ApplicationWin32.h"
#include "gui/win32/WindowWin32.h"
#include "platform/win32/X11Display.h"
#include "plugin/common/base/ApplicationController.h"
#include "common/StandaloneConstants.h"
#include "plugin/common/scripting/ScriptExecutor.h"
#include "plugin/varnel/app/VarnelApplication.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace oru;
using text::FastString;

namespace {

struct Options
{
    std::string script;
    std::vector<std::string> photos;
    std::string resources = ORU_BUILT_STYLE_DIR;
    int width = 1280;
    int height = 800;
    bool userSettings = false;
};

// Nobody watches a script run: what would wait for a person goes to the error stream and fails
// the run.
class RunnerApplication : public varnel::VarnelApplication
{
public:
    using VarnelApplication::VarnelApplication;
    void showInstrumentationScreen() override {}
    // Batch work asks no server: a run must not depend on, or wait for, the network.
    void launchUpdateCheck() override {}
    void showError(const FastString& message) override
    {
        std::fprintf(stderr, "oru_script_runner: %s\n", message.c_str());
        ++errors;
    }
    FastString askSaveFileName(const std::vector<gui::FileFilter>&, const FastString&) override
    {
        std::fprintf(stderr, "oru_script_runner: no file name to save under (use SAVEFILEAS)\n");
        ++errors;
        return FastString();
    }
    std::vector<FastString> askOpenFileNames(const std::vector<gui::FileFilter>&) override { return {}; }
    void quit(int code) override
    {
        exitCode = code;
        VarnelApplication::quit(code);
    }

    int errors = 0;
    int exitCode = 0;
};

// The run's own messages, warnings and errors on the error stream, so that they outlive the
// temporary settings folder that holds the log file.
class ErrorStreamLog : public debug::ILogWriter
{
public:
    ErrorStreamLog() { debug::addLogWriter(this); }
    ~ErrorStreamLog() override { debug::removeLogWriter(this); }
    void write(const char*, int, int level, const char* text) override
    {
        if (!text)
            return;
        const bool script = std::strncmp(text, "SCRIPTING", 9) == 0 || std::strncmp(text, "Written Screenshot", 18) == 0;
        if (level >= debug::LogWarning || script)
            std::fprintf(stderr, "%s\n", text);
    }
};

// Runs the editor's loop until the condition holds or the time is up.
template <class Condition>
void pumpUntil(gui::ApplicationWin32& app, double seconds, const Condition& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        XSync(platform::win32::display(), False);
        app.processMessages(0);
        ::usleep(5000);
    }
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width < 400 ||
                options.height < 300)
                return false;
        } else if (arg == "--resources" && i + 1 < argc) {
            options.resources = argv[++i];
        } else if (arg == "--user-settings") {
            options.userSettings = true;
        } else if (!arg.empty() && arg[0] != '-') {
            if (options.script.empty())
                options.script = arg;
            else
                options.photos.push_back(arg);
        } else {
            return false;
        }
    }
    return !options.script.empty();
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "oru_script_runner: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: oru_script_runner SCRIPT [PHOTO...] [--size WIDTHxHEIGHT] [--user-settings] "
                             "[--resources DIR]\n");
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(options.script, error))
        return fail(options.script + ": no such script file");
    for (const std::string& photo : options.photos)
        if (!std::filesystem::is_regular_file(photo, error))
            return fail(photo + ": no such photograph");
    if (!std::getenv("DISPLAY") || !platform::win32::display())
        return fail("no X display");

    std::string home;
    if (!options.userSettings) {
        char pattern[] = "/tmp/oru_script_runner_XXXXXX";
        if (!mkdtemp(pattern))
            return fail("no temporary settings folder");
        home = pattern;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // A run with its own settings is its own instance: an editor already open, or another run,
        // must not take it over.
        const std::string runtime = home + "/runtime";
        if (::mkdir(runtime.c_str(), 0700) != 0)
            return fail("no temporary runtime folder");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    ErrorStreamLog errorStream;
    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = FastString("oru-script-runner-" + std::to_string(::getpid()));
    app->setResourceFolder(FastString(options.resources));
    if (!app->startup(true))
        return fail("the application did not start");
    // The build tree keeps the shaders beside the style sheet's folder, not in it: without this
    // search path the shader check fails and the GPU is switched off.
    if (auto renderer = gpu::renderer())
        renderer->addSearchPath(FastString(ORU_BUILD_RESOURCES));
    int result = 1;
    {
        util::SharedPtr<RunnerApplication> application(
            new RunnerApplication(util::SharedPtr<plugin_common::PluginConstantsStore>(new tools::StandaloneConstants), 0,
                                  util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->closeHandler = [&application] { return application->closeHandler(); };
        app->OnGuiInitialize.emit();
        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        auto controller = application->controller();
        if (!window || !controller) {
            std::fprintf(stderr, "oru_script_runner: no editor window\n");
        } else {
            window->setClientSize(math::Vec2i(options.width, options.height), true);
            if (!options.photos.empty()) {
                std::vector<FastString> photos;
                for (const std::string& photo : options.photos)
                    photos.emplace_back(photo);
                application->setImageFiles(photos);
                // What the stand-alone start-up does once its window is up: open the first image.
                application->autoSignal().emit();
                pumpUntil(*app, 120, [&] { return controller->imageAvailable.value(); });
                bool previewDone = false;
                controller->callWhenPreviewFinished([&previewDone] { previewDone = true; });
                pumpUntil(*app, 120, [&] { return previewDone; });
            }
            util::SharedPtr<const plugin_common::scripting::ScriptStatus> status;
            if (application->createScriptExecutor(FastString(options.script))) {
                status = application->scriptExecutor()->status();
                application->scriptExecutor()->start();
                // The editor's loop, until the script's QUIT or SAVEANDQUIT ends it.
                while (app->waitForMessage() && app->processMessages(0)) {
                }
                const int exitCode = application->exitCode;
                if (exitCode == plugin_common::BaseApplication::ExitOtherInstance)
                    std::fprintf(stderr, "oru_script_runner: the editor is already open with these settings; the "
                                         "script did not run\n");
                else if (!status->succeeded() || application->errors > 0 || exitCode != plugin_common::BaseApplication::ExitOk)
                    std::fprintf(stderr,
                                 "oru_script_runner: the script failed (%llu lines rejected, %llu commands failed, "
                                 "%d errors, %s, exit code %d)\n",
                                 static_cast<unsigned long long>(status->rejectedLines.load()),
                                 static_cast<unsigned long long>(status->failedCommands.load()), application->errors,
                                 status->ended ? "ended" : "did not end", exitCode);
                else
                    result = 0;
            } else {
                std::fprintf(stderr, "oru_script_runner: %s could not be read\n", options.script.c_str());
            }
        }
        app->OnGuiShutdown.emit();
    }
    app->shutdown();
    gui::destroyApplication();
    if (!home.empty())
        std::filesystem::remove_all(home, error);
    return result;
}
