#include "plugin/varnel/app/FilterModuleSerializer.h"

namespace oru::varnel {

FilterModuleSerializer::~FilterModuleSerializer() = default;

FilterModuleSerializer::ModuleList
FilterModuleSerializer::deserializeModuleList(const util::SharedPtr<plugin_common::Configuration>& configuration,
                                              bool withControlPoints)
{
    return plugin_common::BaseFilterModuleSerializer::deserializeModuleList(configuration, withControlPoints);
}

FilterModuleSerializer::ModuleList
FilterModuleSerializer::importLegacyFilterParameters(const plugin_common::Configuration&)
{
    return {};
}

} // namespace oru::varnel
