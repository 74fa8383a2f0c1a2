#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"

#include "filtermodule/FilterModuleXMLConfiguration.h"

namespace oru::plugin_common {

BaseHistoryComparisonList::BaseHistoryComparisonList() {}
BaseHistoryComparisonList::BaseHistoryComparisonList(const text::FastString& folder) { readStaticEntries(folder); }
BaseHistoryComparisonList::~BaseHistoryComparisonList() = default;
void BaseHistoryComparisonList::readStaticEntries(const text::FastString&) {}
void BaseHistoryComparisonList::applyComparisonState(int) {}
void BaseHistoryComparisonList::initFirstEntry() {}
void BaseHistoryComparisonList::addCurrentState() {}
text::FastString BaseHistoryComparisonList::stateName(std::uint64_t) const { return {}; }

} // namespace oru::plugin_common
