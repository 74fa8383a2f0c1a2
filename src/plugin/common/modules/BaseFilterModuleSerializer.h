#pragma once
// Converts between live filter modules and their stored form: saved parameter values as texts with
// type names, control points as XML text. Modules are built through the application's module
// manager. Failures are logged and reported by the results.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::filtermodule {
class FilterModel;
class ParameterBase;
} // namespace oru::filtermodule

namespace oru::plugin_common {

class BaseFilterModuleSerializer
{
public:
    using ModuleList = std::vector<util::SharedPtr<filtermodule::IFilterModule>>;

    BaseFilterModuleSerializer() = default;
    BaseFilterModuleSerializer(const BaseFilterModuleSerializer&) = delete;
    BaseFilterModuleSerializer& operator=(const BaseFilterModuleSerializer&) = delete;

    // Without apply or with an empty text the points are removed, unless keepExisting is set.
    virtual void deserializeControlPoints(filtermodule::FilterModel& model, const text::FastString& text,
                                          bool apply, bool keepExisting);
    // Empty without withControlPoints or when the module has no points.
    virtual text::FastString
    serializeControlPoints(const util::SharedPtr<filtermodule::IFilterModule>& module,
                           bool withControlPoints);
    virtual ~BaseFilterModuleSerializer();
    virtual void serializeModule(const util::SharedPtr<filtermodule::IFilterModule>& module,
                                 FilterModuleXMLConfiguration& configuration, bool withControlPoints);
    virtual util::SharedPtr<FilterModuleXMLConfiguration> serializeModuleList(const ModuleList& modules,
                                                                              bool withControlPoints);
    // Stops at the first module that cannot be created or read, keeping those before it.
    virtual ModuleList deserializeModuleList(const FilterModuleXMLConfiguration& configuration,
                                             bool withControlPoints);
    // Empty unless the configuration is a filter-module configuration.
    virtual ModuleList deserializeModuleList(const util::SharedPtr<Configuration>& configuration,
                                             bool withControlPoints);
    virtual bool deserializeModuleAt(const util::SharedPtr<filtermodule::IFilterModule>& module,
                                     const FilterModuleXMLConfiguration& configuration, size_t i, bool apply,
                                     bool keepExisting);
    // False without change unless the module's id occurs exactly once.
    virtual bool deserializeModule(const util::SharedPtr<filtermodule::IFilterModule>& module,
                                   const FilterModuleXMLConfiguration& configuration, bool apply,
                                   bool keepExisting);
    virtual bool deserializeParameters(filtermodule::FilterModel& model,
                                       const FilterModuleXMLConfiguration& configuration, size_t i,
                                       bool apply, bool keepExisting);
    virtual ParameterEntryList
    serializeParameters(const std::vector<filtermodule::ParameterBase*>& parameters);

    // Copies every saved value (and the control points, when the source has any) between two
    // modules of the same id.
    bool transferModuleState(const util::SharedPtr<filtermodule::IFilterModule>& source,
                             const util::SharedPtr<filtermodule::IFilterModule>& destination);
    // Whether the model has a parameter of the entry's name; saved ones take the value.
    bool setParameterValue(filtermodule::FilterModel& model, const ParameterEntry& entry);
    bool setParameterValue(const util::SharedPtr<filtermodule::IFilterModule>& module,
                           const ParameterEntry& entry);
};

util::SharedPtr<BaseFilterModuleSerializer> createFilterModuleSerializer();

} // namespace oru::plugin_common
