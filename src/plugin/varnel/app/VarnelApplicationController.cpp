#include "plugin/varnel/app/VarnelApplicationController.h"

#include "filtermodule/FilterModuleListControllerBase.h"
#include "filtermodule/FilterModuleUndoAdapter.h"
#include "plugin/varnel/app/Factory.h"
#include "plugin/varnel/app/FilterModuleSerializer.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"

namespace oru::varnel {

VarnelApplicationController::VarnelApplicationController(plugin_common::BaseApplication* application)
    : plugin_common::BaseApplicationController(application,
                                               util::SharedPtr<plugin_common::BaseFactory>(new Factory))
{
    _undoAdapter.reset(new plugin_common::FilterModuleUndoAdapter(*this));
}

VarnelApplicationController::~VarnelApplicationController()
{
    _undoAdapter.reset();
}

void VarnelApplicationController::loadImagePostProcessing(const util::SharedPtr<plugin_common::BaseImageHandler>&) {}

void VarnelApplicationController::createDefaultFilterModules()
{
    plugin_common::BaseApplicationController::createDefaultFilterModules();
}

void VarnelApplicationController::initHistoryDefaults() {}

void VarnelApplicationController::imageOpened(const util::SharedPtr<plugin_common::BaseImageHandler>& handler)
{
    loadImagePostProcessing(handler);
}

void VarnelApplicationController::imageLoaded()
{
    plugin_common::BaseApplicationController::imageLoaded();
    initHistoryDefaults();
}

util::SharedPtr<plugin_common::BaseImageHandler> VarnelApplicationController::openImage(ImageFile& image)
{
    return plugin_common::BaseApplicationController::openImage(image);
}

void VarnelApplicationController::performPreprocessing(const util::Function0<void>& job, const text::FastString& message)
{
    performBlocking(job, message);
}

void installFilterModuleServices(plugin_common::ApplicationController& controller)
{
    controller.filterModuleListController =
        util::SharedPtr<plugin_common::FilterModuleListControllerBase>(new plugin_common::FilterModuleListControllerBase);
    controller.filterModuleManager = util::SharedPtr<filtermodule::FilterModuleManager>(new VarnelFilterModuleManager);
    controller.filterModuleSerializer =
        util::SharedPtr<plugin_common::BaseFilterModuleSerializer>(new FilterModuleSerializer);
}

util::SharedPtr<VarnelApplicationController>
createVarnelApplicationController(plugin_common::BaseApplication* application)
{
    util::SharedPtr<VarnelApplicationController> controller(new VarnelApplicationController(application));
    plugin_common::ApplicationController::setInstance(controller);
    installFilterModuleServices(*controller);
    return controller;
}

} // namespace oru::varnel
