#pragma once
// The product's variants of the editor shell's replaceable objects.

#include "plugin/common/gui/BaseFactory.h"

namespace oru::varnel {

class Factory : public plugin_common::BaseFactory
{
public:
    Factory() = default;
    ~Factory() override;

    // The loupe and histogram tabs with the zone-system toggles.
    plugin_common::SpecialTabControlWithPinTool*
    createLoupeTabControl(const util::SharedPtr<plugin_common::ApplicationController>& controller) override;
    // The same control under its own name; owned by the caller.
    virtual plugin_common::SpecialTabControlWithPinTool*
    createSpecialTabControl(const util::SharedPtr<plugin_common::ApplicationController>& controller);
    // The image's history for the before view: the static comparison states, the start state and
    // one state per command.
    util::SharedPtr<plugin_common::IHistoryComparisonList> createHistoryComparisonList() override;
    // The preset library over the controller; empty without one.
    util::SharedPtr<plugin_common::PresetDataController>
    createPresetDataController(const util::SharedPtr<plugin_common::ApplicationController>& controller) override;
};

} // namespace oru::varnel
