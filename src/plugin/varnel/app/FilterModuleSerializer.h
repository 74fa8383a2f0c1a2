#pragma once
// Reads filter states: configurations of the current layout go to the common serialiser, those of
// the earlier flat layout ("filter_parameters", "filter_parameters_lac") are imported entry by
// entry into a fresh "VarnelFilter" module.

#include "plugin/common/modules/BaseFilterModuleSerializer.h"

namespace oru::plugin_common {
class Configuration;
}

namespace oru::varnel {

class FilterModuleSerializer : public plugin_common::BaseFilterModuleSerializer
{
public:
    FilterModuleSerializer() = default;
    ~FilterModuleSerializer() override;

    using plugin_common::BaseFilterModuleSerializer::deserializeModuleList;
    // The legacy import when the configuration has "filter_parameters", else the common reading.
    ModuleList deserializeModuleList(const util::SharedPtr<plugin_common::Configuration>& configuration,
                                     bool withControlPoints) override;
    ModuleList createFilterModules(const util::SharedPtr<plugin_common::Configuration>& configuration,
                                   bool withControlPoints)
    {
        return deserializeModuleList(configuration, withControlPoints);
    }

    // One module from the legacy groups; empty without a controller or module manager.
    static ModuleList importLegacyFilterParameters(const plugin_common::Configuration& configuration);
};

} // namespace oru::varnel
