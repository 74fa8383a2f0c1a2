/*
 * Runs an editing session over a list of images: it opens them, switches between them, keeps each
 * one's filter modules, undo stack and history apart, and saves them. A change of the current
 * index drives the work: the handler that runs before the change stores the outgoing modules, and
 * the one that runs after it loads the new image. Loading turns the availability flag off, swaps
 * in the image's own state and turns the flag on again, which connects the filter modules to the
 * image handler. OK saves the listed images before quitting; cancel quits without saving.
 * Interface state and the last filter state go to the global configuration, which may be absent,
 * so each access locks and checks it first.
 */
#include "plugin/common/base/BaseApplicationController.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/FileSystemWatcher.h"
#include "eos/MainThreadCaller.h"
#include "filesystem/FSOperations.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/ParameterCenteredComboBox.h"
#include "filtermodule/ParameterLabelComboBox.h"
#include "filtermodule/PropertyControlFactory.h"
#include "gui/Application.h"
#include "gui/FileOpenDialog.h"
#include "guiext/GuiBlockingPerformer.h"
#include "i18n/Translate.h"
#include "imgio/ImageIOException.h"
#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/OverlayManagerImplementation.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/IHistoryComparisonList.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/CheckerBoard.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/ScreenSizeUtils.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "plugin/common/gui/optionsdialog/GeneralSettingsIds.h"
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"
#include "plugin/common/gui/overlay/OnImageControlFactory.h"
#include "plugin/common/gui/overlay/OverlayManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/io/ExceptionWithUIString.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "text/Format.h"
#include "undo/CommandManager.h"
#include "xml/XmlDocument.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <numeric>

namespace oru::plugin_common {

using text::FastString;

namespace {

// The first three are configuration sections, the fourth is a key and the last is a stored value.
// Their spelling is what finds the settings again: change one and values saved under the old name
// are no longer read.
const FastString StickyUiStates("Sticky UI States");
const FastString GeneralSettings("General Settings");
const FastString StickyFilterState("Sticky Filter State");
const FastString FilterConfig("filterConfig");
const FastString LastSetting("LAST_SETTING");

// The id of a named default, or -1 for "LAST_SETTING" and any unknown name (which counts as it).
template <class Type>
int namedDefault(const FastString& name, const util::NamedId& lastSetting)
{
    const util::NamedId& id = util::NamedIdRegistry<Type>::instance().findByName(name.c_str(), lastSetting);
    // The callers test for zero or more, so an id of 0 counts as a real fixed choice and -1 alone
    // means that the remembered value applies.
    return id == lastSetting ? -1 : static_cast<int>(id.id);
}

// Turns a stored number into a colour. Any number other than 0 and 2 gives gray, so an
// out-of-range value from the configuration still ends in a valid colour, and the default of 1
// used by loadStickyState means gray.
ApplicationController::BackgroundColor backgroundFromInt(int value)
{
    if (value == 0)
        return ApplicationController::White;
    if (value == 2)
        return ApplicationController::Black;
    return ApplicationController::Gray;
}

// The translated format with its "%1", "%2" or "%*" filled in.
FastString formatted(const FastString& format, std::initializer_list<FastString> arguments)
{
    // Each pass fills one placeholder and keeps the returned stream, so the arguments must come in
    // the order in which the placeholders are to be filled.
    text::FormatStream stream(format.c_str());
    for (const FastString& argument : arguments)
        stream = stream % argument;
    return stream.str();
}

// Only one pin-tool overlay handle exists for the whole process.
OverlayListId& pinToolOverlayHandle()
{
    // 0 stands for no overlay listed. Whoever removes the overlay must also set this back to 0,
    // because both the state handler and the controller's destructor test it before removing.
    static OverlayListId handle = 0;
    return handle;
}

} // namespace

// Each image gets its own undo stack and, when the factory supplies one, a history list that
// records the state after each executed command. The save name starts as the opened name, so a
// plain save writes to the same path until setSaveFileName changes it.
BaseApplicationController::ImageFile::ImageFile(const FastString& fileName, BaseFactory& factory)
    : _fileName(fileName), _saveFileName(fileName), _commandManager(new undo::CommandManager),
      _historyList(factory.createHistoryComparisonList())
{
    if (_historyList) {
        IHistoryComparisonList* list = _historyList.get();
        _connections.emplace_back(_commandManager->commandExecuted.connect([list] { list->addCurrentState(); }));
    }
}

BaseApplicationController::ImageFile::~ImageFile()
{
    // The connection's handler holds a bare pointer to the history list, so it has to go before
    // the list does. The command manager, whose signal it listens to, is released last.
    _connections.clear();
    _filterModules.clear();
    _historyList.reset();
    _commandManager.reset();
}

// Sets up the session in a fixed order: property values first, then help, presets, overlays and
// the pin tool, and the signal connections last. A missing factory is replaced by a plain
// BaseFactory, so factory() can dereference it without a check. The application may be null, and
// the methods that use it test for that.
BaseApplicationController::BaseApplicationController(BaseApplication* application,
                                                     const util::SharedPtr<BaseFactory>& factory)
    : _factory(factory ? factory : util::SharedPtr<BaseFactory>(new BaseFactory)), _application(application)
{
    // The factory asks the newest creator first: a choice parameter with a caption gets the
    // labelled box, one without the centred box.
    filtermodule::PropertyControlFactory::instance()->addCreator(&filtermodule::createParameterCenteredComboBox);
    filtermodule::PropertyControlFactory::instance()->addCreator(&filtermodule::createParameterLabelComboBox);

    // The shader folders are watched only with developer options on and a GUI application present,
    // since the resource folder comes from that application. A folder that does not exist gets no
    // watcher, which is why the watchers are tested again before connecting.
    const bool developer = GlobalConfiguration::showDeveloperOptions();
    if (developer && gui::hasApplication()) {
        const FastString resources = gui::application()->resourceFolder();
        const FastString filters = filesystem::join(resources, FastString("filters"));
        if (filesystem::exists(filters))
            _shaderWatcher = util::SharedPtr<eos::FileSystemWatcher>(
                new eos::FileSystemWatcher(filters.toStdString(), false));
        const FastString commonFilters =
            filesystem::join(filesystem::join(resources, FastString("common")), FastString("filters"));
        if (filesystem::exists(commonFilters))
            _commonShaderWatcher = util::SharedPtr<eos::FileSystemWatcher>(
                new eos::FileSystemWatcher(commonFilters.toStdString(), false));
    }

    // These values are assigned before the handlers further down are connected. Assigned after
    // them, resetting the index or the availability flag would already run the loading and
    // connecting code on a controller that is only half built.
    activeFilterModuleIndex = -1;
    currentImageIndex = NoImage;
    change(imageCount, 0);
    change(commandManager, util::SharedPtr<undo::CommandManager>(new undo::CommandManager));
    change(imageHandler, BaseImageHandler::create());
    backgroundColor = Gray;
    imageAvailable = false;
    rightPanelCollapsed = false;
    leftPanelCollapsed = false;
    showOriginal = false;
    placeControlPointMode = false;
    placeControlPointModeAlt = false;
    showHelpPanel = true;
    previewMode = PreviewMode::makeSinglePreviewMode();

    change(helpTourManager, util::SharedPtr<HelpTourManager>(new HelpTourManager));
    change(userInfoProvider, util::SharedPtr<UserInfoProvider>(new UserInfoProvider));
    change(widgetRegistry, util::SharedPtr<WidgetRegistry>(new WidgetRegistry));
    // The help texts need the product name and whether it runs as a plug-in, both from the
    // constants store, so without a store the provider starts without this common content.
    if (util::SharedPtr<PluginConstantsStore> store = PluginConstantsStore::instance())
        addCommonHelpContent(userInfoProvider.get(), store->productName(), !store->isStandalone());

    // The preset library and the overlay manager come from their modules; each stays empty until a
    // product creator or the factory supplies it.
    presetDataController = _factory->createPresetDataController(util::SharedPtr<ApplicationController>());

    change(overlayManager, util::SharedPtr<OverlayManager>(new OverlayManagerImplementation(*this)));

    std::unique_ptr<OnImageControlFactory> oicFactory(_factory->createOnImageControlFactory());
    if (oicFactory) {
        // The control is asked for by name and comes back as a general interface, so the cast
        // checks that it really is the click overlay before it is used as one.
        std::unique_ptr<OICInterface> control(oicFactory->CreateControl(FastString("PinToolControl")));
        auto* pin = dynamic_cast<MouseClickPositionOverlay*>(control.get());
        ORU_ASSERT(pin);
        if (pin) {
            // Ownership is given up only after the cast succeeded. A control of another type stays
            // with the unique pointer and is deleted at the end of the block, while a matching one
            // passes to the shared pointer and must not have two owners.
            control.release();
            _pinToolControl = util::SharedPtr<MouseClickPositionOverlay>(pin);
            // The pin tool and these connections are this controller's own.
            auto lock = [this] { pinToolState = Locked; };
            // A click of either kind locks the pin tool. The change of state then runs
            // onPinToolStateChanged, which takes the overlay off again, so picking ends with one
            // click.
            _connections.emplace_back(pin->connectImageClickRelative([lock](const ClickPosition&) { lock(); }));
            _connections.emplace_back(
                pin->connectSecondImageClickRelative([lock](const ClickPosition&) { lock(); }));
        }
    }
    pinToolState = FollowMouse;

    if (application)
        _connections.emplace_back(application->autoSignal().connect([this] { selectFirstImageIfNone(); }));
    // The two index handlers depend on their timing. The one before the change still reads the old
    // index and can store that image's modules; the one after it receives the new index and loads.
    // Storing after the change would write the old modules into the wrong image.
    _connections.emplace_back(currentImageIndex.OnBeforeChange.connect([this] { onCurrentImageAboutToChange(); }));
    _connections.emplace_back(currentImageIndex.OnValueChange.connect([this](uint64_t index) { loadImage(index); }));
    _connections.emplace_back(pinToolState.OnChange.connect([this] { onPinToolStateChanged(); }));
    _connections.emplace_back(imageAvailable.OnValueChange.connect([this](bool on) { onImageAvailableChanged(on); }));
    _connections.emplace_back(imageHandler.OnChange.connect([this] { onImageHandlerChanged(); }));

    if (developer) {
        // The watchers report on their own threads; shaders and filters are touched on the GUI
        // thread only.
        auto post = [this](const eos::FileSystemChange&) {
            eos::MainThreadCaller::instance().postCall(util::Function0<void>([this] { reloadShaders(); }));
        };
        if (_shaderWatcher)
            _connections.emplace_back(_shaderWatcher->OnChange.connect(post));
        if (_commonShaderWatcher)
            _connections.emplace_back(_commonShaderWatcher->OnChange.connect(post));
    }
}

BaseApplicationController::~BaseApplicationController()
{
    // The handlers capture this controller, so they are disconnected before the members they use
    // are released. Clearing them first also keeps the steps below from setting off loads or
    // handler updates.
    _connections.clear();
    _filterModuleConnections.clear();
    _shaderWatcher.reset();
    _commonShaderWatcher.reset();
    _statefulUiElements.clear();
    // The overlay list refers to the pin control by bare pointer, so it is taken out of the
    // manager before the control is released below.
    if (pinToolOverlayHandle() && overlayManager) {
        overlayManager->RemoveOverlayList(pinToolOverlayHandle());
        pinToolOverlayHandle() = 0;
    }
    _pinToolControl.reset();
    _imageFiles.clear();
}

void BaseApplicationController::cancel()
{
    // Turning this off drops the connections to the filter modules before the application starts
    // to quit.
    imageAvailable = false;
    if (_application)
        _application->quit(BaseApplication::ExitCancel);
}

// The user's way of cancelling. With an application the request goes through its session logic,
// which can ask about edits first; cancel() itself quits without asking.
void BaseApplicationController::requestCancel()
{
    if (_application)
        _application->cancelSession();
    else
        cancel();
}

void BaseApplicationController::acceptAndQuit()
{
    imageAvailable = false;
    if (_application)
        _application->quit(BaseApplication::ExitOk);
}

// Each step can stop the ones after it. The filter state is stored before the images are written,
// so it is kept even when a save fails; the editor then stays open, because quitting needs every
// attempted save to succeed.
void BaseApplicationController::ok()
{
    if (!readyForOk())
        return;
    saveStickyFilterState();
    if (!saveAllImages())
        return;
    saveStickyStateForAllObjects();
    acceptAndQuit();
}

bool BaseApplicationController::readyForOk() const
{
    // Pressed as the editor appears or while its photograph loads: there is nothing to accept yet,
    // and a save would open the photograph a second time beside its own load.
    if (imageAvailable.get())
        return true;
    ORU_LOG(debug::LogInfo, "OK before a photograph is shown: nothing to accept yet.");
    return false;
}

void BaseApplicationController::openImages()
{
    if (!_application)
        return;
    const std::vector<gui::FileFilter> filters = {
        {FastString("Image Files (*.JPEG, *.JPG)"), FastString("JPG;JPEG;TIFF;TIF;tif;tiff;jpeg;jpg;")}};
    const std::vector<FastString> files = _application->askOpenFileNames(filters);
    if (files.empty())
        return;
    // Replacing the list loads nothing by itself; selecting the first image afterwards starts the
    // load. A cancelled dialog returned earlier, so the present list stays as it was.
    setImageFiles(files);
    selectFirstImage();
}

void BaseApplicationController::saveImageAs()
{
    if (!_application)
        return;
    // Every format the writer takes, each with the extensions its description names.
    const std::vector<gui::FileFilter> filters = {
        {FastString("JPEG (*.JPEG, *.JPG)"), FastString("JPG;JPEG")},
        {FastString("TIF (*.TIFF, *.TIF, *.tiff, *.tif)"), FastString("TIFF;TIF")},
        {FastString("PNG (*.PNG)"), FastString("PNG")}};
    const FastString name = _application->askSaveFileName(filters, FastString());
    if (name.empty())
        return;
    // The chosen name stays with the image, so a later OK writes to it too. The -1 says that this
    // save is not part of a numbered run, which leaves the counter out of the progress text.
    setSaveFileName(currentImageIndex.get(), name);
    saveImage(currentImageIndex.get(), -1);
}

void BaseApplicationController::saveFilterStateAsPreset()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration || filterModules.get().empty() || !_application || !filterModuleSerializer)
        return;
    const std::vector<gui::FileFilter> filters = {{FastString("Oru Preset (*.OP)"), FastString("OP")},
                                                  {FastString("XML (*.xml)"), FastString("XML")}};
    const FastString name = _application->askSaveFileName(filters, FastString());
    if (name.empty())
        return;
    // The modules are serialised only after a name was chosen, so cancelling the dialog costs
    // nothing and the preset holds the state at the moment of saving.
    auto preset = filterModuleSerializer->serializeModuleList(filterModules.get(), false);
    // The user must not believe a preset was kept when it was not.
    if (!preset || !preset->saveAs(name, true))
        showError(formatted(i18n::translate(FastString("The preset could not be written to '%1'.")), {name}));
}

void BaseApplicationController::openWebHelp()
{
    if (util::SharedPtr<PluginConstantsStore> store = PluginConstantsStore::instance())
        plugin_common::openWebHelp(store->productAbbreviation());
}

void BaseApplicationController::applySelectively() {}

void BaseApplicationController::showOptionsDialog()
{
    if (_application)
        _application->showOptionsDialog();
}

void BaseApplicationController::undo()
{
    auto manager = commandManager.get();
    if (manager && manager->canUndo())
        manager->undo();
}

void BaseApplicationController::redo()
{
    auto manager = commandManager.get();
    if (manager && manager->canRedo())
        manager->redo();
}

void BaseApplicationController::toggleSidePanels()
{
    // Collapses both panels unless both are collapsed already. With the left open and the right
    // collapsed, the first call collapses the left as well and the next one opens both, so the
    // panels end up in step whatever their state was.
    const bool collapse = !(leftPanelCollapsed.get() && rightPanelCollapsed.get());
    rightPanelCollapsed = collapse;
    leftPanelCollapsed = rightPanelCollapsed.get();
}

void BaseApplicationController::cycleBackgroundColor()
{
    switch (backgroundColor.get()) {
    case White:
        backgroundColor = Gray;
        break;
    case Gray:
        backgroundColor = Black;
        break;
    // Black lands here, which closes the circle white, gray, black, white. Any unexpected value
    // also restarts at white.
    default:
        backgroundColor = White;
        break;
    }
}

void BaseApplicationController::showError(const FastString& message)
{
    if (_application)
        _application->showError(message);
}

gui::Window* BaseApplicationController::mainWindow()
{
    return _application ? _application->window() : nullptr;
}

bool BaseApplicationController::isAboutMode() const
{
    return _application && _application->startMode() == 2;
}

void BaseApplicationController::beginImageLoad() {}
void BaseApplicationController::endImageLoad() {}

BaseFactory& BaseApplicationController::factory()
{
    return *_factory;
}

// The caller's configuration is written only when the preset was found; on false it keeps whatever
// it held. A missing preset library counts as not found.
bool BaseApplicationController::findPresetConfiguration(const FastString& name,
                                                        util::SharedPtr<FilterModuleXMLConfiguration>& configuration)
{
    const auto preset = presetDataController ? presetDataController->findPreset(name) : util::SharedPtr<Preset>();
    if (!preset)
        return false;
    configuration = preset->configuration();
    return true;
}

int32_t BaseApplicationController::lastIndex(const ModuleList& list) const
{
    // The size is made signed before the subtraction, so an empty list gives -1, the same value
    // the constructor uses for no active module. Subtracting first would wrap the unsigned zero to
    // a huge number.
    return static_cast<int32_t>(list.size()) - 1;
}

// The set holds bare pointers and does not own the elements, so an element has to unregister
// before it is destroyed. Null and a second registration of the same element are refused with
// false.
bool BaseApplicationController::registerStatefulUiElement(StatefulUiElement* element)
{
    if (!element) {
        ORU_ASSERT(element);
        return false;
    }
    if (!_statefulUiElements.insert(element).second) {
        ORU_ASSERT_MSG(false, "Unable to register widget as stateful ui element: the element was already "
                              "registered before.");
        return false;
    }
    return true;
}

bool BaseApplicationController::unregisterStatefulUiElement(StatefulUiElement* element)
{
    if (!element) {
        ORU_ASSERT(element);
        return false;
    }
    // The number of erased entries is 1 for a registered element and 0 otherwise, so an unbalanced
    // call is reported and leaves the set unchanged.
    const size_t numErased = _statefulUiElements.erase(element);
    if (numErased != 1) {
        ORU_ASSERT(numErased == 1);
        ORU_LOG(debug::LogError,
                "Unable to unregister stateful ui element: the given element is not currently registered.");
        return false;
    }
    return true;
}

// One flags object is passed to each registered element in turn, and each writes its own part into
// it. Fields that no element writes keep the defaults of UiStateFlags.
UiStateFlags BaseApplicationController::captureUiState()
{
    UiStateFlags flags;
    for (StatefulUiElement* element : _statefulUiElements)
        element->saveUiState(&flags);
    return flags;
}

void BaseApplicationController::applyUiState(const UiStateFlags& flags)
{
    ORU_LOG(debug::LogTrace, "Setting up new ui state.");
    ORU_LOG(debug::LogDebug, "%*") % toText(flags);
    // A copy: an element may unregister another while it applies.
    const std::vector<StatefulUiElement*> elements(_statefulUiElements.begin(), _statefulUiElements.end());
    for (StatefulUiElement* element : elements)
        element->restoreUiState(flags);
}

void BaseApplicationController::restoreUiState(const UiStateFlags& flags)
{
    leftPanelCollapsed = flags.collapseLeftPanel;
    rightPanelCollapsed = flags.collapseRightPanel;
    showHelpPanel = flags.showHelpPanel;
    if (auto current = previewMode.get()) {
        // The mode is replaced only when its family differs, so a mode already in the wanted
        // family stays exactly as it is instead of being reset to the one modeOfFamily returns.
        if (current->family() != flags.previewMode)
            previewMode = current->modeOfFamily(flags.previewMode);
    }
    backgroundColor = backgroundFromInt(flags.backgroundColorMode);
}

void BaseApplicationController::saveUiState(UiStateFlags* flags)
{
    if (!flags) {
        ORU_ASSERT(flags && "out_state_flags");
        return;
    }
    flags->collapseLeftPanel = leftPanelCollapsed.get();
    flags->collapseRightPanel = rightPanelCollapsed.get();
    flags->showHelpPanel = showHelpPanel.get();
    flags->backgroundColorMode = backgroundColor.get();
    // 0 is written when there is no preview mode, the same number loadStickyState falls back to
    // when nothing is stored.
    flags->previewMode = previewMode.get() ? previewMode.get()->family() : 0;
}

// Restores the interface from the last run, with the fixed defaults of the general settings taking
// precedence over the remembered values for background and preview. Without a configuration the
// constructor's values stay.
void BaseApplicationController::loadStickyState()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const int storedBackground = configuration->getInt(StickyUiStates, FastString("backgroundColorMode"), 1);
    const int fixedBackground = namedDefault<DefaultBackgroundColor>(
        configuration->getString(GeneralSettings, FastString("def_backgroundColorMode"), LastSetting),
        DefaultBackgroundColor::LAST_SETTING);
    // With 2 stored and the default left at LAST_SETTING, the lookup gives -1 and the background
    // becomes black. With a fixed default of id 0 the stored 2 is ignored and it becomes white.
    backgroundColor = backgroundFromInt(fixedBackground >= 0 ? fixedBackground : storedBackground);

    int kind = configuration->getInt(StickyUiStates, FastString("previewMode"), 0);
    const int fixedKind = namedDefault<DefaultPreviewMode>(
        configuration->getString(GeneralSettings, FastString("def_preview_mode"), LastSetting),
        DefaultPreviewMode::LAST_SETTING);
    if (fixedKind >= 0)
        kind = fixedKind;
    if (auto current = previewMode.get())
        previewMode = current->modeOfFamily(kind);

    rightPanelCollapsed = configuration->getBool(StickyUiStates, FastString("rightSidePanel"), false);
    leftPanelCollapsed = configuration->getBool(StickyUiStates, FastString("leftSidePanel"), false);
    showHelpPanel = configuration->getBool(StickyUiStates, FastString("showHelpPanel"), true);
}

void BaseApplicationController::saveStickyState()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // The values on screen are stored even while a fixed default overrides them at loading, so
    // they take effect again once the default goes back to LAST_SETTING.
    configuration->setInt(StickyUiStates, FastString("backgroundColorMode"), backgroundColor.get(), true);
    configuration->setInt(StickyUiStates, FastString("previewMode"),
                          previewMode.get() ? previewMode.get()->family() : 0, true);
    configuration->setBool(StickyUiStates, FastString("rightSidePanel"), rightPanelCollapsed.get(), true);
    configuration->setBool(StickyUiStates, FastString("leftSidePanel"), leftPanelCollapsed.get(), true);
    configuration->setBool(StickyUiStates, FastString("showHelpPanel"), showHelpPanel.get(), true);
}

void BaseApplicationController::saveStickyFilterState()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    // With no modules there is nothing to store, and the state saved earlier is left in place
    // rather than overwritten with an empty one.
    if (!configuration || filterModules.get().empty() || !filterModuleSerializer)
        return;
    auto state = filterModuleSerializer->serializeModuleList(filterModules.get(), true);
    if (state)
        configuration->setString(StickyFilterState, FilterConfig, state->toXmlText(), true);
}

void BaseApplicationController::applyStickyFilterState()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const FastString text = configuration->getString(StickyFilterState, FilterConfig, FastString());
    // Without a module there is nothing to apply the state to.
    if (text.empty() || filterModules.get().empty() || !filterModuleSerializer)
        return;
    // The text is parsed before the command group is opened, so unreadable text returns here
    // without leaving an empty entry in the undo history.
    FilterModuleXMLConfiguration state;
    if (!state.fromXmlText(text))
        return;
    auto manager = commandManager.get();
    // The group gathers all commands issued while the state is applied into one undo step. Its
    // title is made of two translated parts separated by a tab.
    if (manager)
        manager->beginCommandGroup();
    // Only the first module of the list receives the state, which is why an empty list was turned
    // away above.
    filterModuleSerializer->deserializeModule(filterModules.get().front(), state, true, false);
    if (manager)
        manager->endCommandGroup(i18n::translate(FastString("PRESET")) + FastString("\t") +
                                 i18n::translate(FastString("Last Filtered State Applied")));
}

void BaseApplicationController::reloadShaders()
{
    ORU_LOG(debug::LogTrace, "Reloading shader glsl files and reinitializing filters...");
    // The models are only marked as invalid here; the module list and its settings stay untouched.
    for (const auto& module : filterModules.get())
        if (module)
            if (auto model = module->filterModel())
                model->invalidate();
}

// Image list

void BaseApplicationController::updateImageCount()
{
    // The list does not announce its own changes, so the methods that add images call this once
    // they are done. Observers of the count then see one change for a whole batch of names.
    change(imageCount, static_cast<uint64_t>(_imageFiles.size()));
}

// Replaces the whole list without loading anything; the caller selects an image afterwards. Undo
// stacks, histories and stored modules of the old images go with them.
void BaseApplicationController::setImageFiles(const std::vector<FastString>& names)
{
    // The previous index names a position in the old list and would point at an unrelated image in
    // the new one.
    _previousImageIndex = NoImage;
    std::vector<util::SharedPtr<ImageFile>> files;
    files.reserve(names.size());
    for (const FastString& name : names)
        files.emplace_back(new ImageFile(name, factory()));
    // The new list is in place before the old images are destroyed by the clear, so code run by
    // their destruction already finds the new list.
    _imageFiles.swap(files);
    files.clear();
    // The file choosers offer the photographs' folder as a place.
    // A bare file name lies in the current folder.
    if (!names.empty()) {
        // The form that takes an error code reports a path that cannot be resolved instead of
        // throwing. The chooser then keeps the folder it had, and the images are listed all the
        // same.
        std::error_code error;
        const std::filesystem::path photo = std::filesystem::absolute(names.front().toStdString(), error);
        if (!error)
            gui::FileOpenDialog::setPhotographFolder(FastString(photo.parent_path().string().c_str()));
    }
    updateImageCount();
}

void BaseApplicationController::addImageFiles(const std::vector<FastString>& names)
{
    for (const FastString& name : names) {
        // Names are compared as text with the growing list, so a name that occurs twice in the
        // same call is added once. The present images keep their edits and the selection does not
        // move.
        const bool listed = std::any_of(_imageFiles.begin(), _imageFiles.end(),
                                        [&](const auto& file) { return file->_fileName == name; });
        if (!listed)
            _imageFiles.emplace_back(new ImageFile(name, factory()));
    }
    updateImageCount();
}

void BaseApplicationController::addHandedOverImageFiles(const std::vector<FastString>& names)
{
    for (const FastString& name : names) {
        const bool listed = std::any_of(_imageFiles.begin(), _imageFiles.end(),
                                        [&](const auto& file) { return file->_fileName == name; });
        if (listed)
            continue;
        _imageFiles.emplace_back(new ImageFile(name, factory()));
        // The mark makes saveAllImages leave the file out until it has been shown. A file that was
        // listed already is skipped above and stays unmarked, so it is still saved.
        _imageFiles.back()->_handedOver = true;
    }
    updateImageCount();
}

std::vector<FastString> BaseApplicationController::imageFileNames() const
{
    std::vector<FastString> names;
    for (const auto& file : _imageFiles)
        names.push_back(file->_fileName);
    return names;
}

// Going through NoImage turns the 0 into a real change even when image 0 was current, as after the
// list was replaced. The step to NoImage loads nothing, because loadImage returns for an index
// beyond the list.
void BaseApplicationController::selectFirstImage()
{
    if (_imageFiles.empty())
        return;
    currentImageIndex = NoImage;
    currentImageIndex = 0;
}

void BaseApplicationController::selectFirstImageIfNone()
{
    if (currentImageIndex.get() == NoImage)
        selectFirstImage();
}

void BaseApplicationController::setSaveFileName(uint64_t index, const FastString& name)
{
    if (index < _imageFiles.size())
        _imageFiles[index]->_saveFileName = name;
}

FastString BaseApplicationController::saveFileName(uint64_t index) const
{
    return index < _imageFiles.size() ? _imageFiles[index]->_saveFileName : FastString();
}

void BaseApplicationController::onCurrentImageAboutToChange()
{
    const uint64_t old = currentImageIndex.get();
    // NoImage lies beyond the list, so nothing is stored when no image was shown. The modules kept
    // here are what loadImage puts back when the user returns to the image.
    if (old < _imageFiles.size()) {
        _imageFiles[old]->_filterModules = filterModules.get();
        _previousImageIndex = old;
    }
}

// Loads the image at the given index and makes its state the current one, or removes it from the
// list when it cannot be opened and moves on to another. It runs as the handler of the index
// change, and directly when the index would stay the same.
void BaseApplicationController::loadImage(uint64_t index)
{
    ORU_LOG(debug::LogTrace, "Starting to load image at index '%*'.") % index;
    if (index >= _imageFiles.size())
        return;
    // With the flag off, module changes no longer reach the handler of the outgoing image. Left
    // on, the modules swapped in below would be applied to the wrong picture.
    imageAvailable = false;
    // This reference keeps the image alive for the whole load, even if the list is changed
    // meanwhile.
    const util::SharedPtr<ImageFile> file = _imageFiles[index];
    const util::SharedPtr<BaseImageHandler> handler = openImage(*file);
    if (handler) {
        // History and undo stack are switched before the modules go in, so that what follows,
        // including the first history entry, belongs to this image and not to the one left behind.
        change(historyComparisonList, file->_historyList);
        change(commandManager, file->_commandManager);
        ORU_LOG(debug::LogTrace, "Finished to load image at index '%*'.") % index;
        const uint64_t newImageIndex = index;
        ORU_ASSERT(currentImageIndex.get() == newImageIndex);
        currentImageIndex = newImageIndex;
        change(imageHandler, handler);
        beginImageLoad();
        // An image shown before gets back the modules stored when it was left. The default setup
        // is not run again, so its edits survive.
        if (file->_initialized) {
            if (filterModuleListController)
                filterModuleListController->replaceModuleList(file->_filterModules);
        } else {
            // On its first showing the image at index 0 gets the default modules. Any other takes
            // over those in use: going from image 0 to a new image 2 stores the modules of image 0
            // in image 2 and installs them there, so the look carries over.
            file->_initialized = true;
            if (currentImageIndex.get() == 0)
                createDefaultFilterModules();
            file->_filterModules = filterModules.get();
            if (currentImageIndex.get() != 0 && filterModuleListController)
                filterModuleListController->replaceModuleList(file->_filterModules);
            // The first history entry needs the modules in place, so it is made last. With an
            // empty module list there is no state to record.
            if (!filterModules.get().empty() && historyComparisonList.get())
                historyComparisonList.get()->initFirstEntry();
        }
        imageLoaded();
        endImageLoad();
        ORU_LOG(debug::LogTrace, "The image becomes available.");
        // Turned on only once handler, modules and history belong together: this reconnects the
        // module signals and passes the current modules to the new handler in one go.
        imageAvailable = true;
        ORU_LOG(debug::LogTrace, "The image is available.");
        initialStateTitle = i18n::translate(FastString("INITIAL STATE"));
        return;
    }

    // No handler came back, and openImage has already told the user why. The image is taken out so
    // that neither selecting nor saving tries it again.
    _imageFiles.erase(_imageFiles.begin() + static_cast<std::ptrdiff_t>(index));
    // The previous index names the image the user came from; it moves with the removal.
    if (_previousImageIndex != NoImage) {
        // When the image at index 1 fails and the user came from index 3, the previous index
        // becomes 2, which is where that image now stands. A previous index below the failed one
        // needs no change.
        if (_previousImageIndex == index)
            _previousImageIndex = NoImage;
        else if (_previousImageIndex > index)
            --_previousImageIndex;
    }
    if (_imageFiles.empty()) {
        auto store = PluginConstantsStore::instance();
        // A plug-in with no image left has nothing to edit and ends the session. The stand-alone
        // program stays open, and without a constants store the plug-in behaviour applies.
        if (!(store && store->isStandalone()))
            cancel();
        return;
    }
    updateImageCount();
    if (_previousImageIndex < _imageFiles.size()) {
        // A copy: the switch itself rewrites the previous index.
        const uint64_t previous = _previousImageIndex;
        currentImageIndex = previous;
        return;
    }
    // The load expects the image it loads to be the current one.
    const uint64_t fallback = std::min<uint64_t>(index, _imageFiles.size() - 1);
    // When the last of three images fails, index 2 is cut to 1 and the change of index starts the
    // load. When index 0 fails, the next image has moved to 0 and the index stays equal, so the
    // load is called directly. Each failure shortens the list, so the retries come to an end.
    if (currentImageIndex.get() != fallback)
        currentImageIndex = fallback;
    else
        loadImage(fallback);
}

// Reads a file and builds a handler for it without touching the current image, so both loadImage
// and saveImage can use it. An empty result means that a message was already shown, and callers
// need not report it again.
util::SharedPtr<BaseImageHandler> BaseApplicationController::openImage(ImageFile& image)
{
    ORU_LOG(debug::LogDebug, "Opening FileName: %*") % image._fileName;
    LoadedImage loaded;
    try {
        loaded = loadImageWithProgress(image._fileName);
    } catch (const ExceptionWithUIString& e) {
        // This exception carries a text meant for the user, so it is shown as it is. The other
        // handlers only log their text and fall through with an empty result to the general
        // message at the end.
        showError(FastString(e.what()));
        return {};
    } catch (const Exception& e) {
        ORU_LOG(debug::LogCritical, "oru::Exception: '%*'.") % e.what();
        loaded = LoadedImage();
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogCritical, "std::exception: '%*'.") % e.what();
        loaded = LoadedImage();
    }
    if (loaded && loaded->image) {
        gui::Window* window = mainWindow();
        const math::GenVec<double, 2> scale = computeScreenScale(window);
        const math::Vec2i preferredSize = computePreferredSize(window);
        // This hook runs before the handler is built and imageOpened after it. Both also run for
        // images that are opened just to be saved, so they must not assume that the image becomes
        // the current one.
        imageAboutToBeSetUp(loaded, preferredSize, scale.x, scale.y);
        util::SharedPtr<BaseImageHandler> handler = BaseImageHandler::create(loaded, preferredSize, scale.x, scale.y);
        imageOpened(handler);
        return handler;
    }
    ORU_LOG(debug::LogError, "Could not load image: '%*'.") % image._fileName;
    showError(i18n::translate(FastString("Could not load Image")));
    return {};
}

void BaseApplicationController::imageOpened(const util::SharedPtr<BaseImageHandler>&) {}

void BaseApplicationController::imageAboutToBeSetUp(const LoadedImage&, const math::Vec2i&, double, double) {}

// Runs the job through the application's performer, or directly on the calling thread when there
// is none. Callers hand in jobs that refer to their local variables, so the job must have finished
// by the time this returns.
void BaseApplicationController::performBlocking(const util::Function0<void>& job, const FastString& text)
{
    guiext::GuiBlockingPerformer::Ptr performer =
        _application ? _application->guiBlockingPerformer() : guiext::GuiBlockingPerformer::Ptr();
    if (!performer) {
        job();
        return;
    }
    performer->perform(0.0, job, text, FastString());
}

namespace {

FileIOUtilities::Ptr fileIO()
{
    FileIOUtilities::Ptr io = FileIOUtilities::instance();
    if (!io)
        throw Exception("No file input and output available");
    return io;
}

// The performer hands a worker's progress over to the GUI thread itself.
FileIOUtilities::Progress progressTo(guiext::GuiBlockingPerformer::Ptr performer)
{
    // The callback keeps its own reference to the performer, so the performer lives as long as the
    // callback does. Without a performer the progress is dropped.
    return FileIOUtilities::Progress([performer](double fraction) {
        if (performer)
            performer->setProgress(fraction);
    });
}

} // namespace

BaseApplicationController::LoadedImage BaseApplicationController::loadImageWithProgress(const FastString& fileName)
{
    const FileIOUtilities::Ptr io = fileIO();
    const FileIOUtilities::Progress progress = progressTo(
        _application ? _application->guiBlockingPerformer() : guiext::GuiBlockingPerformer::Ptr());
    LoadedImage loaded;
    // The job writes into the local result by reference. If it throws, the result is not returned
    // and the caller's handlers decide what to show.
    performBlocking([&] { loaded = io->load(fileName, progress); }, i18n::translate(FastString("Loading image")));
    return loaded;
}

void BaseApplicationController::saveImageWithProgress(const ImageFileAbstraction::Ptr& image, const FastString& text,
                                                      int option)
{
    const FileIOUtilities::Ptr io = fileIO();
    const FileIOUtilities::Progress progress = progressTo(
        _application ? _application->guiBlockingPerformer() : guiext::GuiBlockingPerformer::Ptr());
    performBlocking([&] { io->save(image, progress, static_cast<imaging::PixelFormat>(option)); }, text);
}

// The base starts an image without any modules. loadImage calls this only for the first showing of
// the image at index 0.
void BaseApplicationController::createDefaultFilterModules()
{
    if (filterModuleListController)
        filterModuleListController->replaceModuleList(ModuleList());
}

void BaseApplicationController::imageLoaded() {}
void BaseApplicationController::imageSaved(const FastString&) {}

void BaseApplicationController::reportSaveError(const FastString&, const FastString& message)
{
    showError(message);
}

// Writes one image and reports the outcome through imageSaved or reportSaveError. The position is
// its place in a numbered run, counted from 0, or negative for a single save. An index beyond the
// list, NoImage included, returns false without a message.
bool BaseApplicationController::saveImage(uint64_t index, int64_t position)
{
    if (index >= _imageFiles.size())
        return false;
    ImageFile& file = *_imageFiles[index];
    util::SharedPtr<BaseImageHandler> handler;
    // The current image is saved through the handler already open, which has received the modules
    // on screen. Opening the file again would read the photograph a second time.
    if (index == currentImageIndex.get()) {
        handler = imageHandler.get();
        if (!handler)
            return false;
        handler->setSaveFileName(file._saveFileName);
    } else {
        // An image that was never shown has no modules of its own and takes those in use now, so
        // one edit can be applied to a whole run. It stays marked as not initialised, so its first
        // showing still sets it up in full.
        if (!file._initialized)
            file._filterModules = filterModules.get();
        handler = openImage(file);
        if (!handler)
            return false;
        handler->setSaveFileName(file._saveFileName);
        handler->setFilterModules(file._filterModules);
    }

    // The message doubles as the result: each handler below fills it, and if it is still empty
    // after them the file counts as written.
    FastString message;
    const auto cannotWrite = [&file] {
        return formatted(i18n::translate(FastString("File cannot be written. Please check to ensure you have "
                                                    "write access. The location that the file was tried "
                                                    "to access was '%*'.")),
                         {file._saveFileName});
    };
    try {
        FastString text;
        // In a run over 3 images, position 0 gives the text with 1 / 3. With fewer than two images
        // or a negative position the counter is left out.
        if (imageCount.get() < 2 || position < 0)
            text = i18n::translate(FastString("Saving image"));
        else
            text = formatted(i18n::translate(FastString("Saving image ( %1 / %2 )")),
                             {FastString::fromInt(position + 1), FastString::fromUInt(imageCount.get())});
        // The save name was set on the handler before this point, because the file description
        // built here is made from the handler.
        saveImageWithProgress(handler->createSaveImageFile(), text, 0);
    } catch (const ExceptionWithUIString& e) {
        message = FastString(e.what());
    } catch (const imgio::ImageIOException& e) {
        // The first matching handler wins, so the specific exceptions stand before the broader
        // ones. The same holds further down, where running out of memory would otherwise be caught
        // as an ordinary std::exception and lose its own message.
        ORU_LOG(debug::LogDebug, "Caught a oru::Exception. Error was: %1") % e.what();
        // A refused process is no fault of the folder: the message names the limit to raise.
        message = e.kind() == imgio::ImageIOException::Kind::Refused
                      ? formatted(i18n::translate(FastString("The file '%*' was not saved: %*")),
                                  {file._saveFileName, FastString(e.what())})
                      : cannotWrite();
    } catch (const Exception& e) {
        ORU_LOG(debug::LogDebug, "Caught a oru::Exception. Error was: %1") % e.what();
        message = cannotWrite();
    } catch (const std::bad_alloc&) {
        message = i18n::translate(
            FastString("Not enough memory available to create a full resolution image for saving"));
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogDebug, "Caught a std::exception. Error was: %1") % e.what();
        message = i18n::translate(FastString("An unexpected error occurred while saving your image."));
    } catch (...) {
        message = i18n::translate(FastString("An unexpected error occurred while saving your image."));
    }
    if (message.empty()) {
        imageSaved(handler->getSaveFileName());
        return true;
    }
    reportSaveError(handler->getSaveFileName(), message);
    return false;
}

// Saves the listed images one after the other and tells whether all of them succeeded. An empty
// list gives false, which keeps ok() from quitting.
bool BaseApplicationController::saveAllImages()
{
    if (_imageFiles.empty())
        return false;
    std::vector<uint64_t> order(_imageFiles.size());
    std::iota(order.begin(), order.end(), uint64_t(0));
    // The current image moves to the front by trading places with the first. With four images and
    // index 2 current, the order becomes 2, 1, 0, 3. NoImage lies beyond the list and leaves the
    // order alone.
    if (currentImageIndex.get() < order.size())
        std::swap(order[0], order[currentImageIndex.get()]);
    // A handed-over document never shown here has no edits of its own: it is left as it is.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [this](uint64_t index) {
                                   const ImageFile& file = *_imageFiles[index];
                                   return file._handedOver && !file._initialized &&
                                          index != currentImageIndex.get();
                               }),
                order.end());
    bool all = true;
    // The save stands to the left of the and, so it runs even after an earlier failure. With the
    // operands swapped, the first failure would skip all remaining images.
    for (size_t i = 0; i < order.size(); ++i)
        all = saveImage(order[i], static_cast<int64_t>(i)) && all;
    return all;
}

bool BaseApplicationController::saveImageUnpositioned(uint64_t index)
{
    return saveImage(index, -1);
}

void BaseApplicationController::takeScreenshot(const FastString& fileName)
{
    if (_application)
        _application->takeScreenshot(fileName);
}

// The module connections exist only while an image is available. The update methods assert that,
// so they must not be connected or called outside this span.
void BaseApplicationController::onImageAvailableChanged(bool available)
{
    if (!available) {
        _filterModuleConnections.clear();
        return;
    }
    _filterModuleConnections.emplace_back(filterModules.OnChange.connect([this] { updateHandlerFilterModules(); }));
    _filterModuleConnections.emplace_back(
        comparisonFilterModules.OnChange.connect([this] { updateHandlerComparisonModules(); }));
    // Changes made while the image was loading passed without a connection, so both module lists
    // are handed over once here. Without these calls the new handler would wait for the next edit
    // to get its modules.
    updateHandlerFilterModules();
    updateHandlerComparisonModules();
}

void BaseApplicationController::updateHandlerFilterModules()
{
    ORU_ASSERT(imageAvailable.get());
    if (auto handler = imageHandler.get())
        handler->setFilterModules(filterModules.get());
}

void BaseApplicationController::updateHandlerComparisonModules()
{
    ORU_ASSERT(imageAvailable.get());
    if (auto handler = imageHandler.get())
        handler->setComparisonFilterModules(comparisonFilterModules.get());
}

void BaseApplicationController::onImageHandlerChanged()
{
    util::SharedPtr<BaseImageHandler> handler = imageHandler.get();
    if (!handler)
        return;
    // Transparent areas show the checkerboard; the hook finds the window through the registered
    // controller, since the images may outlive this one.
    auto drawBehind = [](gui::Canvas* canvas, const std::vector<gui::GuiVec2>& corners, const gui::GuiTransform&) {
        if (auto controller = ApplicationController::instance())
            drawCheckerBoard(canvas, controller->mainWindow(), corners);
    };
    // Either image may be empty, so each is tested. The hook holds no reference to the handler or
    // to this controller.
    for (auto image : {handler->getScreenScaledImage(), handler->getOtherScreenScaledImage()})
        if (image)
            image->setPreDrawHook(drawBehind);
}

void BaseApplicationController::onPinToolStateChanged()
{
    OverlayListId& handle = pinToolOverlayHandle();
    // Picking hides the cross hair and puts the pin control on the image through the overlay
    // manager. Any other state takes the overlay off again if one is listed, so leaving picking
    // works the same whichever state follows.
    if (pinToolState.get() == Picking) {
        crossHairVisible = false;
        if (_pinToolControl && overlayManager) {
            _pinToolControl->setActive(true);
            handle = overlayManager->AddOverlayList(OverlayList{_pinToolControl.get()});
        }
        return;
    }
    if (handle && overlayManager) {
        overlayManager->RemoveOverlayList(handle);
        // Clearing the handle marks the overlay as gone, so neither the next change of state nor
        // the destructor removes it a second time.
        handle = 0;
    }
}

} // namespace oru::plugin_common
