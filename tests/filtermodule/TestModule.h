#pragma once
// A plug-in filter module over the fake filter with one parameter of every stored kind, plus one
// that is not saved; it records the order in which its parameters change.

#include "filtermodule/FakeFilter.h"
#include "filtermodule/FilterModel.h"
#include "plugin/common/modules/PluginFilterModule.h"

#include <string>
#include <vector>

namespace oru::test {

using Vec2 = math::GenVec<float, 2>;

struct BwModule : plugin_common::PluginFilterModule
{
    explicit BwModule(const char* id = "bw");

    filtering::FilterReference filter;
    filtermodule::Parameter<float>* gain;
    filtermodule::Parameter<int>* mode;
    filtermodule::Parameter<bool>* on;
    filtermodule::Parameter<text::FastString>* label;
    filtermodule::Parameter<Vec2>* pair;
    filtermodule::Parameter<float>* hidden;
    std::vector<std::string> order;
};

inline util::SharedPtr<BwModule> bw(const char* id = "bw")
{
    return util::makeShared<BwModule>(id);
}

} // namespace oru::test
