#pragma once
// The plug-in application: owns the main window, its form, the controller, the menu bar and the
// keyboard layer, and drives start-up, GUI initialisation and shut-down of the editor. Products
// derive from it and replace the virtual steps. Everything runs on the GUI thread.
//
// The machine-facing settings (tile sizes, SIMD level, memory limits) are read from "INTERN" of the
// global configuration and handed to their services here too.

#include "gui/AutoSignal.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "plugin/common/io/IStickyness.h"
#include "text/FastString.h"
#include "time/Timestamp.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdint>
#include <memory>
#include <vector>

namespace oru::eos {
class SystemInformation;
}

namespace oru::icc {
class ColorProfile;
}

namespace oru::gui {
class GenericViewport;
class Window;
struct FileFilter;
} // namespace oru::gui

namespace oru::guiext {
class GuiBlockingPerformer;
}

namespace oru::guiext {
class FilterDebugWindow;
}

namespace oru::plugin_common {

namespace checkforupdate {
class UpdateCheckContext;
}
namespace mixpanel {
class SessionReportContext;
}
namespace scripting {
class ScriptExecutor;
}

class ApplicationController;
class BaseMenuBar;
class BaseWindowForm;
class Configuration;
class DDEHandler;
class FileIOUtilities;
class HelpBubbleDialog;
class KeyboardInteractionLayer;
class OptionsDialogPageFactoryInterface;
class PluginConstantsStore;
class WorkingColorSpaceManager;

class BaseApplication : public IStickyness
{
public:
    // Exit codes of the editor's modal loop.
    enum ExitCode : int
    {
        ExitOk = 1,
        ExitCancel = 2,
        ExitOtherInstance = 7,
    };

    // A rectangle of the desktop as left, top, right, bottom.
    struct ScreenArea
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        int width() const { return right - left; }
        int height() const { return bottom - top; }
    };

    // An empty store is reported.
    BaseApplication(const util::SharedPtr<PluginConstantsStore>& store, int startMode,
                    const util::SharedPtr<eos::SystemInformation>& systemInformation);
    BaseApplication(const BaseApplication&) = delete;
    BaseApplication& operator=(const BaseApplication&) = delete;
    // The window, form, controller and menu bar must have been released by onGuiShutdown.
    ~BaseApplication() override;

    // Creates the system information, constructs an application and runs init.
    static util::SharedPtr<BaseApplication> create(const util::SharedPtr<PluginConstantsStore>& store,
                                                   int startMode);

    // Window placement between runs.
    void loadStickyState() override;
    void saveStickyState() override;

    virtual void init();
    // Stand-alone only: starts the GUI application, runs its loop and shuts it down; -1 when the
    // GUI cannot start.
    virtual int run();
    virtual void quit(int exitCode);
    // Runs the options dialog with the default page factory.
    virtual void showOptionsDialog();
    virtual void initFileIO();
    virtual void createController();
    virtual void onGuiInitialize(gui::Window* parent);
    virtual void setUpWorkingColorSpace();
    virtual void connectKeyboardActions();
    virtual void onGuiShutdown();
    virtual void createMainWindowForm();
    virtual void createMenuBar();
    virtual void createKeyboardLayer(gui::GenericViewport* viewport);
    // False when another instance holds the settings folder, or when its lock cannot be taken at all
    // (this one then quits with 7; singleInstanceRefusal says why in the second case).
    virtual bool initSingleInstance();
    virtual int gpuPreferredTileSizeDefault() const { return 1024; }
    virtual int cpuPreferredTileSizeDefault() const { return 256; }
    // Three quarters of the physical memory in MiB, leaving at least 1 GiB free; half of it when
    // that leaves less than 512 MiB.
    virtual int defaultMemoryLimitMB() const;
    // Paging memory limit, tile cache and CPU image storage; only with a global configuration.
    virtual void initMemorySettings();
    // The family's shared configuration: mode 0 read-only, 1 written back on destruction.
    virtual util::SharedPtr<Configuration> openSharedConfigFile(int mode);
    virtual void showInstrumentationScreen();
    virtual void createGuiBlockingPerformer();

    // Services for the controller. Dialogs are modal and parented to the main window.
    // Empty when cancelled.
    virtual text::FastString askSaveFileName(const std::vector<gui::FileFilter>& filters,
                                             const text::FastString& suggestedPath);
    virtual std::vector<text::FastString> askOpenFileNames(const std::vector<gui::FileFilter>& filters);
    virtual void showError(const text::FastString& message);
    // No browser took the address (HELP and the other web links): says so and shows the address in
    // a field, so it can be copied into a browser by hand.
    virtual void showUnopenedAddress(const text::FastString& address);
    // Captures the window now; encodes and writes on the default pool.
    virtual void takeScreenshot(const text::FastString& folder);
    // Blocks until every screenshot taken so far is written: a quit right after one must not lose
    // it (or leave its reserved name and half-written twin behind).
    void waitForScreenshots();
    // False (logged) when the script cannot be read; the GUI initialisation of the stand-alone
    // program starts it as its last step.
    bool createScriptExecutor(const text::FastString& scriptPath);
    bool hasScriptExecutor() const { return static_cast<bool>(_scriptExecutor); }
    const util::SharedPtr<scripting::ScriptExecutor>& scriptExecutor() const { return _scriptExecutor; }

    // Licence agreement: 1 when the user did not accept (or the text is missing), else 0.
    virtual int handleLicenseAgreement();
    void maybeShowInstrumentationScreen();
    void startUpdateCheck();
    // The update check's answer, on the GUI thread: shows the update screen for a newer version
    // with a web address (http or https only; the address comes from the network).
    void onUpdateCheckFinished(bool newerVersion, const text::FastString& version,
                               const text::FastString& address);
    void createMainWindow(gui::Window* parent);

    // Placement on a screen's work area: 80 % of it (at least the minimum size), centred
    // horizontally, a third down.
    void placeWindowOnScreen(gui::Window* window, std::uintptr_t screen);
    // The main window's minimum size (the constants store's); none without a store.
    math::Vec2i minimumWindowSize() const;
    void setMaximized(bool on);
    bool isMaximized() const;
    void toggleMaximized();
    // Follows the main window to another screen: keeps it inside the work area and takes the
    // screen's colour profile.
    void onWindowMoved();
    // Escape: leaves a control-point placing mode, else cancels the session as Cancel does.
    void escapeAction();
    // Cancel, Escape and the close box alike: cancels at once when nothing was changed; with edits
    // made it asks first (once the user allows) and cancels on yes.
    void cancelSession();
    // The session's state as it is now counts as unchanged: a setting put in place at the start
    // (a played-back one) is no edit of the user's.
    void markSessionUnchanged();
    // Asks (once the user allows) whether to drop the session's edits, and cancels on yes.
    void askAndCancel();
    // True when the edits may go: the user said yes, or chose before not to be asked again.
    virtual bool confirmDiscardingEdits();
    // The window's close box: cancels as Cancel does; answers 3.
    int closeHandler();
    // Files another process of this user handed over (stand-alone only).
    void filesArrived(const std::vector<text::FastString>& files);

    gui::Window* window() const { return _window.get(); }
    // Why the settings folder's single-instance lock could not be taken, naming the file; empty when
    // it was taken, or when another instance holds it.
    const text::FastString& singleInstanceRefusal() const { return _singleInstanceRefusal; }
    // The developer's window, present only while the internal switch asks for it.
    guiext::FilterDebugWindow* filterDebugWindow() const { return _filterDebugWindow.get(); }
    int startMode() const { return _startMode; }
    const util::SharedPtr<PluginConstantsStore>& constantsStore() const { return _constantsStore; }
    const util::SharedPtr<ApplicationController>& controller() const { return _applicationController; }
    KeyboardInteractionLayer* keyboardLayer() const { return _keyboardLayer.get(); }
    BaseMenuBar* menuBar() const { return _menuBar.get(); }
    const util::SharedPtr<BaseWindowForm>& mainWindowForm() const { return _mainWindowForm; }
    time::Timestamp guiInitializedTime() const { return _guiInitializedTime; }
    // Hands the names to the controller's image list.
    void setImageFiles(const std::vector<text::FastString>& names);
    gui::AutoSignal<>& autoSignal() { return _autoSignal; }
    // Empty before the GUI is built and after it is taken down.
    const util::SharedPtr<guiext::GuiBlockingPerformer>& guiBlockingPerformer() const { return _guiBlockingPerformer; }

    // The machine's memory; tests replace it.
    virtual std::uint64_t physicalMemoryBytes() const;

    // The desktop as the placement code sees it; tests replace these.
    virtual ScreenArea primaryWorkArea() const;
    // Left and top of the work area at the point, with left + right and top + bottom as the far
    // corner (the display service answers so); all zero off the desktop.
    virtual ScreenArea workAreaAtPoint(math::Vec2i point) const;
    virtual ScreenArea workAreaOfScreen(std::uintptr_t screen) const;
    // Displays attached to the desktop.
    virtual unsigned attachedDisplayCount() const;
    // The monitor's profile, else sRGB.
    virtual util::SharedPtr<const icc::ColorProfile> screenColorProfile(std::uintptr_t screen) const;
    // The active graphics adapter's memory; 0 when unknown.
    virtual std::uint64_t adapterMemoryBytes() const;

    // The start-up banner's host name.
    text::FastString hostName() const;

protected:
    // Tile sizes, the OpenGL 3 demand and the SIMD level; only with a global configuration.
    void initTileAndSimdSettings();
    // The GPU image storage limit from the active adapter's memory; set with or without a
    // configuration, once the window (and so the adapter) is known.
    void initGpuMemoryLimit(std::uint64_t adapterMemoryBytes);
    void loadFonts();
    void applyInternSwitches();
    // Seams to the start-up screens, web services and presets; the base has none of them.
    // True when the user accepted the licence agreement.
    virtual bool runLicenceDialog();
    // Top-level windows of the start-up dialogs, children of the main window.
    util::Function1<gui::Window*, unsigned> dialogWindowCreator();
    // The tour bubble in the root widget, following the window's size, handed to the tour manager.
    void initHelpBubble(gui::GenericViewport* viewport);
    virtual void launchUpdateCheck();
    virtual void showUpdateScreen(const text::FastString& version, const text::FastString& address);
    virtual void startUsageReport();
    // Gives up the web services' requests (the update check, the usage report): they are not the
    // person's work, and the session's end waits for no server.
    void cancelWebServices();
    virtual void startPresetLoading();
    // The upgrade steps for settings stored by older versions.
    virtual void upgradeGlobalConfiguration(Configuration& configuration);

    gui::AutoSignal<> _autoSignal;
    std::vector<util::ScopedConnection> _guiConnections;
    // Connections that deliver files from outside.
    std::vector<util::ScopedConnection> _inputConnections;
    util::SharedPtr<BaseMenuBar> _menuBar;
    util::SharedPtr<FileIOUtilities> _fileIOUtilities;
    util::SharedPtr<ApplicationController> _applicationController;
    util::SharedPtr<KeyboardInteractionLayer> _keyboardLayer;
    util::SharedPtr<gui::Window> _window;
    // Screenshot writes still running on the pool; they hold it too.
    struct PendingScreenshots
    {
        std::mutex mutex;
        std::condition_variable done;
        int count = 0;
    };
    std::shared_ptr<PendingScreenshots> _pendingScreenshots = std::make_shared<PendingScreenshots>();
    util::SharedPtr<WorkingColorSpaceManager> _workingColorSpaceManager;
    util::SharedPtr<PluginConstantsStore> _constantsStore;
    util::SharedPtr<scripting::ScriptExecutor> _scriptExecutor;
    util::SharedPtr<DDEHandler> _ddeHandler;
    text::FastString _singleInstanceRefusal;
    std::uintptr_t _currentScreen = 0;
    util::Connection _windowMovedConnection;
    math::Vec2i _mainWindowPosition;
    math::Vec2i _mainWindowSize;
    util::SharedPtr<HelpBubbleDialog> _helpBubbleDialog;
    time::Timestamp _guiInitializedTime;
    int _startMode = 0;
    // How many commands were done when the session last counted as unchanged.
    std::size_t _unchangedDoneCount = 0;
    util::SharedPtr<guiext::FilterDebugWindow> _filterDebugWindow;
    util::SharedPtr<eos::SystemInformation> _systemInformation;
    util::SharedPtr<BaseWindowForm> _mainWindowForm;
    util::SharedPtr<guiext::GuiBlockingPerformer> _guiBlockingPerformer;
    // This session's web service tasks, for cancelWebServices.
    std::shared_ptr<checkforupdate::UpdateCheckContext> _updateCheck;
    std::shared_ptr<mixpanel::SessionReportContext> _usageReport;
};

} // namespace oru::plugin_common
