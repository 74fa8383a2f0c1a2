/*
 * Keeps one create function per id in a map; registering fills or overwrites the entry, and
 * creating looks it up, runs it and reports an empty result.
 */
#include "filtermodule/FilterModuleManager.h"

#include "assert/Assert.h"
#include "debug/Log.h"

namespace oru::filtermodule {

FilterModuleManager::~FilterModuleManager() = default;

void FilterModuleManager::registerCreateFunction(CreateFunction function, const text::FastString& id)
{
    auto it = _createFunctions.find(id);
    if (it == _createFunctions.end()) {
        _createFunctions.emplace(id, std::move(function));
        ORU_LOG(debug::LogTrace, "Create function for ID %* registered successfully.") % id;
    } else {
        // Affects later creations only; modules already made by the old function are not touched.
        it->second = std::move(function);
        ORU_LOG(debug::LogTrace, "Create function for ID %* has been replaced.") % id;
    }
}

util::SharedPtr<IFilterModule> FilterModuleManager::createFilterModule(const text::FastString& id)
{
    auto it = _createFunctions.find(id);
    if (it == _createFunctions.end()) {
        ORU_ASSERT_MSG(false, "Attempted to create a module with unknown ID.");
        return util::SharedPtr<IFilterModule>();
    }
    // A copy, so a create function may register others while it runs.
    CreateFunction create = it->second;
    // An empty function counts as one that returned nothing, so both cases end in the same warning
    // and assertion, and the caller receives an empty pointer it has to check.
    util::SharedPtr<IFilterModule> module = create.empty() ? util::SharedPtr<IFilterModule>() : create();
    if (!module) {
        ORU_LOG(debug::LogWarning, "Filter module with ID %* could not be created.") % id;
        ORU_ASSERT(false);
    }
    return module;
}

} // namespace oru::filtermodule
