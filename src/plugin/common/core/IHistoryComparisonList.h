#pragma once
// The filter states the before view of the preview can show, one list per open image: the static
// states shipped as presets, the initial state, then the state after each executed command.
// Applying an entry makes it the controller's comparison filter-module list.

#include "text/FastString.h"

#include <cstdint>

namespace oru::plugin_common {

class IHistoryComparisonList
{
public:
    virtual ~IHistoryComparisonList() = default;

    virtual void applyComparisonState(int index) = 0;
    // Records the current module list as the initial state; runs once per initial state.
    virtual void initFirstEntry() = 0;
    // Records the current module list as the initial state, in place of one recorded before: a
    // recorded setting applied after the image opened is where the session starts. States of
    // commands the undo history no longer holds go with it.
    virtual void replaceFirstEntry() = 0;
    // Records the state after the newest command of the image's undo history.
    virtual void addCurrentState() = 0;
    virtual std::uint64_t numberOfStaticEntries() const = 0;
    // Empty for an entry without a stored name.
    virtual text::FastString stateName(std::uint64_t index) const = 0;
};

} // namespace oru::plugin_common
