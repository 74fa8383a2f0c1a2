/*
 * Carries a filter call from service start-up to the recording of its result. The constructor
 * brings up the constants store, the clean-up object, the module and the GUI application; the run
 * methods launch the product application on top of them, apply a recorded or default filter state,
 * and either show the editor modally or save at once. How the run ended is kept in _exitCode,
 * which the destructor reads before it takes the services down: with 2 it writes nothing to the
 * host's descriptor. A path that must leave no recording therefore sets 2 before it returns or
 * throws.
 */
#include "plugin/varnel/host_integration/photoshop/filter/PhotoshopVarnel.h"

#include <cstdio>
#include <memory>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "eos/MainThreadCaller.h"
#include "filtermodule/FilterModuleManager.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "gui/Application.h"
#include "gui/Window.h"
#include "guiext/GuiBlockingPerformer.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/base/ExitException.h"
#include "plugin/common/base/InitCleanupBase.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/host_integration/photoshop/ApplicationPhotoshop.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"
#include "plugin/common/host_integration/photoshop/RecordedSetting.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/filter/BasePluginConstantsStore.h"
#include "plugin/varnel/host_integration/photoshop/filter/ProductIdentity.h"
#include "xml/XmlDocument.h"

namespace oru::varnel {

using text::FastString;
namespace host = platform::host;

namespace {

// One slot for the whole process, built on first use, so a hook can be set before a filter
// instance exists and stays set for later ones.
PhotoshopVarnel::DialogHook& dialogHook()
{
    static PhotoshopVarnel::DialogHook hook;
    return hook;
}

// Takes the services the constructor brought up down again, newest first.
void removeGuiApplication()
{
    // The constructor's catch block can get here before setApplication() has run, so a missing
    // application is a normal case.
    if (!gui::hasApplication())
        return;
    // An application that was never initialised skips shutdown() but still has to be destroyed
    // below.
    if (auto* app = dynamic_cast<gui::ApplicationPhotoshop*>(gui::application()); app && app->isInitialized())
        app->shutdown();
    gui::destroyApplication();
}

// The played-back filter state, checked: what cannot be read throws RecordedSettingError (its
// message is the cause the host shows); numbers out of range are clamped and said on stderr.
ApplicationPhotoshop::XmlDocumentPtr checkedRecordedSetting(const FastString& text)
{
    xml::XmlDocument parsed = photoshop::parseRecordedSetting(text);
    if (parsed.root().name() == FastString("params")) {
        // The older layout keeps its values in a configuration that the product's serializer reads.
        xml::XmlDocument::NodeIterator config;
        for (auto child = parsed.root().firstChild(); child.valid() && !config.valid(); ++child)
            if (child.name() == FastString("config"))
                config = child;
        if (!config.valid())
            throw photoshop::RecordedSettingError("the recorded setting holds no filter module");
        // A trial reading: values is only checked, and what the caller gets is the parsed document
        // itself.
        plugin_common::Configuration values;
        if (!values.readFromNode(config))
            throw photoshop::RecordedSettingError("the recorded setting is damaged: its values cannot be read");
        photoshop::checkRecordedValues(values);
        return ApplicationPhotoshop::XmlDocumentPtr(new xml::XmlDocument(parsed));
    }
    plugin_common::FilterModuleXMLConfiguration configuration;
    if (!configuration.readFromDocument(parsed))
        throw photoshop::RecordedSettingError("the recorded setting is damaged: its filter state cannot be read");
    auto controller = plugin_common::ApplicationController::instance();
    // Without a controller the manager is null, and the factory below then gives no module for any
    // id, just as for an unknown one.
    auto manager = controller ? controller->filterModuleManager : nullptr;
    const auto notes = photoshop::checkRecordedFilterState(
        configuration, photoshop::ModuleFactory([manager](const FastString& id) {
            // An id the product does not know is the setting's fault: no module, and the check says so.
            return manager && manager->knowsId(id) ? manager->createFilterModule(id)
                                                   : util::SharedPtr<filtermodule::IFilterModule>();
        }));
    // Without notes the recorded document goes on as it was parsed. With notes it is rebuilt at
    // the end from the checked configuration, so that the clamped numbers are applied and not the
    // recorded ones.
    if (notes.empty())
        return ApplicationPhotoshop::XmlDocumentPtr(new xml::XmlDocument(parsed));
    for (const std::string& note : notes) {
        ORU_LOG(debug::LogWarning, "Photoshop: %*") % note;
        std::fprintf(stderr, "%s: %s\n", productName().toStdString().c_str(), note.c_str());
    }
    return ApplicationPhotoshop::XmlDocumentPtr(new xml::XmlDocument(configuration.toXmlDocument()));
}

} // namespace

void PhotoshopVarnel::setDialogHook(DialogHook hook)
{
    dialogHook() = std::move(hook);
}

PhotoshopVarnel::PhotoshopVarnel(const photoshop::PhotoshopFilterRecord::Ptr& record, std::intptr_t* data,
                                 std::int16_t* result)
    : PhotoshopFilterInterface(record, data, result)
{
    gpu::TextureTargetGL::setUnbindFBOAfterRender(true);
    // Both facts are set before the constants store exists, so whoever asks the store gets the
    // answers for this instance and not for the one before it.
    setHostIsPhotoshop(_isPhotoshopHost);
    setDialogRequested(!runsWithoutDialog());
    // The destructor does not run for an object whose constructor throws, so the catch block has
    // to undo the finished steps itself. The members not yet set are null there, and resetting
    // them does nothing.
    try {
        _constants = util::SharedPtr<plugin_common::PluginConstantsStore>(new BasePluginConstantsStore());
        plugin_common::PluginConstantsStore::setInstance(_constants);
        _initCleanup = util::SharedPtr<plugin_common::InitCleanupBase>(
            new plugin_common::InitCleanupBase(FastString(), FastString()));
        _module = util::SharedPtr<eos::Module>(new eos::ModuleLinux());
        gui::setApplication(std::make_unique<gui::ApplicationPhotoshop>(_module));
        _initCleanup->initApplicationFolders();
    } catch (...) {
        removeGuiApplication();
        _initCleanup.reset();
        _constants.reset();
        _module.reset();
        throw;
    }
}

PhotoshopVarnel::~PhotoshopVarnel()
{
    // An exception leaving a destructor would end the process. A failed recording is therefore
    // only logged, and the services below still come down.
    try {
        // An About instance has no filter record. Giving it exit code 2 keeps it out of the block
        // below, which calls through that record.
        if (!_filterRecord)
            _exitCode = 2;
        // Without an application nothing is recorded, and no writer is opened either: committing an
        // empty one would replace the 5100 that cancelRun has already handed to the host.
        if (_exitCode != 2 && _app) {
            std::unique_ptr<photoshop::PhotoshopDescriptorWriter> writer(
                _filterRecord->createDescriptorWriter());
            if (writer) {
                const std::int32_t state = finalResultState(writer.get());
                // The state is left out only if all three hold: an earlier result can be read,
                // this run ended in kStateDone, and the layer is no smart object. A smart object
                // in kStateDone, for example, still gets its 'conf' written.
                if (!(readIncomingResult() && state == photoshop::kStateDone && !isSmartObject())) {
                    const ApplicationPhotoshop::XmlDocumentPtr document = _app->recordedStateDocument();
                    // A null document is written as an empty text and not skipped: on playback a
                    // present but empty 'conf' means no modules, while a missing one brings in the
                    // default settings.
                    writer->writeEncodedText(host::fourCC("conf"),
                                             document ? document->toString() : FastString());
                }
                const FastString name = _app->actionName();
                if (!name.empty())
                    writer->writeText(host::fourCC("name"), name + FastString(" (TVL 2)"));
            }
        }
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Photoshop: recording the result failed (%*)") % e.what();
    }
    // The application goes first because it was launched on top of the services. The module is
    // released last, since the GUI application was constructed with it.
    _app.reset();
    guiext::GuiBlockingPerformer::setInstance(guiext::GuiBlockingPerformer::Ptr());
    removeGuiApplication();
    _initCleanup.reset();
    _constants.reset();
    _module.reset();
}

std::int32_t PhotoshopVarnel::launchApplication(int startMode)
{
    if (_app) {
        ORU_ASSERT(!_app);
        return 0;
    }
    try {
        // Only a start-up failure is translated, into the RunStoppedError that filterMain()
        // reports to the host without asserting. An ExitException passes through to the run
        // methods, which treat it as a cancel.
        _app = ApplicationPhotoshop::launch(this, _constants, startMode);
    } catch (const ApplicationStartupError& e) {
        throw RunStoppedError(e.what());
    }
    return 0;
}

std::int32_t PhotoshopVarnel::runAbout()
{
    if (_app) {
        ORU_ASSERT(!_app);
        return 0;
    }
    try {
        // About launches with start mode 2, where the two run methods pass 1 on a first run and 0
        // otherwise.
        launchApplication(2);
    } catch (const plugin_common::ExitException&) {
        ORU_LOG(debug::LogDebug, "Photoshop: ExitException");
        // _exitCode can stay as it is, because the destructor sets it to 2 for an instance without
        // a filter record.
        return host::kUserCancelled;
    }
    return 0;
}

void PhotoshopVarnel::makeFirstImageCurrent()
{
    auto controller = util::dynamicPointerCast<plugin_common::BaseApplicationController>(
        plugin_common::ApplicationController::instance());
    // The pointer is also null if the controller is of another type; then no image is selected.
    if (controller)
        controller->selectFirstImageIfNone();
}

// Launches the application, runs its window modally and turns the exit code into a result state.
// OK, brush and separate layer answer 0; a cancelled or unknown exit answers with what cancelRun()
// returns, and an error of the application comes before all of these.
std::int32_t PhotoshopVarnel::runWithDialog()
{
    // The editor would wait for a person who cannot see it.
    if (!platform::x11::display())
        throw RunStoppedError("the editor needs an X display and none could be opened");
    try {
        launchApplication(isFirstRun() ? 1 : 0);
    } catch (const plugin_common::ExitException&) {
        ORU_LOG(debug::LogDebug, "Photoshop: ExitException");
        _exitCode = 2;
        return cancelRun();
    }
    // One exit code covers two causes, told apart by singleInstanceRefusal(): a text is passed on
    // as the cause, and an empty one means the settings folder is taken.
    if (_app && _app->exitCode() == plugin_common::BaseApplication::ExitOtherInstance) {
        if (const text::FastString refusal = _app->singleInstanceRefusal(); !refusal.empty()) {
            // Without the lock a second editor could open on the same settings unseen.
            _exitCode = 2;
            // Called for its effect on the host; its answer is dropped because the exception
            // carries the cause.
            cancelRun();
            throw RunStoppedError(refusal.toStdString() + "; the editor did not open");
        }
        // Said before any window shows: the person's edit would be lost to the other one's save.
        std::string folder = _initCleanup ? _initCleanup->userFolder().toStdString() : std::string();
        // Trailing slashes are dropped for the message: "/a/b//" becomes "/a/b", while a lone "/"
        // stays because the loop stops at one character.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        _exitCode = 2;
        cancelRun();
        throw SettingsInUseError("the settings folder " + folder +
                                 " is in use by another editor or script run; the editor did not open");
    }
    gui::Window* window = _app ? _app->window() : nullptr;
    if (!_app || !window) {
        ORU_ASSERT(0);
        ORU_LOG(debug::LogError, "Photoshop: Application instance invalid");
        return photoshop::kResultNoApplication;
    }
    _filterRecord->setWatchSuspension();
    // The host thread is the GUI thread: the calls run as soon as the modal loop serves its queue.
    eos::MainThreadCaller::instance().postCall(util::Function0<void>([this] { applyRecordedState(this); }));
    // The hook is tested here to decide whether to post at all, and again when the call runs,
    // since hook or application may be gone by then.
    if (dialogHook()) {
        eos::MainThreadCaller::instance().postCall(util::Function0<void>([this] {
            if (_app && dialogHook())
                dialogHook()(*_app);
        }));
    }
    // Blocks until the editor closes; the exit code and error result are read only after that.
    window->showModal();

    _exitCode = _app->exitCode();
    // An error outweighs the button: even after OK the run is cancelled, nothing is recorded, and
    // the host gets the error and not cancelRun()'s answer.
    if (const std::int32_t error = _app->errorResult()) {
        _exitCode = 2;
        cancelRun();
        return error;
    }
    switch (_exitCode) {
    case photoshop::PSPluginApplication::ExitOk:
        _resultState = photoshop::kStateOk;
        return 0;
    case photoshop::PSPluginApplication::ExitBrush:
        _resultState = photoshop::kStateBrush;
        return 0;
    case photoshop::PSPluginApplication::ExitSeparateLayer:
        _resultState = photoshop::kStateSeparateLayer;
        return 0;
    case photoshop::PSPluginApplication::ExitCancel:
        return cancelRun();
    default:
        // An exit code other than the four above counts as a cancel. Left unchanged, it would let
        // the destructor record a state.
        _exitCode = 2;
        return cancelRun();
    }
}

void PhotoshopVarnel::applyRecordedState(PhotoshopVarnel* instance)
{
    if (!instance || !instance->_app)
        return;
    instance->makeFirstImageCurrent();
    FastString conf, favF, favR;
    {
        // The inner scope releases the reader before the settings are applied.
        std::unique_ptr<photoshop::PhotoshopDescriptorReader> reader(
            instance->_filterRecord ? instance->_filterRecord->createDescriptorReader() : nullptr);
        if (reader) {
            conf = reader->readEncodedText(host::fourCC("conf"));
            favF = reader->readText(host::fourCC("favF"));
            favR = reader->readText(host::fourCC("favR"));
        }
    }
    ApplicationPhotoshop::XmlDocumentPtr document;
    if (!conf.empty()) {
        xml::XmlDocument parsed = xml::XmlDocument::fromString(conf);
        // Milder than playback: a text that parses to an empty document is no error here. The
        // document stays null, and the module id or the preset name can take its place.
        if (!parsed.empty()) {
            document = ApplicationPhotoshop::XmlDocumentPtr(new xml::XmlDocument(parsed));
            // The editor starts without the recorded control points, unless the layer is a smart
            // object whose filter is being edited again.
            if (!instance->isSmartObject()) {
                xml::XmlDocument::NodeIterator root = document->root();
                // With an invalid root, child starts out as that same invalid iterator and the
                // loop body never runs.
                for (xml::XmlDocument::NodeIterator child = root.valid() ? root.firstChild() : root;
                     child.valid(); ++child) {
                    if (child.name() == FastString("cpset")) {
                        root.removeChild(child);
                        // Leaving at once means the iterator is not advanced from a node that has
                        // just been removed.
                        break;
                    }
                }
            }
        }
    }
    instance->_app->applyRecordedSettings(document, favF, favR);
    // Comes last, so that the state just applied does not count as a change made in the session.
    instance->_app->markSessionUnchanged();
}

// Plays a recorded setting back without the editor: launch, apply, save. A failure leaves either
// as a result code or as an exception with its cause, and both ways set _exitCode to 2 where an
// application could otherwise be recorded.
std::int32_t PhotoshopVarnel::runWithoutDialog()
{
    try {
        launchApplication(isFirstRun() ? 1 : 0);
        if (!_app) {
            ORU_LOG(debug::LogError, "Photoshop: Application instance invalid");
            return photoshop::kResultNoApplication;
        }
        makeFirstImageCurrent();
        // Messages raised during the launch were kept by showError() and not shown; they stop the
        // run here, before a setting is read or a result saved.
        throwPlaybackError();
        if (!_isPhotoshopHost && readIncomingResult())
            _app->showCreateLayerWarning(_app->window());
        using EncodedText = photoshop::PhotoshopDescriptorReader::EncodedText;
        // Stays Missing if there is no reader, so a run without a descriptor takes the default
        // settings.
        EncodedText status = EncodedText::Missing;
        FastString conf;
        {
            std::unique_ptr<photoshop::PhotoshopDescriptorReader> reader(
                _filterRecord->createDescriptorReader());
            if (reader)
                status = reader->readEncodedTextWhole(host::fourCC("conf"), conf);
        }
        // Has to be caught before the branches below, where the else would put the default
        // settings in place of the damaged ones.
        if (status == EncodedText::Damaged)
            throw photoshop::RecordedSettingError("the recorded setting is damaged: its text cannot be decoded");
        if (status == EncodedText::Read) {
            // An empty text is what a run without any module records; anything else must read whole,
            // or the photograph would get the default look (or none) and pass for converted.
            ApplicationPhotoshop::XmlDocumentPtr document;
            if (!conf.empty())
                document = checkedRecordedSetting(conf);
            _app->applyRecordedSettings(document, FastString(), FastString());
        } else {
            _app->applyDefaultSettings();
        }
        _app->saveResult();
        if (const std::int32_t error = _app->errorResult()) {
            _exitCode = 2;
            cancelRun();
            return error;
        }
        // A message kept while applying or saving fails the run too, even though errorResult() was
        // 0.
        throwPlaybackError();
        return 0;
    } catch (const plugin_common::ExitException&) {
        _exitCode = 2;
        return cancelRun();
    } catch (const RunStoppedError& e) {
        // Nothing is written back; the message goes on to the host with the exception.
        ORU_LOG(debug::LogError, "Photoshop: %*") % e.what();
        // filterMain() deletes the instance once the exception reaches it, so the exit code must
        // be 2 by then or the destructor would record a state.
        _exitCode = 2;
        throw;
    } catch (const photoshop::RecordedSettingError& e) {
        // Nothing is written back; the cause goes on to the host with the exception.
        ORU_LOG(debug::LogError, "Photoshop: %*") % e.what();
        _exitCode = 2;
        throw;
    }
}

void PhotoshopVarnel::throwPlaybackError() const
{
    if (_app && !_app->playbackError().empty())
        throw RunStoppedError(_app->playbackError().toStdString());
}

bool PhotoshopVarnel::supportsImageMode(std::int32_t mode) const
{
    return mode == host::kModeRGB8 || mode == host::kModeRGB16;
}

std::int64_t PhotoshopVarnel::bufferSpaceFor(std::int64_t maxSpace) const
{
    return configuredBufferSpace(maxSpace);
}

std::int64_t configuredBufferSpace(std::int64_t maxSpace)
{
    util::SharedPtr<plugin_common::GlobalConfiguration> configuration =
        plugin_common::GlobalConfiguration::Instance().lock();
    // lock() gives nothing when no configuration is alive; one is then created to answer the
    // question.
    if (!configuration)
        configuration = plugin_common::GlobalConfiguration::create();
    if (!configuration || !configuration->hasKey(FastString("INTERN"), FastString("maxMemPS")))
        return 0;
    const std::int32_t v = configuration->getInt(FastString("INTERN"), FastString("maxMemPS"), 0);
    // In 32-bit arithmetic, as the host's own figures are.
    const std::int32_t max = std::int32_t(maxSpace);
    std::int32_t r;
    // A negative setting counts back from the maximum: -1 gives max itself and -1048577 gives max
    // - 1048576. The sum is formed unsigned because it then wraps, where signed overflow would be
    // undefined.
    if (v < 0)
        r = std::int32_t(std::uint32_t(max) + std::uint32_t(v) + 1u);
    else
        r = std::min(v, std::int32_t(std::uint32_t(max) - 0xA00000u));
    // A small maximum can make the figure negative: max 5000000 less 10485760 is -5485760, which
    // is answered as 0, the same as a missing key.
    return r < 0 ? 0 : r;
}

} // namespace oru::varnel
