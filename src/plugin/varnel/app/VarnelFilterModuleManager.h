#pragma once
// Creates the editor's one filter module, "VarnelFilter", and owns the collapse state of its
// side-panel sections that every module it creates shares. Must exist before the sticky states
// are loaded.

#include "filtermodule/FilterModuleManager.h"

#include <memory>

namespace oru::varnel {

class FilterUIStickyness;

class VarnelFilterModuleManager : public filtermodule::FilterModuleManager
{
public:
    static const char* const ModuleId; // "VarnelFilter"

    VarnelFilterModuleManager();
    ~VarnelFilterModuleManager() override;

    FilterUIStickyness* stickyness() const { return _stickyness.get(); }

private:
    std::unique_ptr<FilterUIStickyness> _stickyness;
};

} // namespace oru::varnel
