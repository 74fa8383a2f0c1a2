#pragma once
// The application's platform on X11: the GUI thread's message pump with coalesced mouse moves and
// accelerators, wake-ups from other threads, message boxes that keep background work running, the
// single-instance check and the hand-over of files to a running instance, the platform start
// (display depth, renderer with the safe-mode fall-back) and the factories of windows and dialogs.

#include "gui/Application.h"
#include "gui/x11/XInputTranslator.h"
#include "platform/x11/Messages.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oru::platform::x11 {
class InstanceLock;
class InstanceServer;
} // namespace oru::platform::x11

namespace oru::gui {

class IMenuItem;
class WindowWin32;

// Shows a message box modally and answers its MessageBoxAnswer; 0 when it could not be shown.
// Its loop keeps the application's pending work running.
class MessageBoxBackend
{
public:
    virtual ~MessageBoxBackend();
    virtual int show(int icon, int buttons, const text::FastString& caption, const text::FastString& text,
                     Window* parent) = 0;
};

class ApplicationWin32 : public Application
{
public:
    using Hwnd = platform::x11::Hwnd;

    // Tags of the messages between instances.
    static constexpr std::uint32_t HandOverFiles = 1;
    static constexpr std::uint32_t HandOverActivate = 2;

    ApplicationWin32();
    ~ApplicationWin32() override;

    Window* createWindow(int flags, Window* parent) override;
    bool acquireSingleInstance() override;
    // Keeps the platform's answer: false when a window of the other instance was brought forward.
    bool activateOtherInstance() override;
    text::FastString resourceFolder() const override;
    int run() override;
    void quit(int exitCode) override;
    // The program never restarts itself; always false.
    bool restart() override;
    void wakeUp() override;
    void processPendingWork() override;
    void activateMainWindow() override;
    bool isForeground() override;
    text::FastString extensionText() override { return {}; }
    int messageBox(int icon, int buttons, const text::FastString& caption, const text::FastString& text,
                   Window* parent) override;
    ColorDialog* createColorDialog(Window* parent) override;
    // No drive letters here: always false.
    bool ejectDrive(const text::FastString& path) override;
    void setKeepDisplayAwake(bool on) override;
    util::SharedPtr<eos::Module> module() override;
    void beep() override;
    void setDesktopWallpaper(const text::FastString&) override {}
    void registerWindow(Window* window) override;
    void unregisterWindow(Window* window) override;
    bool initializePlatform() override;
    void beforeShutdown() override;
    void afterShutdown() override;
    FileOpenDialog* createFileDialog(Window* parent, const text::FastString& title) override;

    void setModule(const util::SharedPtr<eos::Module>& module);
    // One pass of the pump; false after WM_QUIT (posted again for the outer loop when a modal
    // window pumps). X input is translated here, once (XInputDelivery).
    bool processMessages(Hwnd modal);
    bool processMessages() override { return processMessages(0); }
    void waitMessage() override { waitForMessage(); }
    // Blocks until a message may be waiting; returns at once while a wake-up is pending.
    bool waitForMessage();
    bool hasQueuedMessages();
    bool processMessagesOnce() { return processMessages(0); }
    void rebuildAcceleratorTable();
    // Hands a command line of paths to the running instance; its window's answer, 0 when none.
    std::intptr_t sendFilesToOtherInstance(const text::FastString& text);

    bool isWakeUpPending() const;
    // The shown message boxes go here; null keeps the toolkit's own.
    void setMessageBoxBackend(std::unique_ptr<MessageBoxBackend> backend);
    // The lock file and the socket of the single-instance check (in the user's runtime folder), one
    // per application name; both exist only from acquireSingleInstance to the shut-down.
    std::string instanceLockPath() const;
    std::string instanceSocketPath() const;

    // The first WindowWin32 created that still lives.
    static WindowWin32* mainWindow();
    static void setMainWindow(WindowWin32* window);

private:
    struct Accelerator
    {
        std::uint32_t modifiers; // 0x08 Ctrl, 0x10 Alt, 0x20 Shift
        std::int32_t key;
        IMenuItem* item;
    };

    bool createUniqueWindow();
    void destroyUniqueWindow();
    std::int32_t handleInstanceMessage(std::uint32_t tag, const std::string& text);
    bool translateAccelerator(const ViewportInput& in);
    void dispatchPendingMouseMoves();
    void dispatchPendingMouseMove(Hwnd hwnd);

    std::vector<Accelerator> _accelerators;
    mutable std::mutex _wakeLock;
    bool _wakeUpPending = false;
    bool _screenSaverSaved = false;
    int _savedScreenSaver[4] = {0, 0, 0, 0};
    std::unique_ptr<platform::x11::InstanceLock> _instanceLock;
    std::unique_ptr<platform::x11::InstanceServer> _uniqueWindow;
    int _uniqueWatch = 0;
    int _uniqueReadyWatch = 0;
    int _nativeMessageWatch = 0;
    int _nativeMessageFd = -1;
    bool _genericRenderer = false;
    util::SharedPtr<eos::Module> _module;
    std::unique_ptr<MessageBoxBackend> _messageBoxBackend;
    // The newest motion of each window not yet delivered, in handle order.
    std::map<Hwnd, ViewportInput> _pendingMouseMoves;
};

} // namespace oru::gui
