/*
 * Registers a creation function that hands each new module the same state pointer.
 */
#include "plugin/varnel/app/VarnelFilterModuleManager.h"

#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

namespace oru::varnel {

const char* const VarnelFilterModuleManager::ModuleId = VarnelFilterModule::moduleId;

VarnelFilterModuleManager::VarnelFilterModuleManager() : _stickyness(new FilterUIStickyness)
{
    // A plain pointer keeps nothing alive: it is valid only while this manager exists.
    FilterUIStickyness* stickyness = _stickyness.get();
    registerCreateFunction(
        [stickyness] { return util::SharedPtr<filtermodule::IFilterModule>(new VarnelFilterModule(stickyness)); },
        text::FastString(ModuleId));
}

// Defined here because unique_ptr needs the complete FilterUIStickyness to delete it.
VarnelFilterModuleManager::~VarnelFilterModuleManager() = default;

} // namespace oru::varnel
