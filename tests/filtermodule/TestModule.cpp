/*
 * Builds a filter module over the fake filter and gives it parameters of different value types.
 * Some are created by the model from the filter's own parameters, others are added directly with
 * callbacks that do nothing. Each change appends the parameter's name to a list, so tests can
 * compare the order of changes.
 */
#include "filtermodule/TestModule.h"

#include "filtermodule/TestModuleMaker.h"

namespace oru::test {

using filtermodule::parameterCast;
using text::FastString;

BwModule::BwModule(const char* id)
    : PluginFilterModule(filtermodule::FilterModuleInfo{FastString(id), FastString(id)}),
      filter(FakeFilter::make())
{
    auto m = util::makeShared<filtermodule::FilterModel>(filter, true);
    gain = parameterCast<float>(m->addFilterParameter(FastString("gain"), FastString(), FastString()));
    mode = parameterCast<int>(m->addFilterParameter(FastString("mode"), FastString(), FastString()));
    on = m->addParameter<bool>(
        FastString("on"), [](const bool&) {}, true, filtermodule::ParameterDescription());
    label = m->addParameter<FastString>(
        FastString("label"), [](const FastString&) {}, FastString("plain"),
        filtermodule::ParameterDescription());
    pair = parameterCast<Vec2>(m->addFilterParameter(FastString("pair"), FastString(), FastString()));
    filtermodule::ParameterDescription unsaved;
    // Marks only the hidden parameter as not saved; the others keep the description's default.
    unsaved.serializable = 0;
    hidden = m->addParameter<float>(
        FastString("hidden"), [](const float&) {}, 0.5f, unsaved);
    // Runs after the last parameter is added, since one added later would go unrecorded. The slots
    // capture this, so the module must not move.
    for (filtermodule::ParameterBase* p : m->parameterList())
        p->valueChanged.connect([this, p] { order.push_back(p->name().c_str()); });
    setModel(m);
}

filtermodule::FilterModulePtr makeTestModule(const char* id)
{
    return filtermodule::FilterModulePtr(bw(id));
}

} // namespace oru::test
