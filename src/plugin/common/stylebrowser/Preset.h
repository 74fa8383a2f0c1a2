#pragma once
// A stored preset, as far as the filter-module layer uses it: its filter state.

#include "util/SharedPtr.h"

namespace oru::plugin_common {

class FilterModuleXMLConfiguration;

class Preset
{
public:
    virtual ~Preset() = default;

    virtual util::SharedPtr<FilterModuleXMLConfiguration> configuration() const = 0;
};

} // namespace oru::plugin_common
