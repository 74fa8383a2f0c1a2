/*
 * Ends an editing session inside the host, either by writing pixels through the filter record or
 * by storing the state and closing with an exit code. OK and the brush command first put the code
 * on the application, then take one of two private paths: writeIntoHost or quitWithoutWriting. The
 * save itself runs behind the blocking performer, and its exceptions become an error code or a
 * failure text for the host. The application and the filter instance are raw pointers that are not
 * owned here and may be null, so each use is guarded.
 */
#include "plugin/varnel/host_integration/photoshop/common/ApplicationControllerPhotoshop.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "guiext/GuiBlockingPerformer.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/host_integration/photoshop/PhotoshopAdvanceException.h"
#include "plugin/common/host_integration/photoshop/PhotoshopImageSaver.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/io/IStickyness.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationPhotoshop.h"

namespace oru::varnel {

using photoshop::PSPluginApplication;
using text::FastString;

namespace {

// The names the settings dialog stores, in the order of their values; first match wins.
const char* const kAfterOkNames[] = {"FILTER_TO_CURRENT_LAYER", "FILTER_TO_SEPERATE_LAYER"};

} // namespace

ApplicationControllerPhotoshop::ApplicationControllerPhotoshop(ApplicationPhotoshop* application,
                                                               photoshop::PhotoshopFilterInterface* instance)
    : VarnelApplicationController(application), _application(application), _filterInstance(instance)
{
}

ApplicationControllerPhotoshop::~ApplicationControllerPhotoshop() = default;

ApplicationControllerPhotoshop::AfterOkAction ApplicationControllerPhotoshop::afterOkAction()
{
    // The lock gives a null pointer once the configuration is gone; the choice then falls back to
    // the separate layer.
    auto configuration = plugin_common::GlobalConfiguration::Instance().lock();
    if (!configuration)
        return FilterToSeparateLayer;
    const FastString stored = configuration->getString(FastString("AfterOKClick Settings"),
                                                       FastString("action_after_ok"), FastString());
    // The index doubles as the enum value: a stored "FILTER_TO_SEPERATE_LAYER" matches at i = 1
    // and returns FilterToSeparateLayer. The order of the names must therefore follow
    // AfterOkAction, and their spelling must stay as it is or stored choices stop matching.
    for (int i = 0; i < 2; ++i)
        if (std::strncmp(stored.c_str(), kAfterOkNames[i], 80) == 0)
            return AfterOkAction(i);
    return FilterToSeparateLayer;
}

void ApplicationControllerPhotoshop::quitWithoutWriting(int code)
{
    // Both kinds of sticky state are stored before quit, which hides the window and ends its modal
    // loop.
    saveStickyFilterState();
    plugin_common::saveStickyStateForAllObjects();
    // Marks the session as over; writeIntoHost reads the same property to tell whether the editor
    // is still open.
    imageAvailable = false;
    if (_application)
        _application->quit(code);
}

// Example: in Photoshop with the separate layer stored, a plain layer gets ExitSeparateLayer and
// no pixels, while a smart object gets ExitOk and is written. A recorded result on a plain layer
// is written as well, but keeps ExitSeparateLayer as its code.
void ApplicationControllerPhotoshop::ok()
{
    if (!readyForOk())
        return;
    AfterOkAction action = afterOkAction();
    // In a host other than Photoshop the stored choice is overridden, and this has to come before
    // the code and the warning are derived from it.
    if (!_filterInstance || !_filterInstance->isPhotoshopHost())
        action = FilterToCurrentLayer;
    const bool recorded = _filterInstance && _filterInstance->readIncomingResult();
    const bool smart = _filterInstance && _filterInstance->isSmartObject();
    // Set before either path is taken, because ApplicationPhotoshop::quit keeps a nonzero code
    // when a plain ExitOk follows.
    if (_application)
        _application->setExitCode(action == FilterToCurrentLayer || smart
                                      ? PSPluginApplication::ExitOk
                                      : PSPluginApplication::ExitSeparateLayer);
    // Only a warning: the action stays the separate layer. It comes while the main window is still
    // there to be its parent.
    if (action == FilterToSeparateLayer && _filterInstance && !_filterInstance->separateLayerAllowed() &&
        _application)
        _application->showCreateLayerWarning(mainWindow());
    if (action == FilterToCurrentLayer || smart || recorded)
        writeIntoHost();
    else
        quitWithoutWriting(PSPluginApplication::ExitSeparateLayer);
}

void ApplicationControllerPhotoshop::writeIntoHost()
{
    if (const photoshop::PhotoshopFilterRecord::Ptr record =
            _filterInstance ? _filterInstance->filterRecord() : photoshop::PhotoshopFilterRecord::Ptr())
        record->setProgress(0, 100);
    // Holds strong references to exactly the previews paused below, so they outlive the save and
    // no other preview is resumed.
    std::vector<util::SharedPtr<plugin_common::ScreenScaledImage>> previews;
    if (const auto handler = imageHandler.get())
        for (const auto& preview : {handler->getScreenScaledImage(), handler->getOtherScreenScaledImage()})
            if (preview) {
                preview->pause();
                previews.push_back(preview);
            }
    // Has to precede the save, so that the pixels are computed from the values a later playback
    // will read.
    if (_application)
        _application->settleOnRecordedState();
    VarnelApplicationController::ok();
    // Still open: the save failed and the person goes on editing.
    if (imageAvailable.get())
        for (const auto& preview : previews)
            preview->resume();
}

// Saving under a name takes the same route as OK, with the same readiness check and after-OK
// choice.
void ApplicationControllerPhotoshop::saveImageAs()
{
    ok();
}

void ApplicationControllerPhotoshop::applySelectively()
{
    const bool recorded = _filterInstance && _filterInstance->readIncomingResult();
    // The brush code is set whatever the after-OK setting says. A recorded result also gets its
    // pixels written, and a later plain ExitOk does not displace this code.
    if (_application)
        _application->setExitCode(PSPluginApplication::ExitBrush);
    if ((!_filterInstance || !_filterInstance->isPhotoshopHost()) && _application)
        _application->showCreateLayerWarning(mainWindow());
    if (recorded)
        writeIntoHost();
    else
        quitWithoutWriting(PSPluginApplication::ExitBrush);
}

void ApplicationControllerPhotoshop::imageLoaded()
{
    // The base class handles the image first; the warning follows it.
    VarnelApplicationController::imageLoaded();
    if (_application)
        _application->showSmartObjectWarning(mainWindow());
}

void ApplicationControllerPhotoshop::saveImageWithProgress(
    const plugin_common::ImageFileAbstraction::Ptr& image, const FastString& progressText, int option)
{
    (void)option;
    guiext::GuiBlockingPerformer::Ptr performer = guiext::GuiBlockingPerformer::instance();
    if (!image || !_filterInstance)
        throw Exception("No image to write into the host");
    // The host shows the progress too: once the editor has gone, its own progress is all a person sees.
    // A report still queued when the save has ended reaches the host no more.
    const photoshop::PhotoshopFilterRecord::Ptr record = _filterInstance->filterRecord();
    // Shared rather than local, since a queued report may run after this function has returned and
    // must still find the flag.
    const auto saving = std::make_shared<std::atomic<bool>>(true);
    // The destructor clears the flag on every way out, exceptions included.
    struct EndOfSave
    {
        std::shared_ptr<std::atomic<bool>> saving;
        ~EndOfSave() { *saving = false; }
    } endOfSave{saving};
    // Captures by value so that a queued copy owns what it uses. The host gets whole percent,
    // clamped and truncated: 0.374 becomes 37 and 1.2 becomes 100.
    const auto show = [performer, record, saving](double fraction) {
        if (performer)
            performer->setProgress(fraction);
        if (record && *saving)
            record->setProgress(std::int32_t(std::clamp(fraction, 0.0, 1.0) * 100.0), 100);
    };
    if (record)
        record->setProgress(0, 100);
    // Workers hand their progress to the GUI thread without waiting for it.
    util::Function1<void, double> progress([show](double fraction) {
        if (eos::MainThreadCaller::instance().isMainThread())
            show(fraction);
        else
            eos::MainThreadCaller::instance().postCall(
                util::Function0<void>([show, fraction] { show(fraction); }));
    });
    try {
        photoshop::PhotoshopImageSaver saver(image->image,
                                             util::constPointerCast<icc::ColorProfile>(image->colorProfile),
                                             _filterInstance->filterRecord(), 0);
        // The saver and the progress function are locals captured by reference, so perform must
        // not return before the run has finished.
        if (performer)
            performer->perform(
                0.0, [&saver, &progress] { saver.run(progress); }, progressText, FastString());
        else
            saver.run(progress);
        // The last report of the tiles may come short of the whole.
        if (record)
            record->setProgress(100, 100);
    } catch (const plugin_common::PhotoshopAdvanceException& e) {
        // The exception's code becomes the run's error result and nothing is rethrown, so the
        // caller sees a normal return.
        if (_application)
            _application->setErrorResult(e.code());
    } catch (const std::exception& e) {
        // The save's own report is about files; the host is told what went wrong.
        if (_filterInstance->filterRecord())
            _filterInstance->filterRecord()->setFailureText(std::string("the result could not be computed (") +
                                                            e.what() + ")");
        // Rethrown so that the caller still learns of the failure after the host's text has been
        // set.
        throw;
    }
}

void ApplicationControllerPhotoshop::reportSaveError(const FastString& saveFileName,
                                                     const FastString& message)
{
    // Without the editor nobody could answer a message box: the host gets a failure instead.
    if (_filterInstance && _filterInstance->runsWithoutDialog()) {
        ORU_LOG(debug::LogError, "Writing the result into the host failed: %*") % message;
        if (_filterInstance->filterRecord())
            _filterInstance->filterRecord()->setFailureText("writing the result failed: " + message.toStdString());
        // A code set earlier says more than the general one, so only a zero is replaced.
        if (_application && _application->errorResult() == 0)
            _application->setErrorResult(photoshop::kResultException);
        return;
    }
    VarnelApplicationController::reportSaveError(saveFileName, message);
}

util::SharedPtr<ApplicationControllerPhotoshop>
createApplicationControllerPhotoshop(ApplicationPhotoshop* application,
                                     photoshop::PhotoshopFilterInterface* instance)
{
    util::SharedPtr<ApplicationControllerPhotoshop> controller(
        new ApplicationControllerPhotoshop(application, instance));
    // Registered before the services and the preset library are installed, so that code asking for
    // ApplicationController::instance() from here on gets this controller.
    plugin_common::ApplicationController::setInstance(controller);
    installFilterModuleServices(controller);
    // The left panel's preset browser is built from it, before the presets start loading.
    installPresetLibrary(controller);
    return controller;
}

} // namespace oru::varnel
