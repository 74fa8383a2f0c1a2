#pragma once
// The preset library, as far as the filter-module layer uses it: presets by name.

#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class Preset;

class PresetDataController
{
public:
    virtual ~PresetDataController() = default;

    // Empty when there is none of that name.
    virtual util::SharedPtr<Preset> findPreset(const text::FastString& name) = 0;
};

} // namespace oru::plugin_common
