// The registry operations of StatefulUiElement: elements live in the GUI library and reach the
// controller's registry through these.

#include "assert/Assert.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/core/UiStateFlags.h"

namespace oru::plugin_common {

bool StatefulUiElement::registerElement(StatefulUiElement* element)
{
    // The local shared pointer keeps the controller alive during the call. False means either that
    // there is no controller or that its own registration returned false.
    const util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    ORU_ASSERT(controller);
    return controller && controller->registerStatefulUiElement(element);
}

bool StatefulUiElement::unregisterElement(StatefulUiElement* element)
{
    const util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    ORU_ASSERT(controller);
    // The null test stands beside the assertion so that a missing controller gives false instead
    // of a null call.
    return controller && controller->unregisterStatefulUiElement(element);
}

UiStateFlags StatefulUiElement::captureUiState()
{
    const util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    ORU_ASSERT(controller);
    // Without a controller the caller gets default-constructed flags, which cannot be told apart
    // from a captured state with the same values.
    return controller ? controller->captureUiState() : UiStateFlags();
}

} // namespace oru::plugin_common
