#pragma once
// The product application inside the host: the conversion editor with the host's image as its one
// image, the host's controller and window form, the editor's exit code, and the filter state the
// host records with an action ('conf'): written as the filter-module XML configuration, read in
// that form or in the older "params" form, or replaced by a module id or a preset name.

#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/host_integration/photoshop/PSPluginApplication.h"
#include "plugin/varnel/app/VarnelApplication.h"

#include <stdexcept>
#include <string>

namespace oru::xml {
class XmlDocument;
}

namespace oru::imgio {
class ImageLoaderInterface;
}

namespace oru::varnel {

// The services a filter call needs could not be brought up; what() is the one-line cause.
class ApplicationStartupError : public std::runtime_error
{
public:
    explicit ApplicationStartupError(const std::string& cause) : std::runtime_error(cause) {}
};

class ApplicationPhotoshop : public VarnelApplication, public photoshop::PSPluginApplication
{
public:
    using XmlDocumentPtr = util::SharedPtr<xml::XmlDocument>;
    using ModuleList = plugin_common::ApplicationController::ModuleList;

    ApplicationPhotoshop(const util::SharedPtr<plugin_common::PluginConstantsStore>& store, int startMode,
                         const util::SharedPtr<eos::SystemInformation>& systemInformation,
                         photoshop::PhotoshopFilterInterface* instance);
    ~ApplicationPhotoshop() override;

    // Creates, initialises and starts the application on the host thread; throws
    // ApplicationStartupError when the start-up cannot run.
    static util::SharedPtr<ApplicationPhotoshop>
    launch(photoshop::PhotoshopFilterInterface* instance,
           const util::SharedPtr<plugin_common::PluginConstantsStore>& store, int startMode);

    void init() override;
    void quit(int exitCode) override;
    void initFileIO() override;
    void createApplicationController() override;
    void onGuiInitialize(gui::Window* parent) override;
    void createMainWindowForm() override;
    void createGuiBlockingPerformer() override;
    // In a run without the editor nobody could see or answer a box: the first message is kept as
    // the run's failure instead.
    void showError(const text::FastString& message) override;
    // The first error of a run without the editor; empty without one.
    const text::FastString& playbackError() const { return _playbackError; }

    virtual void notifyGuiShutdown();
    virtual util::SharedPtr<imgio::ImageLoaderInterface> createHostImageLoader();
    // Empty when the module stack is empty.
    virtual XmlDocumentPtr filterStateDocument();
    virtual void addImageFiles(const std::vector<text::FastString>& names);
    // Writes the result into the host.
    virtual void saveResult();
    virtual void applyFilterModules(const ModuleList& list);
    virtual void applyFilterStateDocument(const XmlDocumentPtr& document);
    // Brings the module stack to what playing back its recorded state gives: the recorded text
    // keeps fewer digits than the editor's values, and the result written at OK must be the one a
    // playback of the recording gives.
    void settleOnRecordedState();
    // What the host records: the state settled from while the modules still hold what it gave (the
    // handlers that run while it is read back may rewrite values that do not enter the picture),
    // else the current one.
    XmlDocumentPtr recordedStateDocument();

    // The first present of document, module id and preset name is applied.
    void applyRecordedSettings(const XmlDocumentPtr& document, const text::FastString& filterModuleId,
                               const text::FastString& presetName);
    // The last filter state the user confirmed with OK.
    void applyDefaultSettings();
    void applyFilterModuleById(const text::FastString& id);
    // The name of the last preset applied by name; empty without one.
    text::FastString actionName() const;

private:
    // A state applied from outside the undo history is where the history starts: state 0, with
    // nothing to undo.
    void startHistoryHere(const text::FastString& initialStateName);

    XmlDocumentPtr _settledFrom;
    text::FastString _playbackError;
    text::FastString _settledText;

    // The "params" form: a configuration under "config" and optional control points under "cpset".
    ModuleList readParamsForm(const XmlDocumentPtr& document);
};

} // namespace oru::varnel
