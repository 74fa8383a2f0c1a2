#include "plugin/varnel/app/VarnelFilterModuleManager.h"

namespace oru::varnel {

class FilterUIStickyness
{
};

const char* const VarnelFilterModuleManager::ModuleId = "VarnelFilter";

VarnelFilterModuleManager::VarnelFilterModuleManager() : _stickyness(new FilterUIStickyness) {}

VarnelFilterModuleManager::~VarnelFilterModuleManager() = default;

} // namespace oru::varnel
