#pragma once
// Typed creation of an on-image control: the control of the id, as the class the caller expects.

#include "assert/Assert.h"
#include "plugin/common/gui/overlay/OICInterface.h"
#include "plugin/common/gui/overlay/OnImageControlFactory.h"

#include <memory>

namespace oru::plugin_common {

// Takes the factory over and deletes it. A control of another class than expected is deleted too,
// so a wrong table entry costs an assertion, not a leak.
template <class Concrete>
Concrete* createTypedControl(OnImageControlFactory* factory, const text::FastString& id)
{
    std::unique_ptr<OnImageControlFactory> owned(factory);
    if (!owned)
        return nullptr;
    std::unique_ptr<OICInterface> control(owned->CreateControl(id));
    auto* concrete_control = dynamic_cast<Concrete*>(control.get());
    ORU_ASSERT_MSG(concrete_control, "Factory did not create the expected type of on-image control for the given id.");
    if (!concrete_control)
        return nullptr;
    control.release();
    return concrete_control;
}

} // namespace oru::plugin_common
