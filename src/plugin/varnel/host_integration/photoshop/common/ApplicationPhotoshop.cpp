/*
 * Runs the product as an application inside the host, from start-up through applying recorded
 * settings to closing the modal window with an exit code. launch constructs the object,
 * initialises it, starts the GUI and then emits the signal that the GUI is ready. Filter state
 * travels as XML: the live modules are serialised into a document, and a document is read back
 * into a module list that replaces the live one. settleOnRecordedState and recordedStateDocument
 * work as a pair through two fields, so that the document handed out is the one the settled
 * modules were read from. Most methods quietly do nothing when the controller or one of its
 * services is absent.
 */
#include "plugin/varnel/host_integration/photoshop/common/ApplicationPhotoshop.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/SystemInformation.h"
#include "filesystem/FSOperations.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/FilterModuleManager.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/Window.h"
#include "gui/x11/ApplicationWin32.h"
#include "guiext/GuiBlockingPerformer.h"
#include "i18n/Translate.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/core/IHistoryComparisonList.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/PluginProgressDialog.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterFileIOUtilities.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "plugin/common/io/Configuration.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationControllerPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/common/WindowFormPhotoshop.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"
#include "undo/CommandManager.h"
#include "xml/XmlDocument.h"

namespace oru::varnel {

using text::FastString;

namespace {

// Gives null when there is no controller or it is of another type, which is why callers test the
// result.
util::SharedPtr<plugin_common::BaseApplicationController> baseController(plugin_common::BaseApplication& app)
{
    return util::dynamicPointerCast<plugin_common::BaseApplicationController>(app.controller());
}

} // namespace

ApplicationPhotoshop::ApplicationPhotoshop(const util::SharedPtr<plugin_common::PluginConstantsStore>& store,
                                           int startMode,
                                           const util::SharedPtr<eos::SystemInformation>& systemInformation,
                                           photoshop::PhotoshopFilterInterface* instance)
    : VarnelApplication(store, startMode, systemInformation), PSPluginApplication(instance)
{
}

ApplicationPhotoshop::~ApplicationPhotoshop()
{
    // Emitted in the destructor body, while the members and base classes still exist for listeners
    // that reach back to them.
    notifyGuiShutdown();
}

util::SharedPtr<ApplicationPhotoshop>
ApplicationPhotoshop::launch(photoshop::PhotoshopFilterInterface* instance,
                             const util::SharedPtr<plugin_common::PluginConstantsStore>& store, int startMode)
{
    util::SharedPtr<eos::SystemInformation> information(eos::SystemInformation::create());
    util::SharedPtr<ApplicationPhotoshop> application(
        new ApplicationPhotoshop(store, startMode, information, instance));
    // Kept out of the constructor, because virtual calls made while a base class is being
    // constructed would not reach the overrides in this class.
    application->init();
    gui::Application* gui = gui::hasApplication() ? gui::application() : nullptr;
    // An application that is already initialised is not started a second time; only the signal
    // below is emitted again.
    if (gui && !gui->isInitialized() && !gui->startup(true)) {
        ORU_LOG(debug::LogError, "Application startup failed: %*") % gui->startupFailure();
        // Run without its services, the filter would wait for ever on calls this thread refuses.
        throw ApplicationStartupError("the filter could not start: " + gui->startupFailure());
    }
    if (gui) {
        // The search path is added before the signal, so that handlers which already draw can find
        // the common resources.
        if (auto renderer = gpu::renderer())
            renderer->addSearchPath(filesystem::join(gui->resourceFolder(), FastString("common")));
        gui->OnGuiInitialize.emit();
    }
    return application;
}

void ApplicationPhotoshop::init()
{
    // The base class goes first: the document name can only be handed over once a controller
    // exists.
    VarnelApplication::init();
    photoshop::PhotoshopFilterInterface* instance = filterInstance();
    if (instance && instance->filterRecord()) {
        if (auto controller = baseController(*this))
            controller->setImageFiles({instance->filterRecord()->documentName()});
    }
}

// Example: with the brush code stored, quit(ExitOk) leaves it in place, while
// quit(ExitSeparateLayer) overwrites it. The modal loop ends with the stored code and uses the
// argument only if that code is zero.
void ApplicationPhotoshop::quit(int exitCode)
{
    // Waiting GL jobs get their turn before the window is hidden, and only if the GUI was really
    // started.
    if (gui::hasApplication() && gui::application()->isInitialized())
        thread::defaultJobDispatcher()->processGLJobs(20);
    if (_window)
        _window->hide(false);
    // A plain OK never replaces the brush or separate-layer code set just before it.
    if (this->exitCode() == 0 || exitCode != PSPluginApplication::ExitOk)
        setExitCode(exitCode);
    if (_window)
        _window->endModal(this->exitCode() ? this->exitCode() : exitCode);
}

void ApplicationPhotoshop::showError(const FastString& message)
{
    photoshop::PhotoshopFilterInterface* instance = filterInstance();
    if (!instance || !instance->runsWithoutDialog()) {
        VarnelApplication::showError(message);
        return;
    }
    ORU_LOG(debug::LogError, "Photoshop: %*") % message;
    // Only the first message of the run is kept; later ones go to the log alone, so a follow-up
    // error cannot cover the one that came before it.
    if (_playbackError.empty())
        _playbackError = message;
}

void ApplicationPhotoshop::initFileIO()
{
    // Without a filter record the member stays as it was.
    photoshop::PhotoshopFilterInterface* instance = filterInstance();
    if (instance && instance->filterRecord())
        _fileIOUtilities = photoshop::PhotoshopFilterFileIOUtilities::create(instance->filterRecord());
}

void ApplicationPhotoshop::createApplicationController()
{
    // The factory also registers this object as the singleton, so the member and
    // ApplicationController::instance() refer to the same controller.
    _applicationController = createApplicationControllerPhotoshop(this, filterInstance());
}

void ApplicationPhotoshop::onGuiInitialize(gui::Window* parent)
{
    (void)parent;
    // The host program owns no window of ours to hang the editor under; a native host window is
    // only a placement hint that the window system keeps.
    VarnelApplication::onGuiInitialize(nullptr);
}

void ApplicationPhotoshop::createMainWindowForm()
{
    // Takes the controller as it is now, so createApplicationController has to run before this.
    _mainWindowForm = WindowFormPhotoshop::create(filterInstance(), _applicationController);
}

void ApplicationPhotoshop::createGuiBlockingPerformer()
{
    // Reads the window at this moment: if none has been created yet, the performer gets a null
    // parent.
    gui::Window* parent = _window.get();
    _guiBlockingPerformer = util::SharedPtr<guiext::GuiBlockingPerformer>(
        new guiext::GuiBlockingPerformer(parent, thread::defaultThreadPool(),
                                         guiext::GuiBlockingPerformer::ProgressDialogFactory(
                                             [](gui::Window* owner) -> guiext::IProgressDialog* {
                                                 return new plugin_common::PluginProgressDialog(owner);
                                             })));
    _guiBlockingPerformer->setBringParentToFront(false);
    // saveImageWithProgress fetches the performer through this instance; without one it runs the
    // saver directly, with no progress dialog.
    guiext::GuiBlockingPerformer::setInstance(_guiBlockingPerformer);
}

void ApplicationPhotoshop::notifyGuiShutdown()
{
    if (gui::hasApplication())
        gui::application()->OnGuiShutdown.emit();
}

util::SharedPtr<imgio::ImageLoaderInterface> ApplicationPhotoshop::createHostImageLoader()
{
    // A loader is created in any case; without an instance it gets an empty record pointer.
    photoshop::PhotoshopFilterInterface* instance = filterInstance();
    return util::SharedPtr<imgio::ImageLoaderInterface>(new photoshop::imageio::PhotoshopFilterImageLoader(
        instance ? instance->filterRecord() : photoshop::PhotoshopFilterRecord::Ptr()));
}

// Returns a null pointer when there is no controller, module, serializer or serialised
// configuration, so callers have to test the result.
ApplicationPhotoshop::XmlDocumentPtr ApplicationPhotoshop::filterStateDocument()
{
    auto controller = this->controller();
    if (!controller)
        return XmlDocumentPtr();
    const ModuleList list = controller->filterModules.get();
    if (list.empty() || !controller->filterModuleSerializer)
        return XmlDocumentPtr();
    auto configuration = controller->filterModuleSerializer->serializeModuleList(list, true);
    if (!configuration)
        return XmlDocumentPtr();
    // The root name also tells the two document forms apart on reading: applyFilterStateDocument
    // treats a root called "params" differently, so this name must never be that. Without a
    // constants store it is "Tonvale2_filter".
    const FastString name =
        (_constantsStore ? _constantsStore->productNameWithoutBlanks() : FastString("Tonvale2")) +
        FastString("_filter");
    XmlDocumentPtr document(new xml::XmlDocument(name));
    configuration->writeGroups(document->root());
    return document;
}

void ApplicationPhotoshop::addImageFiles(const std::vector<FastString>& names)
{
    if (auto controller = baseController(*this))
        controller->addImageFiles(names);
}

void ApplicationPhotoshop::saveResult()
{
    if (auto controller = baseController(*this))
        controller->saveImage(0, -1);
}

void ApplicationPhotoshop::applyFilterModules(const ModuleList& list)
{
    auto controller = this->controller();
    if (!controller)
        return;
    // An empty list is handed on too, so settings that yield no module replace the present modules
    // instead of leaving them.
    if (controller->filterModuleListController)
        controller->filterModuleListController->setModuleList(list);
    // Comes after the transfer, because it clears the commands which that transfer has just
    // recorded.
    startHistoryHere(i18n::translate(FastString("INITIAL STATE")));
}

void ApplicationPhotoshop::startHistoryHere(const FastString& initialStateName)
{
    auto controller = this->controller();
    if (!controller)
        return;
    // Moving the recorded values into the live modules was recorded parameter by parameter: steps
    // under internal names that would undo the setting back to the defaults.
    if (auto manager = controller->commandManager.get())
        manager->clear();
    // Set before the first history entry is replaced, so that the new entry can already take this
    // name.
    controller->initialStateName = initialStateName;
    if (auto history = controller->historyComparisonList.get())
        history->replaceFirstEntry();
}

void ApplicationPhotoshop::applyFilterStateDocument(const XmlDocumentPtr& document)
{
    // A missing or empty document leaves the live modules and the history untouched, unlike one
    // that is read but yields no modules.
    if (!document || document->empty())
        return;
    ModuleList list;
    // The root name picks the reader: "params" holds separate config and cpset nodes, and any
    // other root is read as the form filterStateDocument writes.
    if (document->root().name() == FastString("params")) {
        list = readParamsForm(document);
    } else if (auto controller = this->controller(); controller && controller->filterModuleSerializer) {
        plugin_common::FilterModuleXMLConfiguration configuration;
        configuration.readFromDocument(*document);
        list = controller->filterModuleSerializer->deserializeModuleList(configuration, true);
    }
    applyFilterModules(list);
}

// Writes the live state to a document, reads it back and puts the result into the live modules.
// Values that change on the way through text are then the same in the written pixels and in a
// later playback.
void ApplicationPhotoshop::settleOnRecordedState()
{
    auto controller = this->controller();
    if (!controller || !controller->filterModuleListController || !controller->filterModuleSerializer)
        return;
    const XmlDocumentPtr document = filterStateDocument();
    if (!document || document->empty())
        return;
    // The same reading and transfer into the live modules that a playback makes.
    plugin_common::FilterModuleXMLConfiguration configuration;
    configuration.readFromDocument(*document);
    const ModuleList list = controller->filterModuleSerializer->deserializeModuleList(configuration, true);
    // Nothing could be read back, so the live modules and the previously settled pair stay as they
    // are.
    if (list.empty())
        return;
    // Goes straight to the list controller and not through applyFilterModules, which would clear
    // the undo steps and restart the history although the editor may stay open after a failed
    // save.
    controller->filterModuleListController->setModuleList(list);
    // Serialised again after the transfer, since the text may now differ from the document it was
    // read from. This second text is what later shows whether the state has been changed.
    const XmlDocumentPtr settled = filterStateDocument();
    _settledFrom = document;
    _settledText = settled ? settled->toString() : FastString();
}

// Example: document A was read back and the modules then serialise as text B. While they still
// give B, A is returned, because reading A is what leads to B. After a further edit they give C,
// and the current document is returned instead.
ApplicationPhotoshop::XmlDocumentPtr ApplicationPhotoshop::recordedStateDocument()
{
    const XmlDocumentPtr current = filterStateDocument();
    if (_settledFrom && current && current->toString() == _settledText)
        return _settledFrom;
    return current;
}

ApplicationPhotoshop::ModuleList ApplicationPhotoshop::readParamsForm(const XmlDocumentPtr& document)
{
    auto controller = plugin_common::ApplicationController::instance();
    ORU_ASSERT(controller); // appctrl
    if (!controller || !controller->filterModuleSerializer)
        return ModuleList();
    const xml::XmlDocument::NodeIterator root = document->root();
    xml::XmlDocument::NodeIterator config, cpset;
    // The first config and the first cpset win: once an iterator is valid, later nodes of the same
    // name are passed over.
    for (xml::XmlDocument::NodeIterator child = root.firstChild(); child.valid(); ++child) {
        const FastString name = child.name();
        if (!config.valid() && name == FastString("config"))
            config = child;
        else if (!cpset.valid() && name == FastString("cpset"))
            cpset = child;
    }
    // Control points alone are not enough, because without a config there is no module to receive
    // them.
    if (!config.valid())
        return ModuleList();
    util::SharedPtr<plugin_common::Configuration> configuration(new plugin_common::Configuration());
    configuration->readFromNode(config);
    ModuleList list = controller->filterModuleSerializer->deserializeModuleList(configuration, false);
    // The control points go into the model of the first module only, and must wait until the
    // config has produced that module.
    if (cpset.valid() && !list.empty() && list.front() && list.front()->filterModel())
        list.front()->filterModel()->deserialize(cpset);
    return list;
}

// The sources are tried in a fixed order, and only the first one present is used: with both a
// document and a preset name, the preset is ignored. This holds even if the chosen source turns
// out to yield nothing.
void ApplicationPhotoshop::applyRecordedSettings(const XmlDocumentPtr& document,
                                                 const FastString& filterModuleId,
                                                 const FastString& presetName)
{
    if (document && !document->empty()) {
        applyFilterStateDocument(document);
    } else if (!filterModuleId.empty()) {
        applyFilterModuleById(filterModuleId);
    } else if (!presetName.empty()) {
        auto controller = this->controller();
        // A preset is applied only once an image is available; otherwise the call has no effect.
        if (controller && controller->filterModuleListController && controller->imageAvailable.get()) {
            controller->filterModuleListController->applyPreset(presetName, true);
            // The applied name shows whether the preset was taken over. If it was not, the history
            // keeps its old beginning.
            if (controller->filterModuleListController->appliedPresetName() == presetName)
                startHistoryHere(presetName);
        }
    }
}

void ApplicationPhotoshop::applyDefaultSettings()
{
    // The defaults here are the sticky state, the counterpart of what quitWithoutWriting stores
    // when a session ends.
    if (auto controller = baseController(*this))
        controller->applyStickyFilterState();
}

void ApplicationPhotoshop::applyFilterModuleById(const FastString& id)
{
    auto controller = this->controller();
    if (!controller)
        return;
    // The id comes with the host's recorded setting: one this product does not know is refused here.
    const bool known = controller->filterModuleManager && controller->filterModuleManager->knowsId(id);
    if (!known)
        ORU_LOG(debug::LogWarning, "The recorded filter module '%*' is unknown.") % id;
    // An unknown id is not passed to the factory and gives a null module.
    util::SharedPtr<filtermodule::IFilterModule> module =
        known && controller->filterModuleListController
            ? controller->filterModuleListController->createFilterModule(id)
            : util::SharedPtr<filtermodule::IFilterModule>();
    // Stays empty for a null module, so an unknown id clears the module list instead of keeping
    // the previous filter.
    ModuleList list;
    if (module)
        list.push_back(module);
    if (controller->filterModuleListController)
        controller->filterModuleListController->setModuleList(list);
    // The history begins under the module's display name, or under the translated general name
    // when no module was made.
    startHistoryHere(module ? module->moduleInfo().displayName
                            : i18n::translate(FastString("INITIAL STATE")));
}

// Asks the registered controller for the name of the applied preset; the result is empty when
// there is no controller or list controller.
FastString ApplicationPhotoshop::actionName() const
{
    auto controller = plugin_common::ApplicationController::instance();
    if (!controller || !controller->filterModuleListController)
        return FastString();
    return controller->filterModuleListController->appliedPresetName();
}

} // namespace oru::varnel
