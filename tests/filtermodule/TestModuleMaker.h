#pragma once
// The test module for code that must not see the value layer's headers (see ParameterText.h).

#include "filtermodule/IFilterModule.h"

namespace oru::test {

filtermodule::FilterModulePtr makeTestModule(const char* id);

} // namespace oru::test
