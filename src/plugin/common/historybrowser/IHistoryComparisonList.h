#pragma once
// The history states kept for comparison, as far as the filter-module layer uses them.

namespace oru::plugin_common {

class IHistoryComparisonList
{
public:
    virtual ~IHistoryComparisonList() = default;

    // Records the current module list as the first comparison entry; runs once per initial state.
    virtual void initFirstEntry() = 0;
};

} // namespace oru::plugin_common
