// Runs a script file in the conversion editor, as the stand-alone program does. The usage text
// below (printed by --help) lists every command, its arguments and the names of the sliders.

#include "BuildPaths.h"
#include "common/StandaloneConstants.h"
#include "debug/AnonymTextLogWriter.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "eos/SystemInformation.h"
#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/WindowWin32.h"
#include "imgio/ImageLoaderFactory.h"
#include "metadata/XmpHelper.h"
#include "platform/gl/Egl.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "plugin/common/io/Configuration.h"
#include "plugin/common/scripting/ScriptExecutor.h"
#include "plugin/common/stylebrowser/PresetTag.h"
#include "plugin/varnel/app/VarnelApplication.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "thread/LimitAdvice.h"
#include "thread/TurnSlot.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace oru;
using text::FastString;

namespace {

const char* const Usage =
    R"USAGE(usage: oru_script_runner SCRIPT [PHOTO...] [--size WIDTHxHEIGHT] [--user-settings] [--resources DIR]
       oru_script_runner -h | --help

Opens the conversion editor (with the photographs, when given, waiting for the first one's preview),
then runs the script's commands one at a time and ends when the script quits. It needs an X display.

  --size WxH        the window's inside size (default 1280x800; at least 400x300)
  --user-settings   use the person's own settings (the language, the save settings, the graphics),
                    read and never changed; else a fresh temporary folder holds the run's own, so a
                    run neither depends on nor changes them.
                    Only one editor or run can use one settings folder at a time: a second one says
                    so and ends with 1 at once.
  --resources DIR   the style folder (default: the one in the build folder)

Exit status: 0 when the script ran to its QUIT or SAVEANDQUIT with every line accepted and every
command done; 1 otherwise (a missing or unreadable script, a rejected line, a failed command, an
error the editor reported); 2 for a wrong command line. SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it by
that signal (a shell shows 128 + its number); a file being saved then is removed, the old file stays.
Rejected lines, failed commands, errors and the warnings about the script and the photographs go to
standard error, everything the editor logs to the log file in the settings folder; TIMESTAMP and
LOGOUTPUT write to standard output.

A script has one command per line; names are not case-sensitive, texts are in double quotes, numbers
use a decimal point, and commas always split arguments (even inside quotes). Lines starting with //
are comments. A command that fails fails the run; the script goes on with the next line.

  OPENFILE("photo.jpg", ...)        adds photographs to the editor's list and shows the first one
  SELECTIMAGE(n)                    shows photograph n of the list (counting from 1)
  WAITFORFINISH(seconds)            waits until the preview is complete, at most that long
                                    (a negative time waits without a limit; 0 is refused)
  WAIT(seconds)                     waits that long
  SETSLIDERVALUE("name", value)     sets a slider (names and units below)
  SETCOMBOBOXVALUE("name", item)    picks item n (counting from 1) of a choice, or 1/2 for a switch
  ADDCP(x, y, size)                 adds a control point at (x, y), 0 to 1 across and down the
                                    photograph, with a diameter of size (0 to 1)
  SETCPSLIDERVALUE("name", value)   sets a value of the newest control point (names below)
  SETPRESET("name")                 applies the preset of that exact name
  SETSTYLE("name")                  applies the preset of that exact name as a style
  SETZOOMLEVEL(n)                   picks zoom stage n of the zoom buttons (-1 fits the window)
  TOGGLEZOOM()                      flips between the fitted view and 100 %
  SETZOOMFACTOR(f)                  zooms to factor f (1 = 100 %)
  SETZOOMCENTER(x, y)               centres the view on (x, y), 0 to 1 across and down
  SETPREVIEWMODE(n)                 0 single, 1 and 2 divided, 3 and 4 side by side
  SETFILESAVENAME("out.jpg")        where the shown photograph will be saved (.jpg, .jpeg, .tif, .tiff, .png)
  SAVEFILEAS("out.jpg")             saves the shown photograph there now (JPEG, TIFF or PNG by extension)
  SCREENSHOT("folder")              writes the window as <seconds>.tiff into an existing folder
  TIMESTAMP()                       writes the seconds since 1970 to standard output
  LOGOUTPUT("text")                 writes the text to standard output
  SAVEANDQUIT()                     the OK button: saves every photograph under its save name, ends
  QUIT()                            ends without saving (also what a script without either ends with)

Nothing is ever written over a photograph the script opened unless the script names that file
itself (SETFILESAVENAME or SAVEFILEAS): SAVEANDQUIT refuses otherwise and saves nothing.

JPEG files are written at the quality of the editor's save settings: 80 unless the options dialog
set another ("JPG Quality" of "Save Settings"; only --user-settings reads a setting made there).
The host program (oru_host, scripts/run.sh) writes JPEG at quality 95; TIFF and PNG lose nothing.

Sliders and choices may be named by their name below or, ignoring case, by their English label or
caption below ("brightness", "Brightness (Highlights)") in every language, or by the label or caption
a person sees in the editor's language, when only one answers to it; the English texts come first, so
a script means the same slider for everyone. An unknown or ambiguous name fails the command and lists
the names to choose from.
)USAGE";

const char* const ControlPointNames = R"USAGE(
Control-point values (SETCPSLIDERVALUE), set on the newest control point as fractions (0.2 = 20 %),
named by their name or, ignoring case, their English label or the label shown in the editor's language:
  diameter                  "Size"                  0 to 1
  brightness                "Brightness"            -1 to 1
  contrast                  "Contrast"              -1 to 1
  structure                 "Structure"             -1 to 1
  adaptive_wp               "Amplify Whites"        -1 to 1
  adaptive_bp               "Amplify Blacks"        -1 to 1
  fine_structure            "Fine Structure"        -1 to 1
  selective_colorization    "Selective Colorization" 0 to 1
)USAGE";

std::string quoted(const std::string& text)
{
    std::string q;
    q.reserve(text.size() + 2);
    q += '"';
    q += text;
    q += '"';
    return q;
}

// "Brightness (Highlights)", "Highlights": the label and, when it differs, the caption.
std::string labels(const filtermodule::ParameterBase& parameter)
{
    const std::string label = parameter.displayName().toStdString();
    const auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(parameter.controlInfo());
    const std::string caption = slider ? slider->caption.toStdString() : std::string();
    std::string text = label.empty() ? std::string() : quoted(label);
    if (!caption.empty() && caption != label)
        text += (text.empty() ? "" : ", ") + quoted(caption);
    return text;
}

// Sliders and choices as the editor's model names them, with their English labels and captions (the
// texts before any language is loaded), ranges and units.
void printParameterNames(std::FILE* out)
{
    try {
        filtering::FilterReference filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
        varnel::VarnelFilterModel model(filter, false);
        std::fprintf(out, "\nSliders (SETSLIDERVALUE): name, English label and caption, range and unit:\n");
        for (const filtermodule::ParameterBase* parameter : model.parameterList()) {
            const auto* slider =
                dynamic_cast<const filtermodule::SliderControlInfo*>(parameter->controlInfo());
            if (!slider)
                continue;
            std::fprintf(out, "  %-26s %-44s %g to %g %s\n", parameter->name().c_str(),
                         labels(*parameter).c_str(), double(slider->valueMin), double(slider->valueMax),
                         slider->unit.c_str());
        }
        std::fprintf(out, "\nChoices and switches (SETCOMBOBOXVALUE): name and English label:\n");
        for (const filtermodule::ParameterBase* parameter : model.parameterList())
            if (filtermodule::parameterCast<int>(parameter))
                std::fprintf(out, "  %-26s %s\n", parameter->name().c_str(), labels(*parameter).c_str());
    } catch (const std::exception& error) {
        std::fprintf(out, "\n(the slider names could not be listed: %s)\n", error.what());
    }
    std::fputs(ControlPointNames, out);
}

struct Options
{
    std::string script;
    std::vector<std::string> photos;
    std::string resources = ORU_BUILT_STYLE_DIR;
    int width = 1280;
    int height = 800;
    bool userSettings = false;
    bool help = false;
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
    // Nor a usage report: standard output is the script's own (TIMESTAMP, LOGOUTPUT).
    void startUsageReport() override {}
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

// What the person who runs the script acts on goes to the error stream as well, so that it outlives
// the temporary settings folder that holds the log file: the script's own messages, errors, and the
// warnings about the script and the photographs. The editor's other warnings (the GPU, the licence,
// another run knocking at this one's socket) stay in the log.
class ErrorStreamLog : public debug::ILogWriter
{
public:
    ErrorStreamLog() { debug::addLogWriter(this); }
    ~ErrorStreamLog() override { debug::removeLogWriter(this); }
    static bool concernsTheUser(const char* sourceFile, int level, const char* text)
    {
        if (std::strncmp(text, "SCRIPTING", 9) == 0 || std::strncmp(text, "Written Screenshot", 18) == 0)
            return true;
        if (level >= debug::LogError)
            return true;
        if (level < debug::LogWarning || !sourceFile)
            return false;
        // The path from src/, which a build may still have in front of it.
        const char* inSource = std::strstr(sourceFile, "src/");
        const char* path = inSource ? inSource + 4 : sourceFile;
        const auto from = [path](const char* folder) {
            return std::strncmp(path, folder, std::strlen(folder)) == 0;
        };
        return from("plugin/common/scripting/") || from("imgio/");
    }
    void write(const char* sourceFile, int, int level, const char* text) override
    {
        if (!text)
            return;
        if (concernsTheUser(sourceFile, level, text))
            std::fprintf(stderr, "%s\n", text);
        // A screenshot is written in the background, after its command has ended: its failure
        // still fails the run.
        if (level >= debug::LogError &&
            (std::strncmp(text, "Screenshot '", 12) == 0 || std::strncmp(text, "No screen picture", 17) == 0))
            ++screenshotFailures;
    }

    std::atomic<int> screenshotFailures{0};
};

// The log file in the settings folder, as the editor keeps it: what the terminal leaves out is there.
class LogFile
{
public:
    explicit LogFile(const plugin_common::PluginConstantsStore& constants)
    {
        const std::string folder = (eos::localAppDataFolder() + constants.productFolder()).toStdString();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        try {
            _writer = std::make_unique<plugin_common::AnonymTextLogWriter>(
                (folder + constants.productName().toStdString() + "_log.txt").c_str());
            debug::addLogWriter(_writer.get());
        } catch (const std::exception&) {
            // The run goes on without a log: the terminal still carries what the person acts on.
            _writer.reset();
        }
    }
    ~LogFile()
    {
        if (_writer)
            debug::removeLogWriter(_writer.get());
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

private:
    std::unique_ptr<plugin_common::AnonymTextLogWriter> _writer;
};

// Runs the editor's loop until the condition holds or the time is up.
template <class Condition>
void pumpUntil(gui::ApplicationWin32& app, double seconds, const Condition& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        XSync(platform::x11::display(), False);
        app.processMessages(0);
        ::usleep(5000);
    }
}

// Empty when the command line is right, else what is wrong with it.
std::string parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valueFollows = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return {};
        } else if (arg == "--size" || arg == "--resources") {
            if (!valueFollows)
                return arg + " needs a value";
            const std::string value = argv[++i];
            if (arg == "--resources")
                options.resources = value;
            else if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 ||
                     options.width < 400 || options.height < 300)
                return "--size " + value + ": not WIDTHxHEIGHT of at least 400x300";
        } else if (arg == "--user-settings") {
            options.userSettings = true;
        } else if (!arg.empty() && arg[0] != '-') {
            if (options.script.empty())
                options.script = arg;
            else
                options.photos.push_back(arg);
        } else {
            return "unknown option " + arg;
        }
    }
    return options.script.empty() ? "no SCRIPT given" : std::string();
}

// A signal may end the run at any moment (the savers' cleanup ends the process at once), which
// leaves no time to remove a folder: a child process waits for the end of a pipe that only this
// process holds open and then removes the folder, however this process ended. It only reads and
// runs rm, so forking a process with threads is safe for it.
void removeWhenThisProcessEnds(const std::string& folder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    if (child == 0) {
        ::close(ends[1]);
        // Out of the terminal's process group: a Ctrl-C for the run must not end this one too.
        ::setsid();
        char byte = 0;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::execl("/bin/rm", "rm", "-rf", "--", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[0]);
    // The write end stays open, unseen by programs this one starts, until the process ends.
}

// A fresh folder of the run's under $TMPDIR (or /tmp) from a mkdtemp pattern, removed when the run
// ends however it ends; empty, with errno, when none can be made.
std::string runFolder(const char* pattern)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + pattern;
    if (!mkdtemp(folder.data()))
        return std::string();
    removeWhenThisProcessEnds(folder);
    return folder;
}

// The interface's language from the settings the run uses, loaded before the editor builds its
// texts, as the editor's start does.
void loadSettingsLanguage(const util::SharedPtr<plugin_common::Configuration>& settings)
{
    plugin_common::LanguageControl(util::WeakPtr<plugin_common::Configuration>(settings),
                                   FastString(ORU_BUILD_RESOURCES))
        .loadTranslations();
}

// With --user-settings the editor uses every setting the person made (language, save settings,
// graphics, favourites and recently used styles), read from a copy of their settings file and tag
// files: a batch run never changes them, not even the window's place the editor keeps at its end or
// the presets it applies. Null, with why, when their files cannot be read.
util::SharedPtr<plugin_common::GlobalConfiguration> personsSettings(const plugin_common::PluginConstantsStore& constants,
                                                                    std::string& why)
{
    const std::string file =
        (eos::localAppDataFolder() + constants.productFolder() + constants.configFileName()).toStdString();
    const std::string folder = runFolder("oru_script_runner_settings_XXXXXX");
    if (folder.empty()) {
        why = "no temporary folder for a copy of the settings: " + std::string(std::strerror(errno));
        return {};
    }
    const std::string copy = folder + "/" + constants.configFileName().toStdString();
    std::error_code error;
    // No file yet (a fresh folder) is no error: the defaults serve.
    if (std::filesystem::exists(file, error) &&
        !std::filesystem::copy_file(file, copy, error)) {
        why = "the settings file " + file + " cannot be read: " + error.message();
        return {};
    }
    // The tag files too; a missing folder (a fresh start) is none made in the person's settings.
    const std::string tags = plugin_common::tagFileFolder().toStdString();
    const std::string tagsCopy = folder + "/Favorites";
    if (std::filesystem::is_directory(tags, error)) {
        std::filesystem::copy(tags, tagsCopy, std::filesystem::copy_options::recursive, error);
        if (error) {
            why = "the favourites folder " + tags + " cannot be read: " + error.message();
            return {};
        }
    }
    plugin_common::setTagFileFolder(FastString(tagsCopy));
    util::SharedPtr<plugin_common::GlobalConfiguration> settings(
        new plugin_common::GlobalConfiguration(FastString(copy)));
    plugin_common::GlobalConfiguration::Instance(settings);
    return settings;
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
    if (const std::string wrong = parse(argc, argv, options); !wrong.empty()) {
        std::fprintf(stderr, "oru_script_runner: %s\n", wrong.c_str());
        std::fputs(Usage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage, stdout);
        printParameterNames(stdout);
        return 0;
    }
    // A signal during a save removes the file being written; the old file stays.
    filesystem::removeSaveTwinsOnSignals();
    // Before any thread: the software renderer's share of a process limit's room.
    platform::gl::limitDriverThreads();
    std::error_code error;
    if (!std::filesystem::is_regular_file(options.script, error))
        return fail(options.script + ": no such script file");
    for (const std::string& photo : options.photos)
        if (!std::filesystem::is_regular_file(photo, error))
            return fail(photo + ": no such photograph");
    // A broken install would cost every photograph its metadata: refused before any work.
    if (const std::string fault = metadata::xmpHelperInstallFault(); !fault.empty())
        return fail(fault);
    // A photograph the editor cannot open (of a kind it does not take, or no readable image at all) is
    // refused before any work, in the words of the host program and the file conversion.
    for (const std::string& photo : options.photos) {
        try {
            filesystem::RandomAccessFileStd file(photo.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
            std::string why;
            if (!imgio::createPhotographLoader(file, &why))
                return fail("input " + photo + ": " + why);
        } catch (const std::exception&) {
            // Unreadable: the editor's own load says so.
        }
    }
    // Under a tight process limit, runs side by side take turns: a waiting run holds its main thread only.
    // A script's run holds eight threads while it saves, and its XMP helper's process and the sanitizer's
    // threads of a test build more at times: twelve a turn.
    thread::takeTurn(12);
    if (!std::getenv("DISPLAY") || !platform::x11::display())
        return fail("no X display");

    std::string home;
    if (!options.userSettings) {
        home = runFolder("oru_script_runner_XXXXXX");
        if (home.empty())
            return fail("no temporary settings folder");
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
    const util::SharedPtr<plugin_common::PluginConstantsStore> constants(new tools::StandaloneConstants);
    auto logFile = std::make_unique<LogFile>(*constants);
    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = FastString("oru-script-runner-" + std::to_string(::getpid()));
    app->setResourceFolder(FastString(options.resources));
    if (!app->startup(true))
        return fail("the application did not start" +
                    (app->startupFailure().empty() ? std::string() : ": " + app->startupFailure()));
    // The build's shaders lie beside the style folder, not in it; without them the editor would
    // turn GPU filtering off.
    if (gpu::renderer())
        gpu::renderer()->addSearchPath(FastString(ORU_BUILD_RESOURCES));
    util::SharedPtr<plugin_common::GlobalConfiguration> settings;
    if (options.userSettings) {
        std::string why;
        settings = personsSettings(*constants, why);
        if (!settings)
            return fail(why);
        loadSettingsLanguage(settings);
    } else {
        // The run's own fresh folder holds no settings: the installed language serves.
        loadSettingsLanguage(util::SharedPtr<plugin_common::Configuration>(new plugin_common::Configuration));
    }
    int result = 1;
    {
        util::SharedPtr<RunnerApplication> application(new RunnerApplication(
            constants, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->closeHandler = [&application] { return application->closeHandler(); };
        app->OnGuiInitialize.emit();
        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        auto controller = application->controller();
        // In the host program's words: which folder, and that it is in use.
        const auto settingsInUse = [&constants] {
            std::string folder = (eos::localAppDataFolder() + constants->productFolder()).toStdString();
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            std::fprintf(
                stderr,
                "oru_script_runner: the settings folder %s is in use by another editor or script run; "
                "the script did not run (without --user-settings each run has its own)\n",
                folder.c_str());
        };
        if (application->exitCode == plugin_common::BaseApplication::ExitOtherInstance &&
            !application->singleInstanceRefusal().empty()) {
            std::fprintf(stderr, "oru_script_runner: %s; the script did not run\n",
                         application->singleInstanceRefusal().c_str());
        } else if (application->exitCode == plugin_common::BaseApplication::ExitOtherInstance) {
            // Said at once: waiting for a preview that this run will never show helps nobody.
            settingsInUse();
        } else if (!window || !controller) {
            std::fprintf(stderr, "oru_script_runner: no editor window\n");
        } else {
            window->setClientSize(math::Vec2i(options.width, options.height), true);
            if (!options.photos.empty()) {
                std::vector<FastString> photos;
                for (const std::string& photo : options.photos)
                    photos.emplace_back(photo);
                application->setImageFiles(photos);
                // A photograph the editor refused has been said on the terminal, maybe already
                // during the opening: there is no preview to wait for.
                const int errorsBefore = application->errors;
                // What the stand-alone start-up does once its window is up: open the first image.
                application->autoSignal().emit();
                pumpUntil(*app, 120, [&] {
                    return controller->imageAvailable.value() || application->errors > errorsBefore;
                });
                if (controller->imageAvailable.value()) {
                    // Held by the call too, which may come after the wait has given up.
                    const auto previewDone = std::make_shared<bool>(false);
                    controller->callWhenPreviewFinished([previewDone] { *previewDone = true; });
                    pumpUntil(*app, 120, [&] { return *previewDone; });
                }
            }
            util::SharedPtr<const plugin_common::scripting::ScriptStatus> status;
            if (application->createScriptExecutor(FastString(options.script))) {
                status = application->scriptExecutor()->status();
                application->scriptExecutor()->start();
                // Ended before it began: the system refused the thread that runs the script, and
                // nothing would ever end the editor's loop.
                const bool refused = status->ended;
                if (refused)
                    std::fprintf(
                        stderr,
                        "oru_script_runner: the script did not run: the system refused the thread that "
                        "runs it; %s\n",
                        thread::processLimitAdvice().c_str());
                // The editor's loop, until the script's QUIT or SAVEANDQUIT ends it.
                while (!refused && app->waitForMessage() && app->processMessages(0)) {
                }
                application->waitForScreenshots();
                const int exitCode = application->exitCode;
                if (exitCode == plugin_common::BaseApplication::ExitOtherInstance)
                    settingsInUse();
                else if (errorStream.screenshotFailures > 0)
                    std::fprintf(stderr,
                                 "oru_script_runner: the script failed (%d screenshots not written)\n",
                                 errorStream.screenshotFailures.load());
                else if (!status->succeeded() || application->errors > 0 || exitCode != plugin_common::BaseApplication::ExitOk)
                    // The exit code said is the process's, not the editor's (whose success is 1).
                    std::fprintf(stderr,
                                 "oru_script_runner: the script failed (%llu lines rejected, %llu commands failed, "
                                 "%d errors, %s, exit code %d)\n",
                                 static_cast<unsigned long long>(status->rejectedLines.load()),
                                 static_cast<unsigned long long>(status->failedCommands.load()), application->errors,
                                 status->ended ? "ended" : "did not end", result);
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
    logFile.reset();
    if (!home.empty())
        std::filesystem::remove_all(home, error);
    return result;
}
