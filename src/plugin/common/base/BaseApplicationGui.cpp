// Building the editor when the GUI may be built, and taking it down again.

#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/ApplicationAccess.h"
#include "plugin/common/scripting/ScriptExecutor.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "eos/PlatformQueries.h"
#include "eos/SystemInformation.h"
#include "filesystem/FSOperations.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtermodule/ShaderSupportCheck.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/OpenUrl.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "gui/XmlStyle.h"
#include "guiext/GuiBlockingPerformer.h"
#include "guiext/filterdebug/FilterDebugWindow.h"
#include "icc/ColorProfile.h"
#include "imaging/PixelFormat.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/core/SharedConfigFile.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/gui/KeyboardInteractionLayer.h"
#include "plugin/common/gui/base/BaseMenuBar.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialog.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "plugin/common/gui/licencedialog/LicenceDialog.h"
#include "plugin/common/gui/splashscreen/CheckForUpdateScreen.h"
#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"
#include "plugin/common/ddehandler/DDEHandler.h"
#include "text/FastString.h"
#include "thread/ThreadPool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace oru::plugin_common {

using text::FastString;

namespace {

// Caption, system menu, minimise and maximise boxes and a sizing border (191), drawn through the
// GPU renderer: a top-level window drawn through GL needs the flag.
constexpr int MainWindowFlags = 191 | gui::WindowForceGpu;
const math::Vec2i MainWindowSize(1200, 850);
const math::Vec2i MainWindowPosition(50, 50);
constexpr double DragThreshold = 3.0;

using application_access::guiApplication;
using application_access::Intern;
using application_access::resourceFolder;

// Version numbers as the C library reads them: leading digits, anything else gives 0.
long versionNumber(const FastString& text)
{
    // Parsing stops at the first character that is not a digit, so "3.1" and "3.9" both give 3 and
    // an empty text gives 0. Callers therefore compare major numbers only.
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

// Runs the start-up steps in a fixed order, since later ones use what earlier ones made: the
// window before anything that needs its viewport, the instance lock before the forms, the licence
// before the window is shown. It can stop early in two places, after a refused instance lock and
// after a declined licence. In both cases quit has already been called, and the members set up
// further down stay unset, which is why onGuiShutdown tests its pointers.
void BaseApplication::onGuiInitialize(gui::Window* parent)
{
    ORU_LOG(debug::LogTrace, "Entering BaseApplication::onGuiInitialize.");
    util::SharedPtr<gpu::Renderer> renderer = gpu::renderer();
    if (renderer && _systemInformation) {
        util::WeakPtr<gpu::Renderer> weak(renderer);
        // The providers outlive this call, so they hold the renderer weakly and do not keep it
        // alive. Once it is gone, or when it reports fewer strings than asked for, they answer
        // with an empty text. Index 0 feeds the vendor provider and index 1 the name provider.
        auto infoString = [weak](size_t index) {
            util::SharedPtr<gpu::Renderer> r = weak.lock();
            const std::vector<FastString> strings = r ? r->getInfoStrings() : std::vector<FastString>();
            return index < strings.size() ? strings[index] : FastString();
        };
        _systemInformation->setActiveGpuVendorProvider(
            util::Function0<FastString>([infoString] { return infoString(0); }));
        _systemInformation->setActiveGpuNameProvider(
            util::Function0<FastString>([infoString] { return infoString(1); }));
    }
    initGpuMemoryLimit(adapterMemoryBytes());
    // The renderer is surely known now: on a rasteriser on the processor the GPU filters run only
    // when a person chose them.
    if (renderer && gpu::isSoftwareRenderer()) {
        const auto configuration = GlobalConfiguration::Instance().lock();
        // The default passed here is false, so a setting that was never stored counts the same as
        // one switched off. A missing configuration also turns GPU filtering off.
        if (!configuration || !configuration->getBool(FastString("GPU settings"), FastString("gpu"), false)) {
            ORU_LOG(debug::LogInfo, "The OpenGL renderer runs on the processor: the CPU filters are used.");
            filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
        }
    }
    if (renderer)
        renderer->addSearchPath(filesystem::join(resourceFolder(), FastString("common")));
    // Asked after the software renderer test above, which may just have switched GPU filtering
    // off; the shader check is then skipped.
    if (renderer && filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn())
        checkShaderSupport();

    _workingColorSpaceManager = WorkingColorSpaceManager::create();
    setUpWorkingColorSpace();

    ORU_LOG(debug::LogTrace, "Initializing language for xml-style.");
    auto configuration = GlobalConfiguration::Instance().lock();
    // The language is settled in three steps: the stored setting wins, then the default of the
    // constants store, then "en" when there is no store.
    FastString language = _constantsStore ? _constantsStore->defaultLanguage() : FastString("en");
    if (configuration)
        language = configuration->getString(FastString("General Settings"), FastString("Language"), language);
    // Set before the window, menu bar and forms are built below, so that they are created with the
    // chosen language already in place.
    gui::XmlStyle::setLanguage(language);
    ORU_LOG(debug::LogTrace, "Xml-style language was set to configured language '%*'.") % language;

    createMainWindow(parent);
    // The opener reports from its own thread; the dialog belongs on this one.
    gui::setUrlFailureHandler([](const FastString& address) {
        // The address is captured by value because this function runs after the handler has
        // returned. The controller is looked up when the function runs instead of capturing this,
        // so a report that arrives once the controller or its application is gone is dropped.
        gui::callOnMainThread([address] {
            if (auto controller = ApplicationController::instance())
                if (auto* base = dynamic_cast<BaseApplicationController*>(controller.get()))
                    if (BaseApplication* application = base->application())
                        application->showUnopenedAddress(address);
        });
    });
    gui::GenericViewport* viewport = _window ? _window->viewport() : nullptr;
    ORU_ASSERT(viewport);
    if (viewport)
        viewport->setDragThreshold(DragThreshold);

    ORU_LOG(debug::LogTrace, "Initializing the DDEHandler.");
    // On false, initSingleInstance has already called quit with its own exit code, so there is
    // nothing left to do here but leave.
    if (!initSingleInstance())
        return;

    const bool standalone = _constantsStore && _constantsStore->isStandalone();
    // The configuration must exist in all cases: without it even the standalone program gets no
    // menu bar. With it, any one of the three conditions is enough.
    if (configuration && (configuration->getBool(Intern, FastString("ShowStandaloneMenubar"), false) ||
                          standalone || GlobalConfiguration::showDeveloperOptions())) {
        ORU_LOG(debug::LogTrace, "Creating MenuBar.");
        createMenuBar();
    }
    ORU_LOG(debug::LogTrace, "Creating KeyboardInteractionLayer.");
    createKeyboardLayer(viewport);
    ORU_LOG(debug::LogTrace, "Creating BaseWindowLayout.");
    createMainWindowForm();
    ORU_LOG(debug::LogTrace, "Adding mainWindow to rootWidget...");
    // The root widget is handed a plain pointer while _mainWindowForm keeps its reference.
    // onGuiShutdown therefore takes the form out of the root widget before it releases it.
    if (viewport && _mainWindowForm)
        viewport->rootWidget()->addChild(_mainWindowForm.get());

    if (viewport && _applicationController && _applicationController->userInfoProvider)
        _applicationController->userInfoProvider->initialize(viewport);
    ORU_LOG(debug::LogTrace, "Initializing help stuff...");
    initHelpBubble(viewport);

    // Asked before the window is shown and before any settings are upgraded or loaded, so
    // declining leaves those untouched. A result of 1 means declined; 0 covers accepted, already
    // accepted and no shared file to ask about.
    if (handleLicenseAgreement() == 1) {
        quit(ExitCancel);
        return;
    }

    const bool lightroom = _constantsStore && _constantsStore->isLightroomHost();
    if (_window && (lightroom || standalone)) {
        ORU_LOG(debug::LogTrace, "Calling 'show' on the window.");
        _window->show();
        if (gui::Application* app = guiApplication())
            app->activateMainWindow();
    }
    const bool photoshop = _constantsStore && _constantsStore->isPhotoshopHost();
    // The store is dereferenced without a test because the right-hand side is reached only when
    // photoshop is true, and that already requires a store. A Photoshop run without a dialog skips
    // all three calls.
    if (!photoshop || _constantsStore->hostShowsDialog()) {
        maybeShowInstrumentationScreen();
        startUpdateCheck();
        startUsageReport();
    }
    if (_window)
        _window->setWindowState(gui::WindowNormal, 0);
    createGuiBlockingPerformer();

    if (configuration) {
        if (configuration->getBool(Intern, FastString("EnableFilterDebugWindow"), false) && _window) {
            _filterDebugWindow = util::SharedPtr<guiext::FilterDebugWindow>(new guiext::FilterDebugWindow(_window.get()));
            if (gui::Window* w = _filterDebugWindow->window())
                w->show();
        }
        if (viewport && configuration->getBool(Intern, FastString("EnableAutomaticStyleReload"), false))
            viewport->watchResourceFolder(true);
    }
    connectKeyboardActions();
    // The controller registers itself before loadStickyStateForAllObjects runs below; registered
    // later, it would miss that pass.
    if (_applicationController)
        _applicationController->registerStatefulUiElement(_applicationController.get());

    if (configuration) {
        // This switch skips the upgrade as well as the loading. When both run, the upgrade comes
        // first so that the states are read from settings already in their current form.
        if (configuration->getBool(Intern, FastString("DisableStickyStateLoading"), false)) {
            ORU_LOG(debug::LogTrace, "Didn't load any sticky states.");
        } else {
            ORU_LOG(debug::LogTrace, "Going to load all sticky states.");
            upgradeGlobalConfiguration(*configuration);
            loadStickyStateForAllObjects();
        }
    }
    startPresetLoading();
    auto controller = util::dynamicPointerCast<BaseApplicationController>(_applicationController);
    // The cast gives null for a controller of another type, and then no image is selected. Under
    // Photoshop this step is left out too.
    if (controller && (lightroom || standalone))
        controller->selectFirstImageIfNone();
    _guiInitializedTime = time::Timestamp::now();
    // Started last, so that the window, the form and the loaded states are in place before the
    // first command is carried out.
    if (standalone && _scriptExecutor)
        _scriptExecutor->start();
    ORU_LOG(debug::LogTrace, "Leaving BaseApplication::onGuiInitialize.");
}

// Leaves _window null when there is no application or the window cannot be created; the callers
// test for that. The parent is passed on to the application as it came.
void BaseApplication::createMainWindow(gui::Window* parent)
{
    ORU_ASSERT(!_window);
    ORU_LOG(debug::LogTrace, "Creating a new window.");
    gui::Application* app = guiApplication();
    _window.reset();
    if (!app)
        return;
    _window = util::SharedPtr<gui::Window>(app->createWindow(MainWindowFlags, parent));
    if (!_window)
        return;
    _window->setSize(MainWindowSize, true);
    _window->setPosition(MainWindowPosition);
    // Needs the final size and position, so it follows both. At position 50, 50 a window of 1200
    // by 850 reaches to 1250 and 900, which is past the lower edge of a screen 720 high.
    _window->ensureOnScreen();
    if (_constantsStore) {
        _window->setMinimumSize(_constantsStore->minimumWindowSize());
        _window->setTitle(_constantsStore->windowTitle());
    }
    ORU_LOG(debug::LogTrace, "Getting current screen.");
    // Read after the window has been placed, since the monitor depends on where the window ended
    // up. The colour profile handed to the controller below belongs to this monitor.
    _currentScreen = _window->monitor();
    ORU_LOG(debug::LogTrace, "Getting color profile for current screen.");
    auto profile = screenColorProfile(_currentScreen);
    ORU_LOG(debug::LogTrace, "Setting color profile for visible image areas.");
    if (_applicationController)
        _applicationController->screenColorProfile = profile;
    _window->setIcon(filesystem::join(resourceFolder(), FastString("Plugin.ico")));
    // The callback captures this, so onGuiShutdown disconnects it by hand before the window is
    // released.
    _windowMovedConnection = _window->OnMoved.connect([this] { onWindowMoved(); });
}

// Returns true when start-up may go on, which includes having no constants store and the Photoshop
// runs that take no lock. Returns false after quit has been requested with ExitOtherInstance;
// _singleInstanceRefusal then holds the reason, or stays empty when another instance simply holds
// the lock.
bool BaseApplication::initSingleInstance()
{
    if (!_constantsStore)
        return true;
    const FastString identifier = _constantsStore->productNameWithoutBlanks();
    // The lock lies with the settings it guards: the runtime folder may be missing, or one that
    // another user made first.
    const FastString settingsFolder =
        filesystem::join(eos::localAppDataFolder(), _constantsStore->productFolder());
    if (_constantsStore->isPhotoshopHost()) {
        // A playback shows no editor and changes no choice of the user's, so batches of them may run
        // side by side; an editor holds the settings as long as it is open. The host has no channel.
        if (!_constantsStore->hostShowsDialog() || _startMode == 2)
            return true;
        std::string refusal;
        // Two kinds of failure share the result false: an empty refusal means the folder is in
        // use, while a filled one says why the lock could not be had. Only the first is logged as
        // being in use.
        if (eos::isUniqueAppInstance(identifier, settingsFolder, &refusal))
            return true;
        if (refusal.empty())
            ORU_LOG(debug::LogWarning,
                    "The settings folder '%*' is in use by another editor or script run.") %
                settingsFolder;
        _singleInstanceRefusal = FastString(refusal);
        quit(ExitOtherInstance);
        return false;
    }
    // The channel is a socket in this user's private runtime folder, named after the settings
    // folder, that only hears peers of the same user; files that arrive through it are checked by
    // filesArrived before they are opened.
    _ddeHandler = util::SharedPtr<DDEHandler>(new DDEHandler(identifier, settingsFolder));
    std::string refusal;
    if (!eos::isUniqueAppInstance(identifier, settingsFolder, &refusal)) {
        // Without the lock there may be nobody to bring forward.
        _singleInstanceRefusal = FastString(refusal);
        if (refusal.empty() && _ddeHandler->connectToServer())
            _ddeHandler->sendBringToFront();
        _ddeHandler.reset();
        quit(ExitOtherInstance);
        return false;
    }
    // Released before the handler (quit and the destructor clear these first).
    _inputConnections.emplace_back(_ddeHandler->OnBringToFrontRequest.connect([this] {
        // Restoring only a minimised window keeps a maximised one maximised when it is brought
        // forward.
        if (_window && !_window->isNotMinimized())
            _window->setWindowState(gui::WindowNormal, 0);
        if (gui::Application* app = guiApplication())
            app->activateMainWindow();
    }));
    _inputConnections.emplace_back(_ddeHandler->OnFilesReceived.connect(
        [this](const std::vector<FastString>& files) { filesArrived(files); }));
    // Started after both handlers are connected, so that no request or file list can arrive while
    // nobody is listening.
    _ddeHandler->startServer();
    return true;
}

// Compares the installed licence version with the accepted one and asks only when the installed
// one is higher. With "3.2" installed and "3.0" accepted both read as 3 and no dialog appears;
// with "4.0" installed, 4 is above 3 and the dialog runs.
int BaseApplication::handleLicenseAgreement()
{
    ORU_LOG(debug::LogTrace, "HandleLicenseDialog...");
    util::SharedPtr<Configuration> shared = openSharedConfigFile(0);
    if (!shared)
        return 0;
    const FastString eula("EULA");
    const FastString installed = shared->getString(eula, FastString("Installed"), FastString());
    const FastString accepted = shared->getString(eula, FastString("Accepted"), FastString());
    long required = versionNumber(installed);
    if (installed.empty()) {
        required = 0;
        ORU_LOG(debug::LogWarning,
                "No Installed license version number found,fallback to compare version: %* with accepted: %*") %
            static_cast<int>(required) % accepted;
    }
    // The reading handle is let go before the dialog runs, because the dialog opens the same file
    // through its own opener and the acceptance is written through a new handle in mode 1.
    shared.reset();
    if (required <= versionNumber(accepted))
        return 0;
    if (!runLicenceDialog())
        return 1;
    // The installer made the group; accepting never creates it.
    if (util::SharedPtr<Configuration> writable = openSharedConfigFile(1))
        writable->setString(writable->groupIndex(eula), FastString("Accepted"), installed);
    return 0;
}

bool BaseApplication::runLicenceDialog()
{
    LicenceDialog dialog(dialogWindowCreator(),
                         LicenceDialogFrame::SharedConfigurationOpener([this](int mode) { return openSharedConfigFile(mode); }));
    // Any outcome other than Accepted, such as closing the dialog, counts as declined.
    return dialog.show() == LicenceDialogFrame::Accepted;
}

// The parent is read now, not when a dialog is made, so call this after createMainWindow and do
// not keep the function beyond the life of the window. It returns null when no application exists.
util::Function1<gui::Window*, unsigned> BaseApplication::dialogWindowCreator()
{
    gui::Window* parent = _window.get();
    return util::Function1<gui::Window*, unsigned>([parent](unsigned flags) -> gui::Window* {
        gui::Application* app = guiApplication();
        return app ? app->createWindow(static_cast<int>(flags), parent) : nullptr;
    });
}

void BaseApplication::initHelpBubble(gui::GenericViewport* viewport)
{
    _helpBubbleDialog.reset();
    if (!viewport || !_applicationController)
        return;
    _helpBubbleDialog =
        util::SharedPtr<HelpBubbleDialog>(new HelpBubbleDialog(FastString("HelpBubble"), _applicationController));
    // The root widget stretches its children over the window; the pop-up layer leaves them free.
    _helpBubbleDialog->setParentWidget(viewport->popupLayer());
    HelpBubbleDialog* bubble = _helpBubbleDialog.get();
    gui::Window* window = _window.get();
    // The callback holds plain pointers to the bubble and the window. It stays valid because
    // onGuiShutdown clears _guiConnections before it releases either of them. Sizes reported while
    // minimised are skipped, so the bubble keeps the last real window size.
    _guiConnections.emplace_back(viewport->resizeFinished.connect([bubble, window] {
        if (window && window->isNotMinimized())
            bubble->setWindowSize(window->size().x, window->size().y);
    }));
    if (_applicationController->helpTourManager)
        _applicationController->helpTourManager->initialize(bubble);
}

void BaseApplication::maybeShowInstrumentationScreen()
{
    // Start modes other than 0 and 1 show no screen; startUpdateCheck applies the same test.
    if (_startMode != 0 && _startMode != 1)
        return;
    util::SharedPtr<Configuration> shared = openSharedConfigFile(0);
    if (!shared)
        return;
    // The default is true, so a shared file without this entry shows the screen. The second
    // setting forces it even after the first has been turned off. With no shared file nothing is
    // shown.
    if (shared->getBool(FastString("Instrumentation"), FastString("ShowInstrumentationScreen"), true) ||
        shared->getBool(Intern, FastString("AlwaysShowInstrumentationScreen"), false)) {
        ORU_LOG(debug::LogTrace, "Going to show instrumentation screen");
        showInstrumentationScreen();
    }
}

void BaseApplication::showInstrumentationScreen()
{
    // Where no installer recorded the family's version, the product's own is what the person has.
    const FastString version = _constantsStore ? _constantsStore->collectionVersionOrOwn() : FastString();
    std::unique_ptr<ModalScreen> screen(InstrumentationScreen::create(
        dialogWindowCreator(), FastString("InstrumentationScreen"),
        InstrumentationScreen::SharedConfigurationOpener([this] { return openSharedConfigFile(1); }), version,
        usageStatisticsInfoUrl()));
    screen->show();
}

void BaseApplication::startUpdateCheck()
{
    if (_startMode != 0 && _startMode != 1)
        return;
    launchUpdateCheck();
}

void BaseApplication::upgradeGlobalConfiguration(Configuration& configuration)
{
    upgradeConfiguration(&configuration);
}

// Does nothing here. onGuiInitialize calls it after the sticky states have been handled and before
// the first image is selected.
void BaseApplication::startPresetLoading() {}

void BaseApplication::onUpdateCheckFinished(bool newerVersion, const FastString& version, const FastString& address)
{
    // No update, or an update lacking its version or address, ends here without a message, since
    // the screen needs both texts.
    if (!newerVersion || version.empty() || address.empty())
        return;
    // The address comes from the network: only an https page may be opened from it.
    if (!CheckForUpdateScreen::isSafeDownloadAddress(address.toStdString())) {
        ORU_LOG(debug::LogWarning, "Ignoring update address that is not a web page: '%*'") % address;
        return;
    }
    showUpdateScreen(version, address);
}

void BaseApplication::createGuiBlockingPerformer()
{
    // The toolkit's progress dialog stands in until the editor's own progress dialog is built.
    _guiBlockingPerformer = util::SharedPtr<guiext::GuiBlockingPerformer>(new guiext::GuiBlockingPerformer(
        _window.get(), thread::defaultThreadPool(), guiext::GuiBlockingPerformer::ProgressDialogFactory()));
    _guiBlockingPerformer->setBringParentToFront(false);
    // The global instance shares ownership with the member, so both must be cleared for the
    // performer to go away; onGuiShutdown does so while the window it was given still exists.
    guiext::GuiBlockingPerformer::setInstance(_guiBlockingPerformer);
}

void BaseApplication::setUpWorkingColorSpace()
{
    if (!_workingColorSpaceManager)
        return;
    const icc::ColorProfile::Ptr proPhoto = icc::ColorProfile::fromStandard(icc::PROPHOTO_RGB);
    _workingColorSpaceManager->setupWorkingColorSpace(proPhoto, imaging::PfRGB16, proPhoto, icc::ColorProfile::Ptr(),
                                                      imaging::PfInvalid);
}

void BaseApplication::createMenuBar()
{
    ORU_ASSERT(!_menuBar);
    _menuBar.reset();
    if (_window)
        _menuBar = util::SharedPtr<BaseMenuBar>(new BaseMenuBar(_window.get(), _applicationController));
}

void BaseApplication::createKeyboardLayer(gui::GenericViewport* viewport)
{
    _keyboardLayer = util::SharedPtr<KeyboardInteractionLayer>(new KeyboardInteractionLayer(viewport));
}

void BaseApplication::createMainWindowForm()
{
    _mainWindowForm = BaseWindowForm::create(_applicationController);
}

// Takes things down roughly from the users to the used: running services and tours first, then
// callbacks, then widgets, then the controller they were built with, and the window last. It must
// also cope with a start-up that stopped early, so members may be null.
void BaseApplication::onGuiShutdown()
{
    cancelWebServices();
    gui::setUrlFailureHandler({});
    if (_applicationController && _applicationController->helpTourManager)
        _applicationController->helpTourManager->stopAllTours();
    if (_applicationController && _applicationController->userInfoProvider)
        _applicationController->userInfoProvider->detach();
    // Must come before the help bubble is released below, because the resize callback stored here
    // points straight at it.
    _guiConnections.clear();
    // The menu bar and the filter debug window were built with a plain pointer to the main window,
    // so they go before it.
    _menuBar.reset();
    _filterDebugWindow.reset();
    if (_window && _mainWindowForm) {
        if (gui::GenericViewport* viewport = _window->viewport())
            viewport->rootWidget()->removeChild(_mainWindowForm.get());
    }
    _helpBubbleDialog.reset();
    _mainWindowForm.reset();
    _keyboardLayer.reset();
    _scriptExecutor.reset();
    if (_guiBlockingPerformer)
        guiext::GuiBlockingPerformer::setInstance(guiext::GuiBlockingPerformer::Ptr());
    _guiBlockingPerformer.reset();
    // Released by name because resetting _applicationController only drops this reference; another
    // holder could keep the controller, and with it the preset data, alive.
    if (_applicationController)
        _applicationController->presetDataController.reset();
    _applicationController.reset();
    // Not made when the GUI never initialised (a start-up that could not run).
    if (_windowMovedConnection.connected())
        _windowMovedConnection.disconnect();
    _window.reset();
    resetStickyStatesLoaded();
}

} // namespace oru::plugin_common
