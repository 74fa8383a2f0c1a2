#pragma once
// Creates filter modules by id from registered create functions.

#include "filtermodule/IFilterModule.h"
#include "text/FastString.h"
#include "util/Function.h"

#include <map>

namespace oru::filtermodule {

class FilterModuleManager
{
public:
    using CreateFunction = util::Function0<util::SharedPtr<IFilterModule>>;

    FilterModuleManager() = default;
    FilterModuleManager(const FilterModuleManager&) = delete;
    FilterModuleManager& operator=(const FilterModuleManager&) = delete;
    virtual ~FilterModuleManager();

    // Replaces a function already registered under the id.
    void registerCreateFunction(CreateFunction function, const text::FastString& id);
    // Empty (reported) for an unknown id or a function that gives nothing.
    virtual util::SharedPtr<IFilterModule> createFilterModule(const text::FastString& id);

private:
    std::map<text::FastString, CreateFunction> _createFunctions;
};

} // namespace oru::filtermodule
