#pragma once
// Orders the entries of a filter list; the common code keeps the order it is given.

#include "text/FastString.h"

#include <vector>

namespace oru::plugin_common {

class FilterItemSorter
{
public:
    virtual ~FilterItemSorter() = default;

    virtual void sort(std::vector<text::FastString>& items) = 0;
    // Back to the order in which the items were listed.
    virtual void restoreOrder(std::vector<text::FastString>& items) = 0;
};

class DummyFilterItemSorter : public FilterItemSorter
{
public:
    void sort(std::vector<text::FastString>&) override {}
    void restoreOrder(std::vector<text::FastString>&) override {}
};

} // namespace oru::plugin_common
