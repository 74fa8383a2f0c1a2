#include "gui/Application.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "exception/Exception.h"
#include "filesystem/FSLocker.h"
#include "filesystem/FSOperations.h"
#include "gpu/Renderer.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gui/Clock.h"
#include "gui/FontManager.h"
#include "gui/OpenUrl.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ManagedImageData.h"
#include "imaging/TileCache.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"
#include "sync/ScratchPad.h"
#include "sync/ThreadId.h"
#include "util/SingletonRegistry.h"

#include <chrono>
#include <thread>

namespace oru::gui {

namespace {

std::unique_ptr<Application>& appSlot()
{
    static std::unique_ptr<Application> s_app;
    return s_app;
}

constexpr std::uint64_t kGpuMemoryLimit = 536870912;  // 512 MiB
constexpr std::uint64_t kCpuMemoryLimit = 1073741824; // 1 GiB
constexpr std::int32_t kGLJobBudgetMilliseconds = 20;
constexpr std::int64_t kGLPauseMilliseconds = 2 * 1000;

// Work still in flight when a session ends (the requests of an editor just closed, a report being
// written) holds tiles, image memory and the job dispatcher: it ends before any of them goes. This
// thread keeps running the GL jobs that such work may wait for; calls it posts to this thread are
// refused, their receivers being gone. Nothing is cut short: every pool task runs to its end.
void settleWorkInFlight()
{
    util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    const bool glThread = dispatcher->isGLThread();
    eos::MainThreadCaller& caller = eos::MainThreadCaller::instance();
    for (;;) {
        caller.cancelPendingCalls();
        if (glThread)
            dispatcher->processGLJobs(kGLJobBudgetMilliseconds);
        // GL jobs left on another thread's list can never run; the dispatcher drops them.
        if (thread::waitUntilDefaultThreadPoolQuiet(0.010) && (!glThread || !dispatcher->hasActiveJobs()))
            break;
    }
}

} // namespace

Window::~Window() = default;

void Window::maximize()
{
    setWindowState(WindowMaximized, 0);
}

void Window::setGeometry(const math::Recti& rect)
{
    setPosition(rect.mins);
    setSize(math::Vec2i(rect.width(), rect.height()), true);
}

Application::Application() : _guiThreadId(sync::currentThreadId()) {}

Application::~Application() = default;

bool Application::isGuiThread() const
{
    // Asked many times a frame: the id is a system call, and it never changes for a thread.
    thread_local const std::uint32_t s_self = sync::currentThreadId();
    return s_self == _guiThreadId;
}

text::FastString Application::resourceFolder() const
{
    return _resourceFolder.empty() ? text::FastString("resource") : _resourceFolder;
}

void Application::setResourceFolder(const text::FastString& path)
{
    _resourceFolder = path;
}

util::SharedPtr<eos::CallHandle> Application::callOnMainThread(const util::Function0<void>& call)
{
    return eos::MainThreadCaller::instance().postCall(call);
}

void Application::callOnMainThreadAndWait(const util::Function0<void>& call)
{
    eos::MainThreadCaller::instance().postCallAndWait(call);
}

FileOpenDialog* Application::fileDialog(Window* parent, const text::FastString& title)
{
    if (!_automaticDialogs)
        return createFileDialog(parent, title);
    if (_fileDialogHook)
        return _fileDialogHook(parent, title);
    ORU_ASSERT(false);
    return nullptr;
}

bool Application::openUrl(const text::FastString& url, bool isFile)
{
    return gui::openUrl(url, isFile);
}

void Application::registerWindow(Window* window)
{
    ORU_ASSERT(_registeredWindows.find(window) == _registeredWindows.end());
    _registeredWindows.insert(window);
    if (!_activeWindow && window && window->usesGpu())
        _activeWindow = window;
}

void Application::unregisterWindow(Window* window)
{
    ORU_ASSERT(_registeredWindows.find(window) != _registeredWindows.end());
    _registeredWindows.erase(window);
    if (_activeWindow == window) {
        _activeWindow = nullptr;
        for (Window* w : _registeredWindows)
            if (w && w->usesGpu()) {
                _activeWindow = w;
                break;
            }
    }
}

void Application::pauseGLProcessing()
{
    ORU_ASSERT(isGuiThread());
    if (_glPauseEnabled)
        _glPauseDeadline = time::Timestamp(clock().milliseconds() + kGLPauseMilliseconds);
}

void Application::resumeGLProcessing()
{
    _glPauseDeadline = time::Timestamp(0);
    wakeUp();
}

bool Application::isGLProcessingPaused() const
{
    return _glPauseEnabled && clock().milliseconds() < _glPauseDeadline.value();
}

void Application::setAutomaticDialogs(bool on, MessageBoxHook messageBoxHook, FileDialogHook fileDialogHook)
{
    _automaticDialogs = on;
    _messageBoxHook = std::move(messageBoxHook);
    _fileDialogHook = std::move(fileDialogHook);
}

bool Application::automaticMessageBoxAnswer(int icon, int buttons, const text::FastString& caption,
                                            const text::FastString& text, Window* parent, int& answer) const
{
    if (!_automaticDialogs)
        return false;
    if (_messageBoxHook) {
        answer = _messageBoxHook(icon, buttons, caption, text, parent);
        return true;
    }
    switch (buttons) {
    case MbOk:
    case MbOkCancel:
        answer = MbAnswerOk;
        break;
    case MbYesNo:
    case MbYesNoCancel:
        answer = MbAnswerYes;
        break;
    case MbAbortRetryIgnore:
        ORU_ASSERT(false);
        answer = MbAnswerAbort;
        break;
    default:
        ORU_ASSERT(false);
        answer = MbAnswerOk;
        break;
    }
    return true;
}

bool Application::startup(bool withRenderer)
{
    beforeStartup();
    sync::ScratchPad::instance();
    thread::defaultThreadPool(0, -2);
    thread::defaultJobDispatcher();
    eos::MainThreadCaller& caller = eos::MainThreadCaller::instance();

    // A start-up after an earlier shut-down finds its idle slots gone, so they never run twice.
    for (util::Connection& c : _idleConnections)
        c.disconnect();
    _idleConnections.clear();
    // One slot runs the idle steps in their fixed order (posted calls, GL jobs, GPU storage
    // collection) whatever order the signal calls its slots in; the later steps join at the end of
    // the start-up.
    _idleGLWork = false;
    _idleConnections.push_back(OnIdle.connect([this] {
        eos::MainThreadCaller::instance().processPendingCalls();
        if (!_idleGLWork)
            return;
        if (!isGLProcessingPaused())
            thread::defaultJobDispatcher()->processGLJobs(kGLJobBudgetMilliseconds);
        gpu::TextureStorageCollector::collect();
    }));
    caller.OnCallsPending.connect([this] { wakeUp(); });

    imaging::ImageStorageManager* storageManager = imaging::ImageStorageManager::instance();
    if (!swapFolder.empty()) {
        try {
            filesystem::createDirectories(swapFolder);
            imaging::setImageMemorySwapFolder(swapFolder);
        } catch (const Exception& e) {
            ORU_LOG(debug::LogCritical,
                    "Swap directory '%*' couldn't be created: %*. ImageMemoryManager is using "
                    "default Swap directory.") %
                swapFolder % e.what();
        }
    }
    if (!storageManager->hasMemoryArea(imaging::ImageStorageManager::GpuMemory))
        storageManager->registerMemoryArea(imaging::ImageStorageManager::GpuMemory, kGpuMemoryLimit);
    if (!storageManager->hasMemoryArea(imaging::ImageStorageManager::CpuMemory))
        storageManager->registerMemoryArea(imaging::ImageStorageManager::CpuMemory, kCpuMemoryLimit);

    if (withRenderer) {
        initializePlatform();
        if (!ORU_VERIFY(gpu::renderer()))
            return false;
        // An unknown resource folder adds no search path: shaders never come from wherever the
        // process happened to start.
        const text::FastString resources = resourceFolder();
        if (!resources.empty())
            gpu::renderer()->addSearchPath(resources);
    }

    _idleGLWork = true;
    // A second start-up replaces the first one's connection; the first start-up has none.
    if (_dispatcherConnection.connected())
        _dispatcherConnection.disconnect();
    _dispatcherConnection = thread::defaultJobDispatcher()->onGLJobsPending.connect([this] { wakeUp(); });
    thread::defaultJobDispatcher()->setGLThread();
    _initialized = true;
    afterStartup();
    imaging::freezeRestoreSources();
    return true;
}

void Application::shutdown()
{
    beforeShutdown();
    _initialized = false;
    settleWorkInFlight();
    ORU_LOG(debug::LogDebug, "Work in flight ended");
    releaseFontManager();
    ORU_LOG(debug::LogDebug, "FontManager released");
    imaging::TileCache::clear();
    ORU_LOG(debug::LogDebug, "TileCache released");
    gpu::TextureStorageCollector::collect();
    ORU_LOG(debug::LogDebug, "Unused storage freed");
    eos::MainThreadCaller::instance().cancelPendingCalls();
    imaging::ImageStorageManager::releaseInstance();
    ORU_LOG(debug::LogDebug, "ImageStorageManager released");
    _dispatcherConnection.disconnect();
    // Without a renderer (a start-up without one, or a failed platform start) there is nothing to unload.
    if (gpu::renderer())
        gpu::unloadRenderer();
    ORU_LOG(debug::LogDebug, "Renderer released");
    thread::releaseDefaultJobDispatcher();
    ORU_LOG(debug::LogDebug, "DefaultJobDispatcher released");
    // The check's text is kept as it reads.
    // clang-format off
    ORU_ASSERT(!util::SingletonRegistry::getInstance() ->existSingletons());
    // clang-format on
    util::SingletonRegistry::getInstance()->releaseAllSingletons();
    // The idle slot calls into services that are gone from here on.
    _idleGLWork = false;
    for (util::Connection& c : _idleConnections)
        c.disconnect();
    _idleConnections.clear();
    eos::MainThreadCaller::destroyInstance();
    // Pool jobs still running (a screenshot being written, a report) may hold images: they end
    // before the image memory goes.
    thread::releaseDefaultThreadPool();
    imaging::releaseImageMemory();
    imaging::unfreezeRestoreSources();
    imaging::releaseImageFormatRegistry();
    filesystem::FSLocker::reset();
    i18n::release();
    thread::releaseDefaultJobDispatcher();
    thread::releaseDefaultThreadPool();
    sync::ScratchPad::destroyInstance();
    afterShutdown();
    ORU_LOG(debug::LogDebug, "Application Shutdown finished");
}

Application* application()
{
    Application* s_app = appSlot().get();
    ORU_ASSERT(s_app);
    return s_app;
}

bool hasApplication()
{
    return appSlot() != nullptr;
}

void setApplication(std::unique_ptr<Application> app)
{
    appSlot() = std::move(app);
}

void destroyApplication()
{
    appSlot().reset();
}

bool isGuiThread()
{
    Application* app = application();
    return app && app->isGuiThread();
}

bool isGuiThreadOrNoApplication()
{
    Application* app = appSlot().get();
    return !app || app->isGuiThread();
}

void callOnMainThread(const util::Function0<void>& call)
{
    if (Application* app = application())
        app->callOnMainThread(call);
}

void callOnMainThreadAndWait(const util::Function0<void>& call)
{
    if (Application* app = application())
        app->callOnMainThreadAndWait(call);
}

void disableBuggyRendererTest()
{
    gpu::Renderer::disableBuggyRendererTest();
}

bool isBuggyRendererTestEnabled()
{
    return gpu::Renderer::isBuggyRendererTestEnabled();
}

bool Application::processMessages()
{
    processPendingWork();
    return true;
}

void Application::waitMessage()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace oru::gui
