#pragma once
// What undo commands get when the command history is written or read as XML: the modules of a list
// by number, and the number of the module that owns a parameter or a control-point set.

#include "filtermodule/IFilterModule.h"
#include "undo/CommandXml.h"

#include <map>

namespace oru::guiext {
class ControlPointSet;
}

namespace oru::filtermodule {

class ParameterBase;

class FilterModuleSerializationContext : public util::SerializationContext
{
public:
    FilterModuleSerializationContext() = default;
    explicit FilterModuleSerializationContext(const FilterModuleList& modules);

    // -1 (reported) for an object of no numbered module.
    int idFromParam(const ParameterBase* parameter) const;
    int idFromControlPoints(const guiext::ControlPointSet* set) const;
    // Empty (reported) for a number outside the list.
    FilterModulePtr moduleFromId(int id) const;
    size_t moduleCount() const { return _modules.size(); }

private:
    FilterModuleList _modules;
    std::map<const ParameterBase*, int> _idFromParam;
    std::map<const guiext::ControlPointSet*, int> _idFromCps;
};

} // namespace oru::filtermodule
