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
#include "platform/gl/Egl.h"
#include "sync/ScratchPad.h"
#include "sync/ThreadId.h"
#include "thread/ClientThreadPool.h"
#include "thread/JobDispatcher.h"
#include "thread/LimitAdvice.h"
#include "thread/Thread.h"
#include "thread/ThreadPool.h"
#include "util/SingletonRegistry.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// Set when a session's end passed its bound with work still running: the services that work may
// reach were kept, and the next start-up finishes their release once it has ended.
bool s_servicesKept = false;

// Work still in flight when a session ends (the requests of an editor just closed, a report being
// written) holds tiles, image memory and the job dispatcher: it ends before any of them goes. This
// thread keeps running the GL jobs that such work may wait for; calls it posts to this thread are
// refused, their receivers being gone. Network requests were cancelled before; the rest gets the
// bound. Answers what still runs once the bound has passed, nothing when all of it ended.
std::vector<std::string> settleWorkInFlight(double boundSeconds)
{
    util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    const bool glThread = dispatcher->isGLThread();
    eos::MainThreadCaller::instance().refuseCalls();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
    for (;;) {
        if (glThread)
            dispatcher->processGLJobs(kGLJobBudgetMilliseconds);
        // GL jobs left on another thread's list can never run; the dispatcher drops them.
        if (thread::waitUntilDefaultThreadPoolQuiet(0.010) && (!glThread || !dispatcher->hasActiveJobs()))
            return {};
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    std::vector<std::string> running;
    int unnamed = 0;
    for (std::string& name : thread::defaultThreadPoolBusyTaskNames()) {
        if (name.empty())
            ++unnamed;
        else
            running.push_back(std::move(name));
    }
    if (unnamed)
        running.push_back(std::to_string(unnamed) + " unnamed pool task(s)");
    if (const std::size_t jobs = glThread ? dispatcher->activeJobCount() : 0)
        running.push_back(std::to_string(jobs) + " job(s) of the job dispatcher");
    return running;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The process-wide services, newest first, once no work can reach them any more.
void releaseServices()
{
    releaseFontManager();
    ORU_LOG(debug::LogDebug, "FontManager released");
    imaging::TileCache::clear();
    ORU_LOG(debug::LogDebug, "TileCache released");
    gpu::TextureStorageCollector::collect();
    ORU_LOG(debug::LogDebug, "Unused storage freed");
    eos::MainThreadCaller::instance().cancelPendingCalls();
    imaging::ImageStorageManager::releaseInstance();
    ORU_LOG(debug::LogDebug, "ImageStorageManager released");
    // Without a renderer (a start-up without one, or a failed platform start) there is nothing to unload.
    if (gpu::renderer()) {
        gpu::unloadRenderer();
        platform::gl::endRendering();
    }
    ORU_LOG(debug::LogDebug, "Renderer released");
    thread::releaseDefaultJobDispatcher();
    ORU_LOG(debug::LogDebug, "DefaultJobDispatcher released");
    // The check's text is kept as it reads.
    // clang-format off
    ORU_ASSERT(!util::SingletonRegistry::getInstance() ->existSingletons());
    // clang-format on
    util::SingletonRegistry::getInstance()->releaseAllSingletons();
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

bool Application::callOnMainThreadAndWait(const util::Function0<void>& call)
{
    return eos::MainThreadCaller::instance().postCallAndWait(call);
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
    _startupFailure.clear();
    // The GUI thread asks for the shortest scheduler slice: woken by a finished tile or a person's
    // input on a busy machine, it runs at once instead of after another program's slice, and so do
    // the threads it starts (the software renderer's). Given back at the shut-down.
    if (_guiSliceBefore == 0) {
        const std::uint64_t before = thread::currentThreadSlice();
        if (before != 0 && thread::setCurrentThreadSlice(thread::kShortSliceNanoseconds))
            _guiSliceBefore = before;
    }
    if (s_servicesKept && !finishKeptRelease())
        return false;
    sync::ScratchPad::instance();
    thread::defaultThreadPool(0, -2);
    {
        // With no thread at all the previews and the saving would wait for ever: refused here,
        // as a start-up that cannot work.
        const util::SharedPtr<thread::ClientThreadPool> pool = thread::ClientThreadPool::instance();
        if (pool->workerCount() + pool->oobWorkerCount() == 0) {
            _startupFailure = pool->refusal() + ": nothing can be computed without a thread; " +
                              thread::processLimitAdvice();
            return false;
        }
    }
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
        // A pool the system refused threads may have all its workers waiting for work only a
        // further thread would do: the GUI thread lends a hand, one task a turn.
        if (thread::helpDefaultThreadPool())
            wakeUp();
        gpu::TextureStorageCollector::collect();
    }));
    _callsPendingConnection = caller.OnCallsPending.connect([this] { wakeUp(); });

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
        if (!ORU_VERIFY(gpu::renderer())) {
            _startupFailure = "no OpenGL renderer could be started";
            return false;
        }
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
    const std::vector<std::string> running = settleWorkInFlight(_workInFlightBound);
    // Nothing that may outlive this session calls back into this object; the idle slot calls into
    // services that are gone from here on.
    _dispatcherConnection.disconnect();
    _idleGLWork = false;
    for (util::Connection& c : _idleConnections)
        c.disconnect();
    _idleConnections.clear();
    if (running.empty()) {
        ORU_LOG(debug::LogDebug, "Work in flight ended");
        // The caller goes with the services, and its wake-up slot with it.
        _callsPendingConnection = util::Connection();
        releaseServices();
    } else {
        // Freed under the work, they would fail it in ways nobody can follow (the pool cannot even
        // be joined): they are kept until it ends, and calls to this thread stay refused.
        ORU_LOG(debug::LogWarning, "Work in flight still running %* s after the session's end: %*; "
                                   "the services it may reach are kept until it ends") %
            _workInFlightBound % joined(running);
        _callsPendingConnection.disconnect();
        s_servicesKept = true;
    }
    afterShutdown();
    if (_guiSliceBefore != 0) {
        thread::setCurrentThreadSlice(_guiSliceBefore);
        _guiSliceBefore = 0;
    }
    ORU_LOG(debug::LogDebug, "Application Shutdown finished");
}

bool Application::finishKeptRelease()
{
    const std::vector<std::string> running = settleWorkInFlight(_workInFlightBound);
    if (!running.empty()) {
        ORU_LOG(debug::LogError,
                "Work of an earlier session is still running: %*; no session starts beside it") %
            joined(running);
        _startupFailure = "work of an earlier session is still running (" + joined(running) + ")";
        return false;
    }
    ORU_LOG(debug::LogInfo, "The work an earlier session left running has ended: its services are released");
    // The platform readies the release as at a shut-down (the renderer's context made current).
    beforeShutdown();
    releaseServices();
    s_servicesKept = false;
    return true;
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

bool callOnMainThreadAndWait(const util::Function0<void>& call)
{
    Application* app = application();
    return app && app->callOnMainThreadAndWait(call);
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
