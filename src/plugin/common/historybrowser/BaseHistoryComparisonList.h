#pragma once
// The history comparison list of one open image, in memory only. The static entries are read once
// from the preset files of the resource folder "comparisonStatePresets" (one empty state when there
// are none); entry N (the number of static entries) is the initial state and entry N + k the state
// after the k-th command.

#include "plugin/common/core/IHistoryComparisonList.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::plugin_common {

class FilterModuleXMLConfiguration;

class BaseHistoryComparisonList : public IHistoryComparisonList
{
public:
    BaseHistoryComparisonList();
    // Reads the static entries from another folder (tests, other products).
    explicit BaseHistoryComparisonList(const text::FastString& staticStateFolder);
    ~BaseHistoryComparisonList() override;

    void applyComparisonState(int index) override;
    void initFirstEntry() override;
    void replaceFirstEntry() override;
    void addCurrentState() override;
    std::uint64_t numberOfStaticEntries() const override { return _numberOfStaticEntries; }
    text::FastString stateName(std::uint64_t index) const override;

    std::size_t size() const { return _filterModuleStates.size(); }
    // Null for a gap left by lengthening the list.
    bool hasState(std::size_t index) const { return index < size() && bool(_filterModuleStates[index]); }

private:
    void readStaticEntries(const text::FastString& folder);
    void storeFirstEntry(bool replacing);

    std::vector<util::SharedPtr<FilterModuleXMLConfiguration>> _filterModuleStates;
    std::uint64_t _numberOfStaticEntries = 0;
};

} // namespace oru::plugin_common
