#include "plugin/common/gui/ControlPointNamer.h"

#include "assert/Assert.h"
#include "i18n/Translate.h"
#include "text/Format.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

namespace {
FastString numbered(const char* key, const FastString& numbers)
{
    FastString pattern = i18n::translate(FastString(key));
    return (text::FormatStream(pattern.c_str()) % numbers).str();
}
} // namespace

ControlPointNamer::ControlPointNamer(util::SharedPtr<guiext::ControlPointSet> set) : _controlPointSet(std::move(set))
{
    int32_t nextGroup = 1;
    int32_t nextRow = 0;
    for (int i = 0; i < _controlPointSet->numControlPoints(); ++i) {
        PointPtr cp = _controlPointSet->controlPoint(i);
        _pointNumbers[cp] = i + 1;
        if (cp->isGrouped() && !_groupNumbers.count(cp)) {
            for (const PointPtr& member : cp->groupMembers())
                _groupNumbers[member] = nextGroup;
            ++nextGroup;
        }
        if (!cp->isGrouped() || cp->isGroupParent())
            _rowIndexes[cp] = nextRow++;
    }
}

FastString ControlPointNamer::pointName(const PointPtr& cp) const
{
    auto it = _pointNumbers.find(cp);
    if (it == _pointNumbers.end()) {
        ORU_ASSERT(false);
        return FastString();
    }
    return numbered("Control Point %*", FastString::fromInt(it->second));
}

FastString ControlPointNamer::groupName(const PointPtr& cp) const
{
    auto it = _groupNumbers.find(cp);
    if (it == _groupNumbers.end()) {
        ORU_ASSERT(false);
        return FastString();
    }
    return numbered("Group %*", FastString::fromInt(it->second));
}

int32_t ControlPointNamer::rowIndex(const PointPtr& cp) const
{
    auto it = _rowIndexes.find(cp);
    if (it == _rowIndexes.end()) {
        ORU_ASSERT(false);
        return -1;
    }
    return it->second;
}

void ControlPointNamer::describe(const std::set<PointPtr>& points, bool wholeGroups, FastString& out)
{
    std::set<PointPtr> single = points;
    std::set<PointPtr> groups;
    for (const PointPtr& p : points) {
        if (p->isRemoved() || !p->isGroupParent())
            continue;
        auto members = p->groupMembers();
        bool complete = std::includes(points.begin(), points.end(), members.begin(), members.end());
        if (wholeGroups || complete) {
            groups.insert(p);
            for (const PointPtr& m : members)
                single.erase(m);
        }
    }
    std::vector<int32_t> pointNumbers, groupNumbers;
    for (const PointPtr& p : single)
        pointNumbers.push_back(_pointNumbers[p]);
    for (const PointPtr& p : groups)
        groupNumbers.push_back(_groupNumbers[p]);
    std::sort(pointNumbers.begin(), pointNumbers.end());
    std::sort(groupNumbers.begin(), groupNumbers.end());

    out = FastString();
    if (!pointNumbers.empty())
        out = numbered(pointNumbers.size() == 1 ? "Control Point %*" : "Control Points %*", formatIdList(pointNumbers));
    if (!groupNumbers.empty()) {
        if (!pointNumbers.empty())
            out += FastString(", ");
        out += numbered(groupNumbers.size() == 1 ? "Group %*" : "Groups %*", formatIdList(groupNumbers));
    }
}

FastString ControlPointNamer::formatIdList(const std::vector<int32_t>& ids)
{
    FastString result;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            result += FastString(", ");
        result += FastString::fromInt(ids[i]);
    }
    return result;
}

} // namespace oru::plugin_common
