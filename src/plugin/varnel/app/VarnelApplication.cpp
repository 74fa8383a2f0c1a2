/*
 * Fills in the product's steps of the application's start: settings conversion, controller, colour
 * space, window form and preset loading. The controller made in createApplicationController is
 * shared by the later steps, so it has to exist before the window form is built over it.
 */
#include "plugin/varnel/app/VarnelApplication.h"

#include "eos/SystemInformation.h"
#include "plugin/varnel/app/ConvertOldFavorites.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/app/VarnelApplicationController.h"
#include "plugin/varnel/app/WindowForm.h"

namespace oru::varnel {

VarnelApplication::VarnelApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store,
                                     int startMode,
                                     const util::SharedPtr<eos::SystemInformation>& systemInformation)
    : plugin_common::BaseApplication(store, startMode, systemInformation)
{
}

VarnelApplication::~VarnelApplication() = default;

void VarnelApplication::init()
{
    // Must stay ahead of the base's init, so that the start-up there finds the converted
    // favourites.
    convertOldFavorites();
    plugin_common::BaseApplication::init();
}

void VarnelApplication::createApplicationController()
{
    _applicationController = createVarnelApplicationController(this);
}

void VarnelApplication::setUpWorkingColorSpace()
{
    // Each image brings its own working space; the base's fixed one is not wanted.
    plugin_common::WorkingColorSpaceManager::Ptr manager = _workingColorSpaceManager;
    // Falls back to the global manager, which is held weakly and may be gone; then nothing is set.
    if (!manager)
        manager = plugin_common::WorkingColorSpaceManager::instance().lock();
    if (manager)
        manager->setSetupWorkingColorSpaceFromImage(true);
}

void VarnelApplication::createMainWindowForm()
{
    _mainWindowForm = createWindowForm(_applicationController);
}

void VarnelApplication::startPresetLoading()
{
    util::SharedPtr<plugin_common::ApplicationController> controller = _applicationController;
    // Does nothing when the controller already has its library, so loading starts on the existing
    // one.
    installPresetLibrary(controller);
    if (controller && controller->presetDataController)
        controller->presetDataController->startLoading();
}

util::SharedPtr<VarnelApplication>
createVarnelApplication(const util::SharedPtr<plugin_common::PluginConstantsStore>& store, int startMode)
{
    util::SharedPtr<VarnelApplication> application(
        new VarnelApplication(store, startMode, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
    // Run on the finished object, because a virtual call made from a base constructor would not
    // reach the overrides of this class.
    application->init();
    return application;
}

} // namespace oru::varnel
