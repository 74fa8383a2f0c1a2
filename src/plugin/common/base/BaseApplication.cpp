/*
 * Carries the editor application through its life, from start-up to shutdown. create() builds the
 * object and runs init(), which applies the configured switches and limits, creates the
 * controller, loads fonts and connects to the toolkit; run() then drives the toolkit's loop, and
 * quit() winds it down. Settings come from the shared GlobalConfiguration, with the defaults
 * worked out here. Files from another process pass a filter in filesArrived before they reach the
 * controller, which is also registered as the ApplicationController singleton.
 */
#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/ApplicationAccess.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "debug/LogDispatcher.h"
#include "eos/SystemInformation.h"
#include "filesystem/FSOperations.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/FileOpenDialog.h"
#include "gui/FontManager.h"
#include "gui/Window.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ManagedImageData.h"
#include "imaging/TileCache.h"
#include "math/IntrinsicsSupport.h"
#include "memory/Memory.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/core/SharedConfigFile.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/io/SupportedFileType.h"
#include "plugin/common/sysinfo/SystemInformationReport.h"
#include "text/Utf.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"

#include <algorithm>
#include <sys/stat.h>

#include <cctype>
#include <string>

namespace oru::plugin_common {

using text::FastString;

namespace {

// The 64-bit type makes each product with a 32-bit megabyte count a 64-bit one: 4096 * MiB is
// 4294967296, one more than 32 bits can hold.
constexpr std::uint64_t MiB = 1024 * 1024;
// Area numbers for ImageStorageManager::setMemoryLimit: this one goes with imageStorageLimitCpu,
// the next with imageStorageLimitGpu.
constexpr int CpuArea = 1;
constexpr int GpuArea = 2;

using application_access::guiApplication;
using application_access::Intern;
using application_access::resourceFolder;

// Images another process may hand over: existing regular files of the types the open dialog offers.
bool isSupportedImageFile(const FastString& path)
{
    // stat follows symbolic links, so a link to a regular file passes, while a folder, a pipe or a
    // dangling link does not.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string name = filesystem::fileName(path).toStdString();
    // The last dot counts: "scan.old.TIF" gives "tif" and passes, while "photo" and "photo." are
    // turned down.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 0x7F are where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "jpg" || extension == "jpeg" || extension == "tif" || extension == "tiff";
}

// The file chooser's recent folders live in the configuration, so the next start offers them.
void keepChooserRecentFolders()
{
    // Static, so that the two callbacks can use the names without capturing them, also after this
    // function has returned.
    static const FastString group("Sticky UI States");
    static const FastString key("ChooserRecentFolders");
    gui::FileOpenDialog::RecentFolderStore store;
    // The configuration is looked up on each call instead of being held, so the callback does not
    // keep it alive. Once it is gone, loading gives an empty list and saving does nothing.
    store.load = [] {
        auto configuration = GlobalConfiguration::Instance().lock();
        return configuration ? configuration->getStringArray(group, key, {}) : std::vector<FastString>();
    };
    store.save = [](const std::vector<FastString>& folders) {
        // The file is XML: a name that is no valid UTF-8 or holds control characters stays out.
        std::vector<FastString> kept;
        for (const FastString& f : folders)
            if (text::isValidUtf8(f.c_str()) && std::none_of(f.data(), f.data() + f.length(), [](char c) {
                    // Without the cast, bytes of multi-byte UTF-8 characters would be negative
                    // where char is signed, and a folder with an accented name would be dropped as
                    // holding control characters.
                    return static_cast<unsigned char>(c) < 0x20;
                }))
                kept.push_back(f);
        if (auto configuration = GlobalConfiguration::Instance().lock())
            configuration->setStringArray(group, key, kept, true);
    };
    gui::FileOpenDialog::setRecentFolderStore(store);
}

} // namespace

// Just stores its arguments. The object is not usable until init() has run, so create() is the way
// to obtain one.
BaseApplication::BaseApplication(const util::SharedPtr<PluginConstantsStore>& store, int startMode,
                                 const util::SharedPtr<eos::SystemInformation>& systemInformation)
    : _constantsStore(store), _startMode(startMode), _systemInformation(systemInformation)
{
    ORU_ASSERT(store);
}

BaseApplication::~BaseApplication()
{
    cancelWebServices();
    waitForScreenshots();
    // The connected callbacks capture this, so they are cut before the members they work on are
    // released.
    _guiConnections.clear();
    _inputConnections.clear();
    // The form, the controller, the menu bar and the window are expected to be gone by now. The
    // resets below spell out the order in which whatever is left gets released, instead of leaving
    // it to the order of declaration.
    ORU_ASSERT(!_mainWindowForm);
    ORU_ASSERT(!_applicationController);
    ORU_ASSERT(!_menuBar);
    ORU_ASSERT(!_window);
    _mainWindowForm.reset();
    _systemInformation.reset();
    _filterDebugWindow.reset();
    _helpBubbleDialog.reset();
    _windowMovedConnection = util::Connection();
    _ddeHandler.reset();
    _scriptExecutor.reset();
    _constantsStore.reset();
    _workingColorSpaceManager.reset();
    _window.reset();
    _keyboardLayer.reset();
    _applicationController.reset();
    _fileIOUtilities.reset();
    _menuBar.reset();
}

util::SharedPtr<BaseApplication> BaseApplication::create(const util::SharedPtr<PluginConstantsStore>& store,
                                                         int startMode)
{
    util::SharedPtr<eos::SystemInformation> information(eos::SystemInformation::create());
    util::SharedPtr<BaseApplication> application(new BaseApplication(store, startMode, information));
    // Called after construction, when a shared pointer already holds the object: should init()
    // throw, the destructor still runs and cuts the connections made so far.
    application->init();
    return application;
}

FastString BaseApplication::hostName() const
{
    // The first match wins, in the order Photoshop, Lightroom, stand-alone. A missing store and a
    // store that matches none of them both give "unknown".
    if (!_constantsStore)
        return FastString("unknown");
    if (_constantsStore->isPhotoshopHost())
        return FastString("Photoshop");
    if (_constantsStore->isLightroomHost())
        return FastString("Lightroom");
    if (_constantsStore->isStandalone())
        return FastString("Standalone");
    return FastString("unknown");
}

void BaseApplication::init()
{
    ORU_LOG(debug::LogDebug, "BaseApplication::init()");
    if (_constantsStore)
        ORU_LOG(debug::LogInfo, "Starting %* (%*) Version %* Revision %*, %*%*, built on %*") %
            _constantsStore->productName() % hostName() % _constantsStore->version() %
            _constantsStore->revision() % "64 bit mode" % "" % __DATE__;
    ORU_LOG(debug::LogInfo, "System info:\n%*") % systemInformationReport(SystemInformationQueries::fromSystem(_systemInformation.get()));

    // The configured log level takes effect in this call, so the lines logged above went out under
    // the level in force before it.
    applyInternSwitches();
    keepChooserRecentFolders();

    ORU_LOG(debug::LogTrace, "Initializing the memory settings.");
    initMemorySettings();
    ORU_LOG(debug::LogTrace, "Initializing the file io utilities.");
    initFileIO();
    ORU_LOG(debug::LogTrace, "Initializing the application controller.");
    // The controller has to exist before the toolkit callbacks are connected below, since
    // filesArrived drops its files when there is none.
    createController();
    ORU_LOG(debug::LogTrace, "Loading fonts from resource folder.");
    loadFonts();

    // Without a toolkit application the rest of the set-up still stands, but no callback is
    // connected. The connections go into two lists because quit() cuts the input side early, while
    // the GUI callbacks stay connected until the destructor.
    if (gui::Application* app = guiApplication()) {
        _guiConnections.emplace_back(app->OnGuiInitialize.connect([this] { onGuiInitialize(nullptr); }));
        _guiConnections.emplace_back(app->OnGuiShutdown.connect([this] { onGuiShutdown(); }));
        // Files handed over by another process are taken only by the stand-alone program, whose
        // channel is private to this user; inside a host nobody may name files to be overwritten.
        if (_constantsStore && _constantsStore->isStandalone())
            _inputConnections.emplace_back(app->OnFilesOpenRequest.connect(
                [this](const std::vector<FastString>& files) { filesArrived(files); }));
    }
    ORU_LOG(debug::LogDebug, "BaseApplication::init() end");
}

void BaseApplication::applyInternSwitches()
{
    // Without a configuration the log level, the renderer switches, the GPU choice and the tile
    // sizes all stay as they are.
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    debug::LogDispatcher::instance().setMinimumLevel(
        static_cast<int>(configuration->getUInt(Intern, FastString("LogLevel"), 0)));
    // The default is true, so the test is switched off by an explicit false and not by a missing
    // entry.
    if (!configuration->getBool(Intern, FastString("UseBuggyRendererTest"), true)) {
        ORU_LOG(debug::LogInfo, "Not performing buggy renderer test.");
        gui::disableBuggyRendererTest();
    }
    if (configuration->getBool(Intern, FastString("UseSafeMode"), false)) {
        ORU_LOG(debug::LogInfo, "Running in safe mode using full software rendering.");
        if (gui::Application* app = guiApplication())
            app->safeMode = true;
    }
    // A rasteriser on the processor (no graphics card) runs the CPU filters unless a person chose
    // the GPU: they are several times faster there.
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(
        configuration->getBool(FastString("GPU settings"), FastString("gpu"), !gpu::isSoftwareRenderer()));
    // Done here and not in init(), so the tile sizes and the processor level are set before the
    // memory limits.
    initTileAndSimdSettings();
}

void BaseApplication::loadFonts()
{
    const FastString folder =
        filesystem::join(filesystem::join(resourceFolder(), FastString("plugin_common")), FastString("fonts"));
    // Tells "nothing shipped", which is normal and logged as information, from "shipped but not
    // loaded", which is logged as an error for each file.
    bool shipped = false;
    for (const char* name : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"}) {
        const FastString path = filesystem::join(folder, FastString(name));
        // The faces normally come installed with the system; only copies shipped with the program
        // are offered as private files, and only a shipped copy that fails is an error.
        if (!filesystem::exists(path))
            continue;
        shipped = true;
        // A missing font manager takes the error branch as well, since the file was there to be
        // loaded.
        gui::FontManager* fonts = gui::fontManager();
        if (fonts && fonts->includeFontFile(path))
            ORU_LOG(debug::LogTrace, "Included font file at '%*' ") % path;
        else
            ORU_LOG(debug::LogError, "Could not include font file at '%*'.") % path;
    }
    if (!shipped)
        ORU_LOG(debug::LogInfo, "No font files are shipped in '%*': the interface uses the installed Roboto faces.") %
            folder;
}

int BaseApplication::run()
{
    // A missing toolkit and a failed start-up both answer -1, and shutdown() is not called for
    // either.
    gui::Application* app = guiApplication();
    if (!app || !app->startup(true))
        return -1;
    // The handler captures this, so the application object must outlive the toolkit's loop.
    app->closeHandler = [this] { return closeHandler(); };
    // Kept in a variable so that shutdown() runs after the loop has ended and before the loop's
    // result is returned.
    const int result = app->run();
    app->shutdown();
    return result;
}

void BaseApplication::quit(int exitCode)
{
    // Input is cut first, so no handed-over file can open a document while the program is closing.
    _inputConnections.clear();
    _ddeHandler.reset();
    // Pending GL jobs get a turn before the window is hidden and the loop is told to end. Before
    // the toolkit is initialized this step is skipped.
    if (gui::hasApplication() && gui::application()->isInitialized())
        thread::defaultJobDispatcher()->processGLJobs(20);
    if (_window)
        _window->hide(false);
    if (gui::Application* app = guiApplication())
        app->quit(exitCode);
}

void BaseApplication::filesArrived(const std::vector<FastString>& files)
{
    // The member has the base type, but adding handed-over files needs the derived controller.
    // Before init() has created one the pointer is null and the files are dropped.
    auto controller = util::dynamicPointerCast<BaseApplicationController>(_applicationController);
    if (!controller)
        return;
    std::vector<FastString> accepted;
    // Files are judged one by one, so a bad name does not cost the others: "a.jpg" and "notes.txt"
    // together add "a.jpg" and log a warning for the second.
    for (const FastString& file : files) {
        if (isSupportedImageFile(file))
            accepted.push_back(file);
        else
            ORU_LOG(debug::LogWarning, "Ignoring handed-over file '%*': not an image this program opens") % file;
    }
    if (accepted.empty())
        return;
    // Each file is a new document of its own; a running script decides alone what it shows and
    // saves, so nothing handed over becomes its current image.
    controller->addHandedOverImageFiles(accepted);
    // With a script running, the files are still added to the list, but the selection is left
    // alone.
    if (!_scriptExecutor)
        controller->selectFirstImageIfNone();
}

void BaseApplication::setImageFiles(const std::vector<FastString>& names)
{
    // The names go on as given, without the filter that filesArrived applies.
    if (auto controller = util::dynamicPointerCast<BaseApplicationController>(_applicationController))
        controller->setImageFiles(names);
}

void BaseApplication::initFileIO()
{
    _fileIOUtilities = FileIOUtilities::create(util::SharedPtr<SupportedFileType>(new BaseSupportedFileType));
}

void BaseApplication::createController()
{
    util::SharedPtr<BaseApplicationController> controller(
        new BaseApplicationController(this, util::SharedPtr<BaseFactory>()));
    _applicationController = controller;
    // The singleton slot holds a weak pointer, so _applicationController is what keeps the
    // controller alive here; once its last owner lets go, ApplicationController::instance() gives
    // null.
    ApplicationController::setInstance(_applicationController);
}

util::SharedPtr<Configuration> BaseApplication::openSharedConfigFile(int mode)
{
    return util::SharedPtr<Configuration>(new SharedConfigFile(mode));
}

// Memory, tiles and processor

std::uint64_t BaseApplication::physicalMemoryBytes() const
{
    return memory::totalPhysicalMemory();
}

// Three quarters of the memory, but at least 1024 MB are left to the rest of the system, and half
// the memory when that would leave less than 512. For 16384 MB the limit is 12288; for 2048 MB,
// 1536 would leave just 512, so it becomes 1024; for 1024 MB the subtraction gives 0, so it
// becomes 512.
int BaseApplication::defaultMemoryLimitMB() const
{
    const int total = static_cast<int>(physicalMemoryBytes() >> 20);
    int limit = static_cast<int>(total * 0.75);
    if (total - limit < 1024)
        limit = total - 1024;
    return limit >= 512 ? limit : total / 2;
}

void BaseApplication::initTileAndSimdSettings()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // The default is worked out on each call, but a configured size takes its place. One number
    // serves as both width and height, so the tiles are square.
    const int gpuSize =
        configuration->getInt(Intern, FastString("GPUPreferredTileSize"), gpuPreferredTileSizeDefault());
    const int cpuSize =
        configuration->getInt(Intern, FastString("CPUPreferredTileSize"), cpuPreferredTileSizeDefault());
    ORU_LOG(debug::LogInfo, "Setting GPU preferred tile size to %*") % gpuSize;
    imaging::ImageSource::setGpuTileSize(math::Vec2i(gpuSize, gpuSize));
    ORU_LOG(debug::LogInfo, "Setting CPU preferred tile size to %*") % cpuSize;
    imaging::ImageSource::setCpuTileSize(math::Vec2i(cpuSize, cpuSize));
    filtering::GPUAutoSwitchFilter::setRequiresOpenGL3(true);
    // Out-of-range levels are reported there and change nothing.
    math::IntrinsicsSupport::instance().setLimitLevel(
        configuration->getInt(Intern, FastString("useSimdInstructions"), -1));
}

// The order matters: the physical limit read first is the base for the defaults of the tile cache
// and the processor's image storage. Configuring physicalMemoryLimit alone therefore moves all
// three.
void BaseApplication::initMemorySettings()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // The defaults are signed 32-bit arithmetic; the byte figures are 64-bit so that limits of
    // 4 GiB and more do not wrap.
    const std::uint32_t physicalLimit = configuration->getUInt(
        Intern, FastString("physicalMemoryLimit"), static_cast<std::uint32_t>(defaultMemoryLimitMB()));
    ORU_LOG(debug::LogInfo, "Setting physicalMemoryLimit to %* MB") % physicalLimit;
    imaging::setImageMemoryPhysicalLimit(physicalLimit);

    // The cache stays 512 MB below the physical limit but does not default to less than 512: a
    // limit of 12288 gives 11776, and one of 800 gives 512. The subtraction is signed because a
    // limit of 256 would wrap to a huge number in unsigned arithmetic, where here it gives -256
    // and then 512.
    const std::uint32_t tileCacheSize = configuration->getUInt(
        Intern, FastString("tileCacheSize"),
        static_cast<std::uint32_t>(std::max(static_cast<int>(physicalLimit) - 512, 512)));
    ORU_LOG(debug::LogInfo, "Setting tileCacheSize to %* MB") % tileCacheSize;
    imaging::TileCache::setLimit(tileCacheSize * MiB);

    const std::uint32_t cpuLimit = configuration->getUInt(Intern, FastString("imageStorageLimitCpu"), physicalLimit);
    ORU_LOG(debug::LogInfo, "Setting imageStorageLimitCpu to %* MB") % cpuLimit;
    // The GUI start-up may have registered the area with its default already: the setting replaces it.
    imaging::ImageStorageManager::instance()->setMemoryLimit(CpuArea, cpuLimit * MiB);
}

void BaseApplication::initGpuMemoryLimit(std::uint64_t adapterMemoryBytes)
{
    // Keeps 64 MB of the adapter's memory free, with a floor of 128: 8 GiB gives 8128 MB. The
    // signed type lets an unknown size of 0 become -64 and so reach the floor instead of wrapping.
    std::uint32_t gpuLimit =
        static_cast<std::uint32_t>(std::max(static_cast<int>(adapterMemoryBytes >> 20) - 64, 128));
    // Unlike initMemorySettings, this goes on without a configuration and applies the computed
    // limit.
    if (auto configuration = GlobalConfiguration::Instance().lock())
        gpuLimit = configuration->getUInt(Intern, FastString("imageStorageLimitGpu"), gpuLimit);
    ORU_LOG(debug::LogInfo, "Setting imageStorageLimitGpu to %* MB") % gpuLimit;
    imaging::ImageStorageManager::instance()->setMemoryLimit(GpuArea, gpuLimit * MiB);
}

std::uint64_t BaseApplication::adapterMemoryBytes() const
{
    // Without system information the answer is 0, which initGpuMemoryLimit turns into its floor of
    // 128 MB.
    return _systemInformation ? _systemInformation->activeGpu().videoMemory : 0;
}

} // namespace oru::plugin_common
