/*
 * Builds the product's controller with its services and prepares each opened image for the
 * conversion. Textures are started in imageAboutToBeSetUp, then taken by loadImagePostProcessing,
 * which computes the input data behind a progress dialog and hands it to the image handler. A
 * failure there travels through a flag that openImage reads once the base's opening has returned.
 * The services are installed by free functions after construction, since they need the controller
 * as a shared pointer.
 */
#include "plugin/varnel/app/VarnelApplicationController.h"

#include "debug/Log.h"
#include "exception/Exception.h"
#include "filtermodule/FilterModuleManager.h"
#include "guiext/GuiBlockingPerformer.h"
#include "i18n/Translate.h"
#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/common/modules/FilterModuleUndoAdapter.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/app/Factory.h"
#include "plugin/varnel/app/FilterModuleSerializer.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"
#include "plugin/varnel/app/VarnelLoadImagePostProcessing.h"

#include <exception>

namespace oru::varnel {

VarnelApplicationController::VarnelApplicationController(plugin_common::BaseApplication* application)
    : plugin_common::BaseApplicationController(application,
                                               util::SharedPtr<plugin_common::BaseFactory>(new Factory))
{
    _undoAdapter.reset(new plugin_common::FilterModuleUndoAdapter(*this));
}

VarnelApplicationController::~VarnelApplicationController()
{
    // The adapter was built on a reference to this controller, so it goes first, while the
    // controller is still whole.
    _undoAdapter.reset();
}

namespace {

guiext::GuiBlockingPerformer::Ptr performerOf(plugin_common::BaseApplication* application)
{
    // The application's own performer comes before the global one. The result can still be null,
    // and the callers check for that.
    guiext::GuiBlockingPerformer::Ptr performer =
        application ? application->guiBlockingPerformer() : guiext::GuiBlockingPerformer::Ptr();
    return performer ? performer : guiext::GuiBlockingPerformer::instance();
}

// The work behind the progress dialog: the result is read only after the performer returned.
struct PreprocessingJob
{
    util::SharedPtr<plugin_common::BaseImageHandler> handler;
    InputImageData inputImageData;
    PreprocessingProgressSignal progress;
    std::shared_ptr<PendingTextures> textures;

    // Stores the result in a member because the performer takes a job without a return value.
    void run() { inputImageData = computeInputImageData(handler, progress, textures); }
};

} // namespace

void VarnelApplicationController::loadImagePostProcessing(
    const util::SharedPtr<plugin_common::BaseImageHandler>& handler)
{
    ORU_LOG(debug::LogTrace, "Starting loadImagePostProcessing");
    _preprocessingFailed = false;
    _preprocessingError = text::FastString();
    // Taken once: textures of an earlier opening must not serve a later one.
    PreprocessingJob job{handler, InputImageData(), PreprocessingProgressSignal(), std::move(_pendingTextures)};
    _pendingTextures.reset();
    const guiext::GuiBlockingPerformer::Ptr performer = performerOf(_application);
    // Declared after job, so it disconnects before the signal inside job is destroyed. The
    // performer is captured by copy, not through this controller.
    util::ScopedConnection progress(job.progress.connect([performer](const PreprocessingProgress& p) {
        if (!performer)
            return;
        performer->setProgress(p.fraction);
        performer->setText(p.text);
    }));
    try {
        // The job is captured by reference, so performPreprocessing must not return before the
        // work has ended; an override has to keep to this.
        performPreprocessing([&job] { job.run(); }, i18n::translate(text::FastString("Pre-processing image")));
    } catch (const std::exception& e) {
        // Without its textures and transfer images the conversion has nothing to work on: the
        // opening that called this gives the image up.
        _preprocessingFailed = true;
        _preprocessingError = text::FastString(e.what());
        ORU_LOG(debug::LogError, "Pre-processing the image failed: '%*'") % e.what();
        return;
    }
    // Reached only when the job ended without an exception; after a failure the handler is not
    // given any input data.
    if (handler)
        handler->setInputImageData(job.inputImageData);
}

void VarnelApplicationController::createDefaultFilterModules()
{
    // Both services come from installFilterModuleServices; before it has run, this does nothing.
    if (!filterModuleManager || !filterModuleListController)
        return;
    const util::SharedPtr<filtermodule::IFilterModule> module =
        filterModuleManager->createFilterModule(text::FastString(VarnelFilterModuleManager::ModuleId));
    ModuleList list;
    if (module)
        list.push_back(module);
    // Set even when no module could be made, so an old list is replaced by an empty one.
    filterModuleListController->setModuleList(list);
}

void VarnelApplicationController::imageLoaded()
{
    // Row 2: below the static comparison entry and the initial-state header.
    initialBeforeStateRow = 2;
    initialStateName = i18n::translate(text::FastString("000 Neutral"));
}

void VarnelApplicationController::imageOpened(const util::SharedPtr<plugin_common::BaseImageHandler>& handler)
{
    loadImagePostProcessing(handler);
}

void VarnelApplicationController::imageAboutToBeSetUp(const LoadedImage& image, const math::Vec2i& preferredSize,
                                                      double scaleX, double scaleY)
{
    // Textures still running for an opening that never reached its pre-processing end first.
    _pendingTextures.reset();
    // Without an image no textures are started, and the pre-processing then gets a null texture
    // pointer.
    if (!image || !image->image)
        return;
    // The sizes come from the image handler's own rule; a separate calculation here could drift
    // away from it.
    _pendingTextures = startTextures(
        plugin_common::BaseImageHandler::inputSizesFor(image->image->size(), preferredSize, scaleX, scaleY));
}

util::SharedPtr<plugin_common::BaseImageHandler> VarnelApplicationController::openImage(ImageFile& image)
{
    // Cleared here as well as in the pre-processing, because the base's opening may end before
    // that step and a failure left from an earlier image would then count for this one.
    _preprocessingFailed = false;
    util::SharedPtr<plugin_common::BaseImageHandler> handler = plugin_common::BaseApplicationController::openImage(image);
    // A null handler from the base is passed on without the message below; only a failed
    // pre-processing turns a valid handler into an empty result.
    if (handler && _preprocessingFailed) {
        ORU_LOG(debug::LogError, "Could not load image: '%*'.") % image._fileName;
        showError(i18n::translate(text::FastString("Could not load Image")));
        return {};
    }
    return handler;
}

void VarnelApplicationController::performPreprocessing(const util::Function0<void>& job, const text::FastString& message)
{
    const guiext::GuiBlockingPerformer::Ptr performer = performerOf(_application);
    // Without a performer the job runs directly, with no dialog. An exception then goes straight
    // to the catch in loadImagePostProcessing.
    if (!performer) {
        job();
        return;
    }
    performer->perform(0.0, job, message, text::FastString());
}

// The controller must not be null, and must already be held by a shared pointer, so this cannot
// run from its constructor.
void installFilterModuleServices(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    controller->filterModuleListController = util::SharedPtr<plugin_common::FilterModuleListControllerBase>(
        new plugin_common::FilterModuleListControllerBase(controller));
    controller->filterModuleManager = util::SharedPtr<filtermodule::FilterModuleManager>(new VarnelFilterModuleManager);
    controller->filterModuleSerializer =
        util::SharedPtr<plugin_common::BaseFilterModuleSerializer>(new FilterModuleSerializer);
}

void installPresetLibrary(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    // Can be called repeatedly: the controller's creation and the start of preset loading both do
    // so, and the second call keeps the library of the first.
    if (controller && !controller->presetDataController)
        controller->presetDataController = controller->factory().createPresetDataController(controller);
}

util::SharedPtr<VarnelApplicationController>
createVarnelApplicationController(plugin_common::BaseApplication* application)
{
    util::SharedPtr<VarnelApplicationController> controller(new VarnelApplicationController(application));
    // Made the global instance before the services are created, so code that asks
    // ApplicationController::instance(), as the legacy import does, finds this controller from
    // then on.
    plugin_common::ApplicationController::setInstance(controller);
    installFilterModuleServices(controller);
    installPresetLibrary(controller);
    return controller;
}

} // namespace oru::varnel
