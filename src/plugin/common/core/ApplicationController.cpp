/*
 * Releases the controller's services and observable values in a set order and keeps the
 * process-wide registration. That registration is weak, so it never prolongs the controller's
 * life.
 */
#include "plugin/common/core/ApplicationController.h"

#include "assert/Assert.h"

namespace oru::plugin_common {

ApplicationController::ApplicationController() = default;

ApplicationController::~ApplicationController()
{
    change(overlayManager, {});
    presetDataController.reset();
    // By this point the controller is expected to be the manager's last holder; a reference kept
    // elsewhere trips the assertion.
    if (filterModuleManager)
        ORU_ASSERT(filterModuleManager.unique());
    filterModuleManager.reset();
    // Connected widgets see these go while the controller is still whole.
    historyComparisonList.set(util::SharedPtr<IHistoryComparisonList>());
    imageHandler.set(util::SharedPtr<BaseImageHandler>());
    commandManager.set(util::SharedPtr<undo::CommandManager>());
}

bool ApplicationController::findPresetConfiguration(const text::FastString&,
                                                    util::SharedPtr<FilterModuleXMLConfiguration>&)
{
    return false;
}

void ApplicationController::setInstance(const util::SharedPtr<ApplicationController>& newInstance)
{
    util::WeakPtr<ApplicationController>& _instance = registered();
    if (!newInstance) {
        ORU_ASSERT(newInstance);
        return;
    }
    // An earlier controller that is already destroyed no longer locks, so a successor registers
    // without a report.
    ORU_ASSERT(!_instance.lock());
    _instance = newInstance;
}

} // namespace oru::plugin_common
