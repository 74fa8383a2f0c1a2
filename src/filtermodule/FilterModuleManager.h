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
    // Whether a module of the id can be made: ids read from files are asked first, an unknown one
    // being bad input rather than a fault.
    bool knowsId(const text::FastString& id) const { return _createFunctions.count(id) != 0; }
    // Empty (reported) for an unknown id or a function that gives nothing.
    virtual util::SharedPtr<IFilterModule> createFilterModule(const text::FastString& id);

private:
    std::map<text::FastString, CreateFunction> _createFunctions;
};

} // namespace oru::filtermodule
