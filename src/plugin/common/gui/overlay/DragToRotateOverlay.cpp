/*
 * Writes a rotation percentage to the shared parameter, as its value or its default, and then
 * calls update(); the parameter is dereferenced unchecked, so it must not be null.
 */
#include "plugin/common/gui/overlay/DragToRotateOverlay.h"

#include "assert/Assert.h"

namespace oru::plugin_common {

DragToRotateOverlay::DragToRotateOverlay(util::SharedPtr<OnImageParameter<1>> rotation)
    : rotation_(std::move(rotation))
{
    ORU_ASSERT(rotation_);
}

void DragToRotateOverlay::setRotation(float p)
{
    rotation_->SetPercentage(p);
    update();
}

void DragToRotateOverlay::setRotationDefault(float p)
{
    rotation_->SetDefaultPercentage(p);
    update();
}

} // namespace oru::plugin_common
