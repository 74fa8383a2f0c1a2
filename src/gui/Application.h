#pragma once
// The toolkit's single application object: which thread is the GUI thread, the start-up and
// shut-down of the process-wide services, idle work, calls handed to the GUI thread, the set of
// top-level windows, and the platform operations that a platform class implements.

#include "text/FastString.h"
#include "time/Timestamp.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace oru::eos {
class CallHandle;
class Module;
} // namespace oru::eos

namespace oru::gui {

class Window;
class FileOpenDialog;
class ColorDialog;

enum MessageBoxIcon : int
{
    MbIconNone = 0,
    MbIconInformation = 1,
    MbIconQuestion = 2,
    MbIconWarning = 3,
    MbIconError = 4,
};

enum MessageBoxButtons : int
{
    MbOk = 0,
    MbOkCancel = 1,
    MbYesNo = 2,
    MbYesNoCancel = 3,
    MbAbortRetryIgnore = 4,
};

enum MessageBoxAnswer : int
{
    MbAnswerOk = 1,
    MbAnswerCancel = 2,
    MbAnswerYes = 3,
    MbAnswerNo = 4,
    MbAnswerIgnore = 5,
    MbAnswerRetry = 6,
    MbAnswerAbort = 7,
    MbAnswerContinue = 8,
};

class Application
{
public:
    using MessageBoxHook = std::function<int(int icon, int buttons, const text::FastString& caption,
                                             const text::FastString& text, Window* parent)>;
    // The dialog returned belongs to the caller.
    using FileDialogHook = std::function<FileOpenDialog*(Window* parent, const text::FastString& title)>;

    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    util::Signal<> OnGuiInitialize{"OnGuiInitialize"};
    util::Signal<> OnGuiShutdown{"OnGuiShutdown"};
    util::Signal<> OnApplicationBecomesActive{"OnApplicationBecomesActive"};
    util::Signal<> OnIdle{"OnIdle"};
    util::Signal<> OnOpenGLProcessing{"OnOpenGLProcessing"};
    util::Signal<std::vector<text::FastString>> OnFilesOpenRequest;
    util::Signal<> OnPaintFinished{"OnPaintFinished"};

    // Drawing through the software canvas and a generic OpenGL renderer.
    bool safeMode = false;
    text::FastString applicationName;
    text::FastString swapFolder;
    // Assigned by the application layer; the toolkit never calls it.
    std::function<int()> closeHandler;

    // Platform operations and their defaults, in the order of the virtual table.
    virtual Window* createWindow(int flags, Window* parent) = 0;
    virtual bool acquireSingleInstance() = 0;
    virtual bool activateOtherInstance() = 0;
    // The explicit folder when one is set, else "resource".
    virtual text::FastString resourceFolder() const;
    virtual void setResourceFolder(const text::FastString& path);
    virtual int run() = 0;
    virtual void quit(int exitCode) = 0;
    virtual bool restart() = 0;
    // Any thread: makes the GUI thread run its pending work soon.
    virtual void wakeUp() {}
    virtual void processPendingWork() {}
    // For local wait loops (the progress overlay waits in one): one pass over the pending messages
    // and work, false once a quit request was met; and a wait until the next may be there. Without
    // a platform the pass is the pending work and the wait a short sleep.
    virtual bool processMessages();
    virtual void waitMessage();
    virtual util::SharedPtr<eos::CallHandle> callOnMainThread(const util::Function0<void>& call);
    // Runs the call on the GUI thread and rethrows its exception here; false when the GUI thread
    // refused it (the session is ending) and it did not run.
    virtual bool callOnMainThreadAndWait(const util::Function0<void>& call);
    virtual void activateMainWindow() = 0;
    virtual bool isForeground() = 0;
    virtual void extensionHook1() {}
    virtual bool extensionQuery1() { return true; }
    virtual void extensionHook2() {}
    virtual bool extensionQuery2() { return true; }
    virtual void extensionHook3() {}
    virtual bool extensionQuery3() { return true; }
    virtual void beginBlockingOperation() {}
    virtual void endBlockingOperation() {}
    virtual text::FastString extensionText() = 0;
    virtual int messageBox(int icon, int buttons, const text::FastString& caption,
                           const text::FastString& text, Window* parent) = 0;
    // The dialog returned belongs to the caller; null when none can be had.
    virtual FileOpenDialog* fileDialog(Window* parent, const text::FastString& title);
    virtual ColorDialog* createColorDialog(Window* parent) = 0;
    virtual bool openUrl(const text::FastString& url, bool isFile);
    virtual bool ejectDrive(const text::FastString& path) = 0;
    virtual void setKeepDisplayAwake(bool on) = 0;
    virtual util::SharedPtr<eos::Module> module() = 0;
    virtual void beep() = 0;
    virtual void setDesktopWallpaper(const text::FastString& imagePath) = 0;
    virtual std::uintptr_t extensionQuery4() { return 0; }
    virtual void registerWindow(Window* window);
    virtual void unregisterWindow(Window* window);
    virtual bool initializePlatform() = 0;
    virtual void beforeStartup() {}
    virtual void afterStartup() {}
    virtual void beforeShutdown() {}
    virtual void afterShutdown() {}
    virtual FileOpenDialog* createFileDialog(Window* parent, const text::FastString& title) = 0;

    bool isGuiThread() const;
    std::uint32_t guiThreadId() const { return _guiThreadId; }

    // Brings up the process-wide services on the GUI thread; false when no renderer came up, or
    // when work that an earlier session left running still runs.
    bool startup(bool withRenderer);
    // Why the last start-up failed, one line; empty after one that succeeded.
    const std::string& startupFailure() const { return _startupFailure; }
    // Waits for the work still in flight, up to the bound, then releases the services; work that
    // outlives the bound is named in the log and the services it may reach are kept until a later
    // start-up finds it ended.
    void shutdown();
    // Seconds a shut-down waits for work in flight.
    void setWorkInFlightBound(double seconds) { _workInFlightBound = seconds; }
    bool isInitialized() const { return _initialized; }

    void setGLPauseEnabled(bool on) { _glPauseEnabled = on; }
    bool isGLPauseEnabled() const { return _glPauseEnabled; }
    // While enabled, idle passes run no GL jobs for the next two seconds.
    void pauseGLProcessing();
    void resumeGLProcessing();
    bool isGLProcessingPaused() const;

    Window* activeWindow() const { return _activeWindow; }
    const std::set<Window*>& registeredWindows() const { return _registeredWindows; }

    // Message boxes and file dialogs answered without being shown (hooks may be empty).
    void setAutomaticDialogs(bool on, MessageBoxHook messageBoxHook = {}, FileDialogHook fileDialogHook = {});
    bool automaticDialogs() const { return _automaticDialogs; }
    // The answer a platform messageBox gives without showing anything; false when it must show.
    bool automaticMessageBoxAnswer(int icon, int buttons, const text::FastString& caption,
                                   const text::FastString& text, Window* parent, int& answer) const;

protected:
    // Finishes the release that a shut-down left to the work it outlived, once that work ended.
    bool finishKeptRelease();

    time::Timestamp _glPauseDeadline;
    bool _glPauseEnabled = false;
    std::uint32_t _guiThreadId = 0;
    text::FastString _resourceFolder;
    bool _initialized = false;
    Window* _activeWindow = nullptr;
    MessageBoxHook _messageBoxHook;
    FileDialogHook _fileDialogHook;
    bool _automaticDialogs = false;
    util::Connection _dispatcherConnection;
    util::Connection _callsPendingConnection;
    double _workInFlightBound = 10.0;
    std::string _startupFailure;
    // The GUI thread's scheduler slice before the start-up asked for a short one (0: unchanged).
    std::uint64_t _guiSliceBefore = 0;
    std::vector<util::Connection> _idleConnections;
    // The idle slot runs GL jobs and collects GPU storage once the start-up got that far.
    bool _idleGLWork = false;
    std::set<Window*> _registeredWindows;
};

// The application object; null (with an assertion) when none exists.
Application* application();
bool hasApplication();
// Deletes the current application object and installs the given one.
void setApplication(std::unique_ptr<Application> app);
void destroyApplication();
// Installs the platform's application (ApplicationWin32); with one installed already, reports an
// assertion and returns that one.
Application* createDefaultApplication();
bool isGuiThread();
// True before an application exists or on its GUI thread.
bool isGuiThreadOrNoApplication();
void callOnMainThread(const util::Function0<void>& call);
// False when there is no application or the GUI thread refused the call.
bool callOnMainThreadAndWait(const util::Function0<void>& call);
void disableBuggyRendererTest();
bool isBuggyRendererTestEnabled();

} // namespace oru::gui
