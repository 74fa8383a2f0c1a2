#pragma once
// Names of control points and groups as the user sees them, computed from the set's current order.
// Build one when names are needed and drop it afterwards.

#include "guiext/zonepin/ControlPointSet.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <map>
#include <set>
#include <vector>

namespace oru::plugin_common {

class ControlPointNamer
{
public:
    using PointPtr = util::SharedPtr<guiext::ControlPoint>;

    explicit ControlPointNamer(util::SharedPtr<guiext::ControlPointSet> set);

    text::FastString pointName(const PointPtr& cp) const;
    text::FastString groupName(const PointPtr& cp) const;
    int32_t rowIndex(const PointPtr& cp) const;
    // "Control Points 1, 3, Group 2": whole groups are named by their group number.
    void describe(const std::set<PointPtr>& points, bool wholeGroups, text::FastString& out);

    static text::FastString formatIdList(const std::vector<int32_t>& ids);

private:
    util::SharedPtr<guiext::ControlPointSet> _controlPointSet;
    std::map<PointPtr, int32_t> _pointNumbers;
    std::map<PointPtr, int32_t> _rowIndexes;
    std::map<PointPtr, int32_t> _groupNumbers;
};

} // namespace oru::plugin_common
