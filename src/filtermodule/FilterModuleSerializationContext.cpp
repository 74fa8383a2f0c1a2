/*
 * Numbers the modules of a list by position and maps their parameters and control-point sets back
 * to those numbers. The constructor fills both maps once, so objects a module gains later are not
 * found. Numbers written to XML hold good only against a list in the same order.
 */
#include "filtermodule/FilterModuleSerializationContext.h"

#include "assert/Assert.h"
#include "filtermodule/ParameterText.h"

namespace oru::filtermodule {

FilterModuleSerializationContext::FilterModuleSerializationContext(const FilterModuleList& modules)
    : _modules(modules)
{
    for (size_t i = 0; i < _modules.size(); ++i) {
        // A module without a control-point set still uses up its number, keeping numbers equal to
        // list positions.
        if (const guiext::ControlPointSet* set = moduleControlPoints(_modules[i]))
            _idFromCps[set] = static_cast<int>(i);
        for (const ParameterBase* p : moduleParameters(_modules[i]))
            _idFromParam[p] = static_cast<int>(i);
    }
}

int FilterModuleSerializationContext::idFromParam(const ParameterBase* parameter) const
{
    auto it = _idFromParam.find(parameter);
    if (!ORU_VERIFY(it != _idFromParam.end()))
        return -1;
    return it->second;
}

int FilterModuleSerializationContext::idFromControlPoints(const guiext::ControlPointSet* set) const
{
    auto it = _idFromCps.find(set);
    if (!ORU_VERIFY(it != _idFromCps.end()))
        return -1;
    return it->second;
}

FilterModulePtr FilterModuleSerializationContext::moduleFromId(int id) const
{
    if (!ORU_VERIFY(id >= 0 && static_cast<size_t>(id) < _modules.size()))
        return FilterModulePtr();
    return _modules[static_cast<size_t>(id)];
}

} // namespace oru::filtermodule
