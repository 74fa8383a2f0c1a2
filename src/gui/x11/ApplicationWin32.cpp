/*
 * Runs the GUI's message loop on X11 and ties it to the single-instance check, the menu shortcuts,
 * the dialogs and the renderer. run alternates waitForMessage, which may block, with
 * processMessages, which empties the queue and offers each key to a drawn list, the menu bar and
 * the shortcuts on its way to the widget. Pointer moves are parked per window until another
 * message for that window is handled or the queue is empty; idle work follows. The instance lock
 * and socket are taken in acquireSingleInstance and given up in afterShutdown.
 */
#include "gui/x11/ApplicationWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "eos/NativeMessageWindow.h"
#include "eos/PlatformQueries.h"
#include "filesystem/FSOperations.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gui/x11/ColorDialogWin.h"
#include "gui/x11/FileOpenDialogWin.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/MessageBoxX11.h"
#include "gui/x11/WindowWin32.h"
#include "gui/x11/XInputDelivery.h"
#include "imaging/GdiImageStorage.h"
#include "platform/x11/InstanceChannel.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <cstring>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// A bare pointer that owns nothing: it has to be changed through setMainWindow before the window
// dies, because instance messages, shortcuts and the focus test all dereference it.
WindowWin32* s_mainWindow = nullptr;

// The name of the single-instance mutex, before the application name.
constexpr const char* kInstancePrefix = "{7CC1CEBF-BC73-4e05-BA83-D6A5DAE445D8}";

// Gives null for a null pointer and also for a window of another class.
WindowWin32* asWindowWin32(Window* w)
{
    return dynamic_cast<WindowWin32*>(w);
}

} // namespace

MessageBoxBackend::~MessageBoxBackend() = default;

Application* createDefaultApplication()
{
    // An application that is already set is kept and returned; replacing it would destroy an
    // object that others may still point to.
    if (hasApplication()) {
        ORU_ASSERT(!hasApplication());
        return application();
    }
    setApplication(std::make_unique<ApplicationWin32>());
    return application();
}

ApplicationWin32::ApplicationWin32() = default;

ApplicationWin32::~ApplicationWin32()
{
    destroyUniqueWindow();
    if (_nativeMessageWatch)
        pw::removeWatch(_nativeMessageWatch);
    _module.reset();
}

WindowWin32* ApplicationWin32::mainWindow()
{
    return s_mainWindow;
}

void ApplicationWin32::setMainWindow(WindowWin32* window)
{
    s_mainWindow = window;
}

Window* ApplicationWin32::createWindow(int flags, Window* parent)
{
    ORU_ASSERT(_initialized);
    ORU_ASSERT(!parent || dynamic_cast<WindowWin32*>(parent));
    return new WindowWin32(this, flags, asWindowWin32(parent));
}

std::string ApplicationWin32::instanceLockPath() const
{
    return eos::uniqueAppMarkerPath(text::FastString(kInstancePrefix) + applicationName);
}

std::string ApplicationWin32::instanceSocketPath() const
{
    std::string path = instanceLockPath();
    // A path such as "/tmp/a.lock" becomes "/tmp/a.sock", so lock and socket lie side by side
    // under one name. A path without that ending comes back unchanged.
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".lock") == 0)
        path.replace(path.size() - 5, 5, ".sock");
    return path;
}

bool ApplicationWin32::createUniqueWindow()
{
    if (_uniqueWindow && _uniqueWindow->isListening())
        return true;
    auto server = std::make_unique<pw::InstanceServer>();
    if (!server->listen(instanceSocketPath(), [this](std::uint32_t tag, const std::string& text) {
            return handleInstanceMessage(tag, text);
        }))
        return false;
    // Both callbacks hold the bare server pointer. Moving the unique_ptr below leaves the object
    // where it is, so the pointer stays good until destroyUniqueWindow resets it.
    _uniqueWatch = pw::addWatch(server->fd(), [s = server.get()] { s->serveOne(); });
    // Messages are read off this thread; their handler runs here once they have arrived whole.
    _uniqueReadyWatch = pw::addWatch(server->readyFd(), [s = server.get()] { s->deliverReady(); });
    _uniqueWindow = std::move(server);
    return true;
}

void ApplicationWin32::destroyUniqueWindow()
{
    // The watches go before the server: a callback that fired after the reset would use a
    // destroyed object.
    if (_uniqueWatch)
        pw::removeWatch(_uniqueWatch);
    if (_uniqueReadyWatch)
        pw::removeWatch(_uniqueReadyWatch);
    // With the ids at zero a second call does nothing, which matters because afterShutdown and the
    // destructor both come here.
    _uniqueWatch = 0;
    _uniqueReadyWatch = 0;
    _uniqueWindow.reset();
}

std::int32_t ApplicationWin32::handleInstanceMessage(std::uint32_t tag, const std::string& text)
{
    WindowWin32* target = s_mainWindow;
    switch (tag) {
    case HandOverFiles: {
        if (!target)
            return 0;
        // The block only points into text, and its size leaves out the terminating zero. The
        // receiver must copy what it wants to keep before it returns.
        pw::CopyData data;
        data.dwData = tag;
        data.cbData = std::uint32_t(text.size());
        data.lpData = text.data();
        // A minimized window is restored first, so that the activation and the files reach a
        // window the user can see.
        if (target->isNotMinimized() == false)
            target->setWindowState(WindowNormal, 0);
        target->activate();
        return std::int32_t(pw::sendMessage(target->handle(), pw::WM_COPYDATA, 0, std::intptr_t(&data)));
    }
    case HandOverActivate:
        // The enumeration's answer of the platform: 0 when a window was brought forward.
        if (!target || !target->isVisible())
            return 1;
        target->activate();
        return 0;
    default:
        // Unknown tags are not ours to act on.
        return 0;
    }
}

bool ApplicationWin32::acquireSingleInstance()
{
    if (_uniqueWindow && _uniqueWindow->isListening())
        return true;
    // The lock is taken before the socket is probed. In the other order two programs starting
    // together could both find the socket silent and both go on to listen.
    if (!_instanceLock)
        _instanceLock = std::make_unique<pw::InstanceLock>();
    if (!_instanceLock->lock(instanceLockPath()))
        return false;
    // Holding the lock is not enough: an instance that answers on the socket also makes the call
    // fail.
    if (pw::instanceListening(instanceSocketPath()))
        return false;
    return createUniqueWindow();
}

bool ApplicationWin32::activateOtherInstance()
{
    std::int32_t answer = 0;
    if (!pw::sendToInstance(instanceSocketPath(), HandOverActivate, std::string(), answer))
        return false;
    return answer != 0;
}

std::intptr_t ApplicationWin32::sendFilesToOtherInstance(const text::FastString& text)
{
    std::int32_t answer = 0;
    // Zero stands for a failed transfer as well as for a receiver without a main window, so the
    // caller can't tell the two apart.
    if (!pw::sendToInstance(instanceSocketPath(), HandOverFiles, text.toStdString(), answer))
        return 0;
    return answer;
}

text::FastString ApplicationWin32::resourceFolder() const
{
    // A folder that was set explicitly wins and is returned without the check for an absolute path
    // below.
    if (!_resourceFolder.empty())
        return _resourceFolder;
    // The casts are needed because module() creates its object on first use and so isn't const. A
    // program folder "/opt/app" leads to "/opt/app/resource".
    const text::FastString folder = const_cast<ApplicationWin32*>(this)->module()
                                        ? const_cast<ApplicationWin32*>(this)->module()->folder()
                                        : text::FastString();
    // Never a folder relative to wherever the process was started from.
    if (folder.empty() || folder.c_str()[0] != '/') {
        ORU_LOG(debug::LogError,
                "The resource folder is unknown: the program's folder '%*' is not absolute") %
            folder;
        return text::FastString();
    }
    return filesystem::join(folder, "resource");
}

int ApplicationWin32::run()
{
    ORU_ASSERT(_initialized);
    OnGuiInitialize.emit();
    // Both halves can end the loop: a failed wait, or WM_QUIT taken from the queue, for which
    // processMessages returns false.
    while (waitForMessage() && processMessages(0)) {
    }
    // The entries hold bare menu item pointers, so they are dropped before the shutdown handlers
    // get a chance to destroy the menus.
    _accelerators.clear();
    OnGuiShutdown.emit();
    return 0;
}

void ApplicationWin32::quit(int exitCode)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    pw::postQuitMessage(exitCode);
}

bool ApplicationWin32::restart()
{
    ORU_LOG(debug::LogWarning, "Restarting the program is not supported");
    return false;
}

void ApplicationWin32::wakeUp()
{
    std::lock_guard<std::mutex> lock(_wakeLock);
    // Many calls collapse into one message: until processPendingWork clears the flag, further
    // requests are covered by the one already posted.
    if (_wakeUpPending)
        return;
    pw::postThreadMessage(pw::WM_USER, 0, 0);
    _wakeUpPending = true;
}

bool ApplicationWin32::isWakeUpPending() const
{
    std::lock_guard<std::mutex> lock(_wakeLock);
    return _wakeUpPending;
}

void ApplicationWin32::processPendingWork()
{
    {
        // The flag is cleared before the idle handlers run, so a wakeUp made by one of them posts
        // a fresh message and gets its own pass. The lock ends with this block because wakeUp
        // takes the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(_wakeLock);
        _wakeUpPending = false;
    }
    // Filled by makeContextCurrent and held across the idle handlers, then released explicitly
    // once they are done.
    util::SharedPtr<void> guard;
    if (_activeWindow)
        _activeWindow->makeContextCurrent(guard);
    OnIdle.emit();
    guard.reset();
}

void ApplicationWin32::dispatchPendingMouseMoves()
{
    while (!_pendingMouseMoves.empty()) {
        // The move is copied and erased before delivery, since a handler may run a nested message
        // loop that changes the map and would invalidate the iterator. The outer loop therefore
        // starts again from begin() each time.
        const auto first = _pendingMouseMoves.begin();
        const Hwnd hwnd = first->first;
        const ViewportInput move = first->second;
        _pendingMouseMoves.erase(first);
        deliverInput(hwnd, move);
    }
}

void ApplicationWin32::dispatchPendingMouseMove(Hwnd hwnd)
{
    auto it = _pendingMouseMoves.find(hwnd);
    if (it == _pendingMouseMoves.end())
        return;
    // Copied and erased first for the same reason as above; it also keeps a nested loop from
    // delivering this move a second time.
    const ViewportInput move = it->second;
    _pendingMouseMoves.erase(it);
    deliverInput(hwnd, move);
}

// Returns true once the queue is empty and false on WM_QUIT. A nonzero modal marks a nested loop
// run for a dialog.
bool ApplicationWin32::processMessages(Hwnd modal)
{
    pw::Message msg;
    for (;;) {
        if (!pw::peekMessage(msg, true)) {
            // Parked moves are delivered before the idle work, so the idle handlers already see
            // the effect of the latest pointer position.
            dispatchPendingMouseMoves();
            processPendingWork();
            return true;
        }
        if (msg.message == pw::WM_QUIT) {
            // The nested loop has consumed the quit message, so it is posted again; without that
            // the outer loop would keep running.
            if (modal)
                pw::postQuitMessage(0);
            return false;
        }
        if (!msg.xEvent()) {
            // A move held back for coalescing happened before this message.
            dispatchPendingMouseMove(msg.hwnd);
            pw::dispatchMessage(msg);
            continue;
        }
        // X input: translated here, once.
        const ViewportInput in = translateXInput(msg);
        if (in.kind == ViewportInput::NoInput)
            continue;
        if (in.kind == ViewportInput::MouseMove) {
            // A newer move overwrites the parked one: positions 10, 11 and 12 in a row deliver
            // only 12. Each window has its own slot, so windows don't swallow each other's moves.
            _pendingMouseMoves[msg.hwnd] = in;
            continue;
        }
        // A button release must not overtake the pointer's last position.
        dispatchPendingMouseMove(msg.hwnd);
        const bool key = in.kind == ViewportInput::KeyDown || in.kind == ViewportInput::KeyUp;
        // Keys are redirected to the window that inputWindow names, while pointer input stays with
        // the window it happened in.
        const Hwnd target = key ? inputWindow(msg) : msg.hwnd;
        // A drawn list open in the window has the keyboard: neither the menu bar nor a shortcut
        // gets a key before it.
        const GenericViewportWin32* vp = key ? GenericViewportWin32::fromWindow(target) : nullptr;
        const bool toList = vp && vp->keyBelongsToMenu(in.key.key, in.kind == ViewportInput::KeyDown);
        // Alt, F10 and the arrows belong to a window's menu bar while it has the keyboard.
        if (key && !toList && MenuBarX11::filterKey(target, in))
            continue;
        // A shortcut reaches both its menu command and the widget that has the focus.
        if (in.kind == ViewportInput::KeyDown && s_mainWindow && !toList)
            translateAccelerator(in);
        deliverInput(target, in);
        // Idle work runs after every key press rather than only when the queue is empty, so under
        // fast typing or key repeat the next key meets the finished result of the last.
        if (in.kind == ViewportInput::KeyDown)
            processPendingWork();
    }
}

bool ApplicationWin32::waitForMessage()
{
    // A wake-up not yet served means work is waiting, so the loop goes on to processMessages
    // without blocking.
    if (isWakeUpPending())
        return true;
    // The main-thread caller's own window serves the calls posted before anything was connected.
    const int fd = eos::NativeMessageWindow::wakeFd();
    // The descriptor may appear or change while the program runs, so it is compared on every wait
    // and the watch is remade only on a difference. A negative descriptor leaves no watch,
    // recorded as id 0.
    if (fd != _nativeMessageFd) {
        if (_nativeMessageWatch)
            pw::removeWatch(_nativeMessageWatch);
        _nativeMessageWatch =
            fd >= 0 ? pw::addWatch(fd, [] { eos::NativeMessageWindow::dispatchPending(); }) : 0;
        _nativeMessageFd = fd;
    }
    return pw::waitMessage();
}

bool ApplicationWin32::hasQueuedMessages()
{
    pw::Message msg;
    // The false argument leaves the message in the queue, so asking doesn't consume anything
    // processMessages has yet to handle.
    return pw::peekMessage(msg, false);
}

// Takes a snapshot: shortcuts added or removed later have no effect here until this runs again,
// and an entry must not outlive its menu item.
void ApplicationWin32::rebuildAcceleratorTable()
{
    _accelerators.clear();
    // For example 0x4100000028 splits into modifiers 0x28, which is Ctrl 0x08 plus Shift 0x20, and
    // key 0x41.
    for (const MenuShortcut& entry : MenuWin32::shortcutTable())
        _accelerators.push_back(Accelerator{std::uint32_t(entry.shortcut & 0x38),
                                            std::int32_t(entry.shortcut >> 32), entry.item});
}

bool ApplicationWin32::translateAccelerator(const ViewportInput& in)
{
    if (in.kind != ViewportInput::KeyDown || _accelerators.empty() || !s_mainWindow)
        return false;
    // Nothing reaches the main window's commands while a modal window keeps it disabled.
    if (!pw::isWindowEnabled(s_mainWindow->handle()))
        return false;
    // Bits outside Ctrl, Alt and Shift are masked off, but those three must match exactly: with
    // Ctrl and Shift down the value is 0x28, so an entry for Ctrl alone, 0x08, doesn't fire. The
    // first match decides, even if menuCommand returns false.
    const std::uint32_t modifiers = in.key.modifiers & 0x38;
    for (const Accelerator& a : _accelerators)
        if (a.key == in.virtualKey && a.modifiers == modifiers)
            return s_mainWindow->menuCommand(a.item);
    return false;
}

void ApplicationWin32::activateMainWindow()
{
    if (s_mainWindow)
        s_mainWindow->activate();
}

bool ApplicationWin32::isForeground()
{
    pw::Display* d = pw::display();
    if (!s_mainWindow || !d)
        return false;
    ::Window focus = 0;
    int revert = 0;
    // The X server is asked on each call instead of tracking focus events, so the answer costs a
    // round trip.
    XGetInputFocus(d, &focus, &revert);
    if (focus == s_mainWindow->handle())
        return true;
    // The focus usually sits in the viewport's child window.
    auto* vp = s_mainWindow->viewportWin32();
    return vp && focus == vp->childWindow();
}

int ApplicationWin32::messageBox(int icon, int buttons, const text::FastString& caption,
                                 const text::FastString& text, Window* parent)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    int answer = 0;
    // An automatic answer ends the call before any backend is created, so no box appears.
    if (automaticMessageBoxAnswer(icon, buttons, caption, text, parent, answer))
        return answer;
    // The X11 box is only the default: a backend set earlier is used instead, and setting null
    // brings the default back at the next call.
    if (!_messageBoxBackend)
        _messageBoxBackend = std::make_unique<MessageBoxX11>(this);
    answer = _messageBoxBackend->show(icon, buttons, caption, text, parent);
    // Where the assertion lets execution continue, an answer outside the known range counts as
    // Cancel, so callers only have to handle defined answers.
    if (answer < MbAnswerOk || answer > MbAnswerContinue) {
        ORU_ASSERT(false);
        return MbAnswerCancel;
    }
    return answer;
}

void ApplicationWin32::setMessageBoxBackend(std::unique_ptr<MessageBoxBackend> backend)
{
    _messageBoxBackend = std::move(backend);
}

ColorDialog* ApplicationWin32::createColorDialog(Window* parent)
{
    ORU_ASSERT(!parent || dynamic_cast<WindowWin32*>(parent));
    return new ColorDialogWin(asWindowWin32(parent));
}

FileOpenDialog* ApplicationWin32::createFileDialog(Window* parent, const text::FastString& title)
{
    ORU_ASSERT(!parent || dynamic_cast<WindowWin32*>(parent));
    auto* dialog = new FileOpenDialogWin(asWindowWin32(parent));
    dialog->setTitle(title);
    return dialog;
}

bool ApplicationWin32::ejectDrive(const text::FastString&)
{
    return false;
}

void ApplicationWin32::setKeepDisplayAwake(bool on)
{
    pw::Display* d = pw::display();
    if (!d)
        return;
    if (on) {
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
        // Saved only on the first of several "on" calls. With a timeout of 600 the first call
        // stores 600 and sets 0; saving again would store that 0 and lose the user's setting.
        if (!_screenSaverSaved) {
            _savedScreenSaver[0] = timeout;
            _savedScreenSaver[1] = interval;
            _savedScreenSaver[2] = blanking;
            _savedScreenSaver[3] = exposures;
            _screenSaverSaved = true;
        }
        // A timeout of 0 turns the screen saver off; the other three values are passed back as
        // they were read.
        XSetScreenSaver(d, 0, interval, blanking, exposures);
    } else if (_screenSaverSaved) {
        XSetScreenSaver(d, _savedScreenSaver[0], _savedScreenSaver[1], _savedScreenSaver[2],
                        _savedScreenSaver[3]);
        _screenSaverSaved = false;
    }
    // Xlib buffers requests, so without the flush the change could wait until some later call
    // sends it.
    XFlush(d);
}

util::SharedPtr<eos::Module> ApplicationWin32::module()
{
    // Created on first use, so a module given to setModule before that is used in its place;
    // setting null leads to a new default at the next call.
    if (!_module)
        _module = util::SharedPtr<eos::Module>(new eos::ModuleLinux());
    return _module;
}

void ApplicationWin32::setModule(const util::SharedPtr<eos::Module>& module)
{
    _module = module;
}

void ApplicationWin32::beep()
{
    if (pw::Display* d = pw::display()) {
        // A percentage of 0 rings at the keyboard's base volume; it doesn't mean silence.
        XBell(d, 0);
        XFlush(d);
    }
}

void ApplicationWin32::registerWindow(Window* window)
{
    if (window && window->usesGpu())
        if (auto r = gpu::renderer())
            r->releaseContext();
    Application::registerWindow(window);
}

void ApplicationWin32::unregisterWindow(Window* window)
{
    if (window && window->usesGpu()) {
        bool otherGpuWindow = false;
        for (Window* w : _registeredWindows)
            if (w != window && w && w->usesGpu())
                otherGpuWindow = true;
        if (!otherGpuWindow)
            if (auto r = gpu::renderer())
                r->makeCurrent(gpu::ContextParams{_genericRenderer, false, false});
    }
    Application::unregisterWindow(window);
    // Tested after the base class call, so it goes by the active window as it stands once the
    // unregistering is done.
    if (!_activeWindow)
        if (auto r = gpu::renderer())
            r->makeCurrent(gpu::ContextParams{false, true, false});
}

bool ApplicationWin32::initializePlatform()
{
    const int bpp = pw::displayBitsPerPixel();
    if (bpp > 0) {
        // A depth of 16 or 24 selects safe mode, 32 leaves it as it was, and a result of 0 or less
        // skips the decision altogether.
        if (bpp < 32) {
            ORU_LOG(debug::LogInfo, "display mode is %* bpp, switching to safe mode!") % bpp;
            safeMode = true;
        }
        ORU_LOG(debug::LogInfo, "display mode is %* bpp.") % bpp;
    }
    // No instance socket here: the host program's editor and playback hand nothing to another
    // instance, and one socket per user made unrelated runs on other settings folders meet on it.
    // acquireSingleInstance opens it for a program that asks for the check.
    imaging::registerGdiImageStorage();
    gpu::GLContextType type;
    // The depth check has to come first, because safe mode decides here which kind of context is
    // requested.
    type.genericGL = safeMode;
    if (!gpu::loadRenderer(type)) {
        ORU_LOG(debug::LogCritical, "Renderer failed to initialize");
        return false;
    }
    auto ctx = gpu::renderer() ? gpu::renderer()->getContext() : util::SharedPtr<gpu::RendererContext>();
    // What was really obtained counts, not what was asked for: a generic context switches safe
    // mode on, but another kind never switches it off. unregisterWindow uses the stored value
    // again.
    _genericRenderer = ctx ? ctx->genericGL : false;
    if (_genericRenderer)
        safeMode = true;
    return true;
}

void ApplicationWin32::beforeShutdown()
{
    auto r = gpu::renderer();
    if (r && r->getContext())
        r->makeCurrent(gpu::ContextParams{false, true, false});
}

void ApplicationWin32::afterShutdown()
{
    // The socket closes before the lock is released. Otherwise a program that gets the lock at
    // once could still find this instance answering and give up.
    destroyUniqueWindow();
    if (_instanceLock)
        _instanceLock->unlock();
}

} // namespace oru::gui
