#pragma once
// Makes on-image controls by name. Holds no state: any number of instances behave alike.

#include "plugin/common/gui/overlay/OnImageControlFactory.h"

namespace oru::plugin_common {

class OnImageControlFactoryImplementation : public OnImageControlFactory
{
public:
    OnImageControlFactoryImplementation() = default;
    OnImageControlFactoryImplementation(const OnImageControlFactoryImplementation&) = delete;
    OnImageControlFactoryImplementation& operator=(const OnImageControlFactoryImplementation&) = delete;
    ~OnImageControlFactoryImplementation() override;

    // Null, with an error in the log, for an id it does not know; the caller owns the control.
    OICInterface* CreateControl(const text::FastString& id) override;
    // Only "MoveRotateScaleCombinedControl"; the caller owns the pair and its two controls.
    on_image_control::CombinedControl* CreateCombinedControl(const text::FastString& id) override;
};

} // namespace oru::plugin_common
